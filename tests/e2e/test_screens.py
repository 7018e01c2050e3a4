"""The real program on a desktop of two screens side by side, of different
sizes and at different heights: a 1280 x 800 screen on the left at (0, 400)
and the primary 1920 x 1200 on the right at (1280, 0), so that the windows'
usual place, (50, 50), lies on neither.

Every window (the main window, About, a message box, the countdown) lies whole
on a screen, the ones opened from the main window on the main window's screen,
also while the main window is hidden in the tray or the pointer rests on the
other screen; the countdown's 取消关机 can be clicked. With the main window's screen unplugged while a shutdown is armed
and the window hidden, the countdown still opens whole on the screen that is
left, and the main window comes back whole on it. A screen unplugged while
windows stand on it (the countdown, the hibernation notice, the shown main
window with a message box or About open) moves each of them whole onto the
screen that is left, where the countdown's 取消关机 still takes a click."""

import unittest

import positions as pos
from harness import (MAIN_TITLE, MANAGER_PATH, SESSION_PATH, DesktopTestCase, Monitor, lies_within,
                     wait_until)
from steps import ProgramSteps

LEFT = Monitor('LEFT', 0, 400, 1280, 800)
RIGHT = Monitor('RIGHT', 1280, 0, 1920, 1200, primary=True)
NO_CALLS = {MANAGER_PATH: [], SESSION_PATH: []}
START = '2026-12-13 21:04:30'
EMPTY_HOURS = '您还没有填写延时的（小时），请重新设定！'
DENIED = ('org.freedesktop.DBus.Error.AccessDenied', 'Permission denied')
REFUSED = '关机失败：系统没有授权您进行此操作'


