"""What keeps the real program from powering the machine off unasked, from
skipping its warning, or from leaving its window out of reach: odd input,
clocks set back and forward, daylight saving and "立即关机" in the
countdown. Every request lands on the private bus's fake
logind (harness.py)."""

import time
import unittest

import positions as pos
from harness import MANAGER_PATH, SESSION_PATH, MAIN_TITLE, DesktopTestCase, holds_for, wait_until
from steps import ProgramSteps

NO_CALLS = {MANAGER_PATH: [], SESSION_PATH: []}
POWER_OFF = [('PowerOff', [True])]
DENIED = ('org.freedesktop.DBus.Error.AccessDenied', 'Permission denied')
NOT_AUTHORISED = '系统没有授权您进行此操作'   # what the user reads for DENIED


class GuardTest(ProgramSteps, DesktopTestCase):

    def wait_power_off(self, clock, timeout):
        """Wait for the PowerOff request; return the program's clock (an
        instant) when it was seen, polled finely."""
        d = self.desktop
        wait_until(d.logind_calls, timeout, interval=0.02, what='the PowerOff request')
        return clock.now()

    def assert_quiet(self, program, win, seconds):
        """Nothing is requested or counted down, and the window stays up."""
        d = self.desktop
        self.assertTrue(holds_for(lambda: d.all_logind_calls() == NO_CALLS and self.countdown_window() is None,
                                  seconds),
                        f'{d.all_logind_calls()}, countdown {self.countdown_window()}')
        self.assertTrue(program.running())
        self.assertTrue(d.is_viewable(win))

    # -- input that must arm nothing ------------------------------------------

    def test_month_and_day_zero_arm_nothing(self):
        d = self.desktop
        clock = d.fake_clock('2026-12-20 10:00:05')
        program = self.start_program(clock=clock)
        win = d.find_window(MAIN_TITLE)
        self.set_absolute(win, '2027', '0', '0', '10', '30')
        d.click(win, *pos.ARM_SHUTDOWN)
        texts = wait_until(self.message_texts, 10, interval=0.2, what='a message box')
        self.assertEqual(texts, ['月份最小是1月哦！'])
        self.dismiss_message_box()
        self.assertEqual(d.accessible_at(MAIN_TITLE, pos.MONTH_RECT)['text'], '12')
        # Once armed, the old target (30 November) was long past: the
        # countdown opened at once and the request came 30 s later.
        clock.set(epoch=clock.now() + 25)
        self.assert_quiet(program, win, 8)

    def test_days_the_month_does_not_have_arm_nothing(self):
        d = self.desktop
        clock = d.fake_clock('2026-12-20 10:00:05')
        program = self.start_program(clock=clock)
        win = d.find_window(MAIN_TITLE)
        for month, day, message in (('2', '29', '2027年2月只有28天哦！'), ('4', '31', '2027年4月只有30天哦！')):
            with self.subTest(f'2027/{month}/{day}'):
                self.set_absolute(win, '2027', month, day, '10', '30')
                d.click(win, *pos.ARM_SHUTDOWN)
                texts = wait_until(self.message_texts, 10, interval=0.2, what='a message box')
                self.assertEqual(texts, [message])
                self.dismiss_message_box()
                # The day refilled with today's, selected for retyping; nothing armed.
                day_field = d.accessible_at(MAIN_TITLE, pos.DAY_RECT)
                self.assertEqual(day_field['text'], '20')
                self.assertIn('focused', day_field['states'])
                self.assertEqual(d.accessible_at(MAIN_TITLE, pos.STATUS_LINE_RECT)['name'],
                                 '定时关机(休眠)有以上两种方式请选其一再按下相应按钮')
                self.assertTrue(d.is_viewable(win))
        self.assert_quiet(program, win, 3)

    def test_empty_delay_fields_arm_nothing(self):
        d = self.desktop
        program = self.start_program(clock=d.fake_clock('2026-12-20 10:00:05'))
        win = d.find_window(MAIN_TITLE)
        self.set_delay(win, '', '')
        d.click(win, *pos.ARM_SHUTDOWN)
        texts = wait_until(self.message_texts, 10, interval=0.2, what='a message box')
        self.assertEqual(texts, ['您还没有填写延时的（小时），请重新设定！'])
        self.dismiss_message_box()
        self.assert_quiet(program, win, 3)

    # -- clocks ---------------------------------------------------------------

    def test_a_clock_set_back_during_the_countdown_still_counts_down_later(self):
        d = self.desktop
        clock = d.fake_clock('2026-12-20 10:00:07')
        program = self.start_program(clock=clock)
        win = d.find_window(MAIN_TITLE)
        self.set_absolute(win, '2026', '12', '20', '10', '1')
        clock.set('2026-12-20 10:00:07')
        d.click(win, *pos.ARM_SHUTDOWN)
        wait_until(lambda: not d.is_viewable(win), 10, what='the main window to hide')
        # Armed in second 7: due 10:01:07.
        clock.set('2026-12-20 10:00:52')
        self.wait_countdown(program, 10)
        time.sleep(3)
        clock.set('2026-12-20 09:00:50')
        # The countdown runs out without a request: the target is an hour away.
        wait_until(lambda: self.countdown_window() is None, 15, what='the countdown to run out')
        self.assertTrue(holds_for(lambda: d.all_logind_calls() == NO_CALLS, 2))
        clock.set('2026-12-20 10:00:55')
        self.wait_countdown(program, 10)
        opened = clock.now()
        self.assertEqual(d.all_logind_calls(), NO_CALLS, 'a request came before the second countdown')
        fired = self.wait_power_off(clock, 20)
        self.assertAlmostEqual(fired, clock.epoch('2026-12-20 10:01:07'), delta=1.0)
        self.assertAlmostEqual(fired - opened, 10, delta=1.5)
        self.assertEqual(d.all_logind_calls(), {MANAGER_PATH: POWER_OFF, SESSION_PATH: []})

    def test_a_one_hour_delay_across_daylight_saving_fires_an_hour_later(self):
        d = self.desktop
        for name, start in (('spring', '2026-03-08 01:29:07'), ('autumn', '2026-11-01 01:30:07')):
            with self.subTest(name):
                d.logind.reset()
                clock = d.fake_clock(start, tz='America/New_York')
                program = self.start_program(clock=clock)
                win = d.find_window(MAIN_TITLE)
                self.set_delay(win, '1', '0')
                armed = clock.now()
                d.click(win, *pos.ARM_SHUTDOWN)
                wait_until(lambda: not d.is_viewable(win), 10, what='the main window to hide')
                # Nothing early: a target reckoned in wall-clock time would be
                # due at once (spring) or an hour late (autumn).
                clock.set(epoch=armed + 3600 - 20)
                self.assert_quiet_while_hidden(4)
                self.wait_countdown(program, 15)
                fired = self.wait_power_off(clock, 20)
                self.assertAlmostEqual(fired - armed, 3600, delta=1.5)
                program.kill()

    def assert_quiet_while_hidden(self, seconds):
        d = self.desktop
        self.assertTrue(holds_for(lambda: d.all_logind_calls() == NO_CALLS, seconds), d.all_logind_calls())

    # -- 立即关机 --------------------------------------------------------------

    def arm_and_count_down(self, clock):
        d = self.desktop
        program = self.start_program(clock=clock)
        win = d.find_window(MAIN_TITLE)
        self.set_delay(win, '0', '1')
        armed = clock.now()
        d.click(win, *pos.ARM_SHUTDOWN)
        wait_until(lambda: not d.is_viewable(win), 10, what='the main window to hide')
        clock.set(epoch=armed + 45)
        countdown = self.wait_countdown(program, 15)
        return program, win, armed, countdown

    def test_shut_down_now_is_the_one_request_of_its_arming(self):
        d = self.desktop
        clock = d.fake_clock('2026-12-20 10:00:05')
        program, _, armed, countdown = self.arm_and_count_down(clock)
        # A cancel right behind it, as a hasty user clicks, changes nothing.
        x, y, _, _ = d.geometry(countdown)
        d.xdotool('mousemove', x + pos.COUNTDOWN_NOW[0], y + pos.COUNTDOWN_NOW[1], 'click', 1,
                  'sleep', 0.04, 'mousemove', x + pos.COUNTDOWN_CANCEL[0], y + pos.COUNTDOWN_CANCEL[1],
                  'click', 1)
        wait_until(d.logind_calls, 10, interval=0.05, what='the PowerOff request')
        # Past the former target: no second request.
        remaining = armed + 65 - clock.now()
        self.assertTrue(holds_for(lambda: len(d.logind_calls()) == 1, max(remaining, 2)), d.logind_calls())
        self.assertEqual(d.all_logind_calls(), {MANAGER_PATH: POWER_OFF, SESSION_PATH: []})
        self.assertIsNone(self.countdown_window())
        self.assertTrue(program.running())

    def test_a_refused_shut_down_now_reports_once_and_disarms(self):
        d = self.desktop
        d.fail_logind('PowerOff', *DENIED)
        clock = d.fake_clock('2026-12-20 10:00:05')
        _, win, armed, countdown = self.arm_and_count_down(clock)
        d.click(countdown, *pos.COUNTDOWN_NOW)
        texts = wait_until(self.message_texts, 10, interval=0.2, what='a message box')
        self.assertEqual(texts, ['关机失败：' + NOT_AUTHORISED])
        self.assertIsNone(self.countdown_window())
        self.assertTrue(d.is_viewable(win))
        # Past the former target with the box still open: still one box, one request.
        remaining = armed + 65 - clock.now()
        self.assertTrue(holds_for(lambda: len(self.message_texts()) == 1 and len(d.logind_calls()) == 1,
                                  max(remaining, 2)),
                        f'{self.message_texts()}, {d.logind_calls()}')
        self.dismiss_message_box()
        self.assertTrue(holds_for(lambda: len(d.logind_calls()) == 1 and not self.message_boxes(), 2))


if __name__ == '__main__':
    unittest.main()
