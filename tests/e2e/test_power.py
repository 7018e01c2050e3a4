"""Power requests of the real program on the test desktop (harness.py): timed
shutdowns with and without their countdown, the countdown's cancel button, the
quick restart and log-off buttons, and a request the fake logind refuses.
Every request lands on the private bus's fake logind."""

import time
import unittest

import positions as pos
from colours import is_red
from harness import (MAIN_TITLE, MANAGER_PATH, SESSION_PATH, DesktopTestCase, holds_for,
                     wait_until, walk)
from steps import ProgramSteps

START = '@2026-12-13 21:04:30'
# The one-minute schedules run on a clock four times as fast: 15 s of real
# time, and still a quarter of a second per countdown step to see it move.
RATE = 4
NO_CALLS = {MANAGER_PATH: [], SESSION_PATH: []}
DENIED = ('org.freedesktop.DBus.Error.AccessDenied', 'Permission denied')
NOT_AUTHORISED = '系统没有授权您进行此操作'   # what the user reads for DENIED



def is_status_blue(rgb):
    # The status line's (0, 136, 255), antialiased against the grey panel.
    r, g, b = rgb
    return b >= 180 and r <= 120 and b - r >= 90


class PowerTest(ProgramSteps, DesktopTestCase):

    # -- helpers --------------------------------------------------------------

    def arm_one_minute_shutdown(self):
        """Start the program on the fast clock and arm a shutdown in 0 h 1 min;
        return (program, main window, real time of the arming click)."""
        d = self.desktop
        program = self.start_program(faketime=START, faketime_rate=RATE)
        win = d.find_window(MAIN_TITLE)
        self.set_delay(win, '0', '1')
        armed = time.monotonic()
        d.click(win, *pos.ARM_SHUTDOWN)
        return program, win, armed

    def wait_countdown(self, program):
        # 50 fake seconds after arming; the generous limit is for a busy machine.
        return ProgramSteps.wait_countdown(self, program, 60 / RATE + 10)

    def grab_number(self, name, countdown):
        """A picture of the countdown window once its red number is drawn."""
        def look():
            picture = self.grab(name, countdown)
            number = picture.crop(pos.COUNTDOWN_NUMBER_RECT)
            return picture if number.count(is_red) >= 150 else None
        return wait_until(look, 3, interval=0.05, what=f'a red number in the countdown ({name})')

    def refuse_quick_restart(self):
        """Make logind refuse Reboot, click 快速重启; return (program, main
        window, the message box's accessible node)."""
        d = self.desktop
        d.fail_logind('Reboot', *DENIED)
        program = self.start_program(faketime=START)
        win = d.find_window(MAIN_TITLE)
        d.click(win, *pos.QUICK_RESTART)
        boxes = wait_until(self.message_boxes, 10, interval=0.2, what='a message box')
        return program, win, boxes[0]

    # -- timed shutdown ---------------------------------------------------------

    def test_zero_delay_shutdown_requests_once_without_countdown(self):
        d = self.desktop
        self.start_program(faketime=START)
        win = d.find_window(MAIN_TITLE)
        self.set_delay(win, '0', '0')
        countdowns = []

        def requested():
            if self.countdown_window():
                countdowns.append(True)
            return d.logind_calls()
        armed = time.monotonic()
        d.click(win, *pos.ARM_SHUTDOWN)
        calls = wait_until(requested, 5, interval=0.05, what='the PowerOff request')
        elapsed = time.monotonic() - armed
        # The watcher's first tick comes within a second of arming.
        self.assertLess(elapsed, 2.0, f'PowerOff came {elapsed:.2f} s after arming')
        self.assertEqual(calls, [('PowerOff', [True])])
        # Once: later ticks stay quiet, and there is no countdown to a zero delay.
        quiet = holds_for(lambda: not requested()[1:], 3.0)
        self.assertTrue(quiet, f'more requests followed: {d.logind_calls()}')
        self.assertEqual(countdowns, [], 'a countdown window opened for a zero delay')
        self.assertEqual(d.all_logind_calls(), {MANAGER_PATH: [('PowerOff', [True])], SESSION_PATH: []})

    def test_one_minute_shutdown_counts_down_then_powers_off(self):
        d = self.desktop
        program, win, armed = self.arm_one_minute_shutdown()

        with self.subTest('armed: hidden in the tray'):
            wait_until(lambda: not d.is_viewable(win), 10, what='the main window to hide')
            self.assertEqual(d.tray_tooltip(), 'ZAX定时关机已启动')

        countdown = self.wait_countdown(program)
        opened = time.monotonic()
        self.assertEqual(d.all_logind_calls(), NO_CALLS, 'a request came before the countdown')

        with self.subTest('countdown window'):
            self.assertFalse(d.has_frame(countdown), d.frame_extents(countdown))
            self.assertEqual(d.geometry(countdown)[2:], pos.COUNTDOWN_SIZE)
            # 50 of the 60 fake seconds: ten seconds before the target.
            self.assertAlmostEqual((opened - armed) * RATE, 50, delta=3.5)

        first = self.grab_number('countdown-first', countdown)
        # Two steps on (half a real second), the number must read differently.
        time.sleep(2 / RATE)

        def moved_on():
            later = self.grab_number('countdown-later', countdown)
            changed = later.crop(pos.COUNTDOWN_NUMBER_RECT).differing(
                first.crop(pos.COUNTDOWN_NUMBER_RECT))
            return later if changed >= 50 else None
        wait_until(moved_on, 8 / RATE, interval=0.05, what='the countdown number to change')

        calls = wait_until(d.logind_calls, 10 / RATE + 10, interval=0.05, what='the PowerOff request')
        fired = time.monotonic()
        self.assertEqual(calls, [('PowerOff', [True])])
        # At the target: sixty fake seconds after arming, ten after the countdown opened.
        self.assertAlmostEqual((fired - armed) * RATE, 60, delta=3.5)
        self.assertAlmostEqual((fired - opened) * RATE, 10, delta=3.0)
        wait_until(lambda: self.countdown_window() is None, 2, what='the countdown to close at "0"')
        # Once: eight more fake seconds bring no second request.
        self.assertTrue(holds_for(lambda: len(d.logind_calls()) == 1, 8 / RATE),
                        f'more requests followed: {d.logind_calls()}')
        self.assertEqual(d.all_logind_calls(), {MANAGER_PATH: [('PowerOff', [True])], SESSION_PATH: []})

    def test_countdown_cancel_disarms_and_shows_the_window(self):
        d = self.desktop
        program, win, armed = self.arm_one_minute_shutdown()
        countdown = self.wait_countdown(program)
        d.click(countdown, *pos.COUNTDOWN_CANCEL)

        wait_until(lambda: self.countdown_window() is None, 10, what='the countdown to close')
        wait_until(lambda: d.is_viewable(win), 10, what='the main window to be shown')
        self.assertEqual(d.tray_tooltip(), MAIN_TITLE)
        status = self.grab('after-cancel', win).crop(pos.STATUS_LINE_RECT)
        self.assertEqual(status.count(is_red), 0, 'the status line is still red')
        self.assertGreater(status.count(is_status_blue), 50, 'no blue cancel message')

        # Past the former target (60 fake seconds) and ten more: no request, no countdown.
        remaining = armed + 70 / RATE - time.monotonic()
        self.assertTrue(holds_for(lambda: d.all_logind_calls() == NO_CALLS
                                  and self.countdown_window() is None, max(remaining, 1.0)),
                        f'after the cancel: {d.all_logind_calls()}, countdown {self.countdown_window()}')
        self.assertTrue(program.running())

    # -- quick buttons -----------------------------------------------------------

    def test_quick_restart_reboots_and_ends(self):
        d = self.desktop
        program = self.start_program(faketime=START)
        win = d.find_window(MAIN_TITLE)
        d.click(win, *pos.QUICK_RESTART)
        wait_until(d.logind_calls, 10, what='the Reboot request')
        self.assertEqual(program.wait(20), 0, program.log())
        self.assertEqual(d.all_logind_calls(), {MANAGER_PATH: [('Reboot', [True])], SESSION_PATH: []})

    def test_log_off_terminates_the_session_and_stays(self):
        d = self.desktop
        program = self.start_program(faketime=START)
        win = d.find_window(MAIN_TITLE)
        d.click(win, *pos.LOG_OFF)
        wait_until(lambda: d.logind_calls(SESSION_PATH), 10, what='the Terminate request')
        self.assertTrue(holds_for(lambda: program.running() and d.is_viewable(win), 1.5),
                        f'the program did not stay up ({program.returncode})')
        self.assertEqual(d.all_logind_calls(), {MANAGER_PATH: [], SESSION_PATH: [('Terminate', [])]})

    # -- a refused request -------------------------------------------------------

    def test_refused_quick_restart_reports_and_stays(self):
        d = self.desktop
        program, win, box = self.refuse_quick_restart()
        expected = '重启失败：' + NOT_AUTHORISED
        labels = [kid['name'] for kid in box['children'] if kid['role'] == 'label']
        self.assertEqual(labels, [expected])
        # Qt's own button speaks the program's language too.
        buttons = [n['name'] for n in walk(box) if n['role'] == 'push button']
        self.assertEqual(buttons, ['确定'])
        self.assertTrue(program.running(), 'the program ended after a refused restart')

        with self.subTest('error icon'):
            screen = self.grab('refusal-message')
            icons = [kid for kid in box['children'] if kid['role'] == 'image']
            self.assertEqual(len(icons), 1, box)
            icon = screen.crop(tuple(icons[0]['extents']))
            # The error icon is a red disc.
            self.assertGreater(icon.count(is_red), icon.width * icon.height // 5)

        d.key('Return')
        wait_until(lambda: not self.message_boxes() and self.message_box_window() is None, 10,
                   what='the message box to close')
        self.assertTrue(holds_for(lambda: program.running() and d.is_viewable(win), 1.5),
                        f'the program did not stay up ({program.returncode})')
        self.assertEqual(d.all_logind_calls(), {MANAGER_PATH: [('Reboot', [True])], SESSION_PATH: []})

    def test_refused_timed_shutdown_disarms_then_reports(self):
        d = self.desktop
        d.fail_logind('PowerOff', *DENIED)
        program = self.start_program(faketime=START)
        win = d.find_window(MAIN_TITLE)
        self.set_delay(win, '0', '0')
        d.click(win, *pos.ARM_SHUTDOWN)
        boxes = wait_until(self.message_boxes, 10, interval=0.2, what='a message box')
        labels = [kid['name'] for kid in boxes[0]['children'] if kid['role'] == 'label']
        self.assertEqual(labels, ['关机失败：' + NOT_AUTHORISED])
        # Disarmed and shown before the message: the window is up and idle
        # behind the box, and no second request follows while it stands open.
        self.assertTrue(d.is_viewable(win))
        status = self.grab('refused', win).crop(pos.STATUS_LINE_RECT)
        self.assertEqual(status.count(is_red), 0, 'the status line still shows the armed schedule')

        d.key('Return')
        wait_until(lambda: not self.message_boxes(), 10, what='the message box to close')
        self.assertTrue(holds_for(lambda: program.running() and d.is_viewable(win)
                                  and len(d.logind_calls()) == 1, 2.0),
                        f'after the refusal: {d.logind_calls()}, running {program.running()}')
        # The tooltip waits for the box to close: a modal box blocks it.
        self.assertEqual(d.tray_tooltip(), MAIN_TITLE)
        self.assertEqual(d.all_logind_calls(), {MANAGER_PATH: [('PowerOff', [True])], SESSION_PATH: []})

    def test_refusal_message_box_has_no_title(self):
        d = self.desktop
        self.refuse_quick_restart()
        box = wait_until(self.message_box_window, 10, what='the message box window')
        self.assertTrue(d.has_frame(box))
        # What the window manager shows in the title bar: _NET_WM_NAME, else WM_NAME.
        for name in ('_NET_WM_NAME', 'WM_NAME'):
            shown = (d.prop(box, name) or '').strip('"').strip()
            self.assertEqual(shown, '', name)


if __name__ == '__main__':
    unittest.main()