class TwoScreensTest(ProgramSteps, DesktopTestCase):

    screen = '3200x1200x24'
    monitors = (LEFT, RIGHT)

    def setUp(self):
        super().setUp()
        # A test that unplugs a screen plugs it in again for the next.
        self.addCleanup(self.restore_screens)

    def restore_screens(self):
        d = self.desktop
        if LEFT.rect not in d.monitor_rects():
            d.plug_monitor(LEFT)

    # -- helpers ------------------------------------------------------------------

    def whole_on_a_screen(self, win, what):
        """The screen (x, y, width, height) on which the window, frame and all,
        lies whole; fails when it lies whole on none."""
        d = self.desktop
        outer = d.outer_geometry(win)
        screen = d.screen_of(outer)
        if screen is None:
            self.grab(f'{what}-off-the-screens')
        self.assertIsNotNone(screen, f'{what} at {outer} lies whole on no screen of {d.monitor_rects()}')
        return screen

    def assert_on(self, win, screen, what):
        d = self.desktop
        outer = d.outer_geometry(win)
        if not lies_within(outer, screen):
            self.grab(f'{what}-elsewhere')
        self.assertTrue(lies_within(outer, screen), f'{what} at {outer}, not on the screen {screen}')

    def arm(self, win, button=pos.ARM_SHUTDOWN):
        """Arm a shutdown (or what `button` arms) in a minute; the main window
        hides in the tray."""
        d = self.desktop
        self.set_delay(win, '0', '1')
        d.click(win, *button)
        wait_until(lambda: not d.is_viewable(win), 10, what='the main window to hide')

    def open_countdown(self, clock, program):
        """Run the clock on to the countdown; return its window."""
        clock.set(epoch=clock.now() + 52)
        return self.wait_countdown(program, 10)

    def moved_whole_onto(self, win, screen, what, timeout=10):
        """Waits until the window lies whole on `screen` (moved there after a
        screen went)."""
        d = self.desktop

        def there():
            return lies_within(d.outer_geometry(win), screen)
        try:
            wait_until(there, timeout, what=f'{what} to lie whole on {screen}')
        except TimeoutError:
            self.grab(f'{what}-left-behind')
            raise

    def start_on_the_left(self, clock, extra_env=None):
        """Start the program; its main window opens whole on the left screen,
        the one nearest its usual place. Return (program, main window)."""
        d = self.desktop
        program = self.start_program(clock=clock, extra_env=extra_env)
        win = d.find_window(MAIN_TITLE)
        d.tray_icon()
        self.assertEqual(self.whole_on_a_screen(win, 'main'), LEFT.rect)
        return program, win

    def cancel_countdown(self, countdown, win, screen):
        """Click 取消关机 where the countdown shows it: the schedule is
        disarmed and the main window shown again, whole on `screen`."""
        d = self.desktop
        d.click(countdown, *pos.COUNTDOWN_CANCEL)
        wait_until(lambda: self.countdown_window() is None, 10, what='the countdown to close')
        wait_until(lambda: d.is_viewable(win), 10, what='the main window to be shown')
        self.assert_on(win, screen, 'the main window shown again')
        self.assertEqual(d.tray_tooltip(), MAIN_TITLE)
        self.assertEqual(d.all_logind_calls(), NO_CALLS)

    # -- the tests ------------------------------------------------------------------

    def test_every_window_lies_whole_on_the_main_windows_screen(self):
        d = self.desktop
        clock = d.fake_clock(START)
        program, win = self.start_on_the_left(clock)
        screen = LEFT.rect
        self.grab('main')

        with self.subTest('About'):
            d.click(win, *pos.ABOUT)
            about = d.find_window(pos.ABOUT_TITLE, timeout=10, program=program)
            wait_until(lambda: d.frame_extents(about), 5, what='the About window framed')
            self.assert_on(about, screen, 'About')
            d.xdotool('windowactivate', about, check=False)
            d.key('alt+F4')
            d.wait_window_gone(pos.ABOUT_TITLE)

        with self.subTest('message box'):
            self.set_delay(win, '', '')
            d.click(win, *pos.ARM_SHUTDOWN)
            self.assertEqual(wait_until(self.message_texts, 10, interval=0.2, what='a message box'),
                             [EMPTY_HOURS])
            box = wait_until(self.message_box_window, 10, what='the message box window')
            wait_until(lambda: d.frame_extents(box), 5, what='the message box framed')
            self.assert_on(box, screen, 'the message box')
            self.dismiss_message_box()

        with self.subTest('countdown, opened while the main window is hidden'):
            self.arm(win)
            countdown = self.open_countdown(clock, program)
            self.grab('countdown')
            self.assert_on(countdown, screen, 'the countdown')
            self.cancel_countdown(countdown, win, screen)

    def test_at_scale_2_the_windows_lie_whole_on_the_main_windows_screen(self):
        d = self.desktop
        program, win = self.start_on_the_left(d.fake_clock(START), {'QT_SCALE_FACTOR': '2'})
        self.assertEqual(d.geometry(win)[2:], (2 * pos.MAIN_SIZE[0], 2 * pos.MAIN_SIZE[1]))
        x, y = pos.ABOUT
        d.click(win, 2 * x, 2 * y)
        about = d.find_window(pos.ABOUT_TITLE, timeout=10, program=program)
        wait_until(lambda: d.frame_extents(about), 5, what='the About window framed')
        self.grab('about')
        self.assert_on(about, LEFT.rect, 'About')

    def test_a_message_box_opens_on_the_main_windows_screen_with_the_pointer_elsewhere(self):
        d = self.desktop
        d.fail_logind('PowerOff', *DENIED)
        clock = d.fake_clock(START)
        program, win = self.start_on_the_left(clock)
        self.arm(win)
        # The pointer rests on the other screen while the countdown runs out
        # and the refusal is reported.
        d.move_pointer(RIGHT.x + RIGHT.width // 2, RIGHT.y + RIGHT.height // 2)
        countdown = self.open_countdown(clock, program)
        self.assert_on(countdown, LEFT.rect, 'the countdown')
        self.assertEqual(wait_until(self.message_texts, 20, interval=0.2, what='the refusal'), [REFUSED])
        box = wait_until(self.message_box_window, 10, what='the message box window')
        wait_until(lambda: d.frame_extents(box), 5, what='the message box framed')
        self.grab('refusal')
        self.assert_on(box, LEFT.rect, 'the message box')
        self.dismiss_message_box()
        self.assertEqual(d.all_logind_calls(), {MANAGER_PATH: [('PowerOff', [True])], SESSION_PATH: []})

    def test_windows_follow_the_main_window_to_the_other_screen(self):
        d = self.desktop
        program, win = self.start_on_the_left(d.fake_clock(START))
        other = RIGHT.rect
        # Moved by the window manager, as a user drags it, to the middle of the other screen.
        x, y = other[0] + other[2] // 2, other[1] + other[3] // 2
        d.xdotool('windowmove', '--sync', win, x, y)
        wait_until(lambda: d.geometry(win)[:2] == (x, y), 5, what='the main window to move')

        d.click(win, *pos.ABOUT)
        about = d.find_window(pos.ABOUT_TITLE, timeout=10, program=program)
        wait_until(lambda: d.frame_extents(about), 5, what='the About window framed')
        self.assert_on(about, other, 'About')

    def test_the_main_windows_screen_unplugged_while_armed_and_hidden(self):
        d = self.desktop
        clock = d.fake_clock(START)
        program, win = self.start_on_the_left(clock)
        self.arm(win)
        d.unplug_monitor(LEFT.name)
        self.assertEqual(d.monitor_rects(), [RIGHT.rect])
        countdown = self.open_countdown(clock, program)
        self.grab('countdown')
        self.assert_on(countdown, RIGHT.rect, 'the countdown')
        self.cancel_countdown(countdown, win, RIGHT.rect)

    def test_the_main_windows_screen_unplugged_while_hidden_in_the_tray(self):
        d = self.desktop
        _, win = self.start_on_the_left(d.fake_clock(START))
        d.click(win, *pos.MINIMIZE_TO_TRAY)
        wait_until(lambda: not d.is_viewable(win), 10, what='the main window to hide')
        d.unplug_monitor(LEFT.name)
        d.click_tray_icon()
        wait_until(lambda: d.is_viewable(win), 10, what='the main window to be shown')
        self.grab('shown-again')
        self.assert_on(win, RIGHT.rect, 'the main window shown again')

    def test_the_screen_under_the_countdown_unplugged(self):
        d = self.desktop
        clock = d.fake_clock(START)
        program, win = self.start_on_the_left(clock)
        self.arm(win)
        countdown = self.open_countdown(clock, program)
        self.assert_on(countdown, LEFT.rect, 'the countdown')
        d.unplug_monitor(LEFT.name)
        # Within the countdown's ten seconds, with time left to click.
        self.moved_whole_onto(countdown, RIGHT.rect, 'the countdown', timeout=5)
        self.grab('countdown-moved')
        # Its buttons take a real click where they now show.
        self.cancel_countdown(countdown, win, RIGHT.rect)

    def test_the_screen_under_the_hibernation_notice_unplugged(self):
        d = self.desktop
        # The notice stays up while logind has not answered.
        d.logind.defer('Hibernate')
        clock = d.fake_clock(START)
        program, win = self.start_on_the_left(clock)
        self.arm(win, pos.ARM_HIBERNATE)
        clock.set(epoch=clock.now() + 56)

        def notice():
            if not program.running():
                self.fail(f'the program ended ({program.returncode}) before the notice')
            return self.notice_window()
        shown = wait_until(notice, 10, interval=0.05, what='the hibernation notice')
        wait_until(lambda: d.logind.waiting() == 1, 10, what='the Hibernate request')
        self.assert_on(shown, LEFT.rect, 'the notice')
        d.unplug_monitor(LEFT.name)
        self.moved_whole_onto(shown, RIGHT.rect, 'the notice')
        self.grab('notice-moved')
        d.logind.answer()
        wait_until(lambda: notice() is None, 10, what='the notice to close')
        self.assertEqual(d.all_logind_calls(), {MANAGER_PATH: [('Hibernate', [True])], SESSION_PATH: []})

    def unplug_under_shown_windows(self, what, open_window):
        """The main window shown on the left screen with `what` open from it
        (open_window(main window) returns the window): the left screen
        unplugged, both come whole onto the right one."""
        d = self.desktop
        _, win = self.start_on_the_left(d.fake_clock(START))
        opened = open_window(win)
        self.assert_on(opened, LEFT.rect, what)
        d.unplug_monitor(LEFT.name)
        self.moved_whole_onto(opened, RIGHT.rect, what)
        self.moved_whole_onto(win, RIGHT.rect, 'the main window')
        self.grab('moved')
        return opened

    def test_the_screen_under_the_main_window_and_a_message_box_unplugged(self):
        d = self.desktop

        def open_message_box(win):
            self.set_delay(win, '', '')
            d.click(win, *pos.ARM_SHUTDOWN)
            box = wait_until(self.message_box_window, 10, what='the message box window')
            wait_until(lambda: d.frame_extents(box), 5, what='the message box framed')
            return box
        self.unplug_under_shown_windows('the message box', open_message_box)
        self.dismiss_message_box()

    def test_the_screen_under_the_main_window_and_about_unplugged(self):
        d = self.desktop

        def open_about(win):
            d.click(win, *pos.ABOUT)
            about = d.find_window(pos.ABOUT_TITLE, timeout=10)
            wait_until(lambda: d.frame_extents(about), 5, what='the About window framed')
            return about
        about = self.unplug_under_shown_windows('About', open_about)
        d.xdotool('windowactivate', about, check=False)
        d.key('alt+F4')
        d.wait_window_gone(pos.ABOUT_TITLE)

if __name__ == '__main__':
    unittest.main()
