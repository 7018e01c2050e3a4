"""Armed and hidden in the tray, the real program sleeps until something is
due: a clock set forward past the target still brings the countdown and one
PowerOff, a clock set back brings nothing early, and the window shown from
the tray shows the current second at once. Every request lands on the
private bus's fake logind (harness.py); setting the FakeClock tells the
program the clock was set, as a real change would."""

import re
import time
import unittest
from datetime import datetime
from zoneinfo import ZoneInfo

import positions as pos
from harness import MANAGER_PATH, SESSION_PATH, MAIN_TITLE, DesktopTestCase, holds_for, wait_until
from steps import ProgramSteps

NO_CALLS = {MANAGER_PATH: [], SESSION_PATH: []}
POWER_OFF = [('PowerOff', [True])]


class QuietWaitTest(ProgramSteps, DesktopTestCase):

    def arm_hidden(self, clock, armed_at, *absolute):
        """Arm a timed shutdown at the absolute moment, the click at
        `armed_at` on the program's clock (its second is the target's);
        return the main window once it has gone to the tray."""
        d = self.desktop
        win = d.find_window(MAIN_TITLE)
        self.set_absolute(win, *absolute)
        clock.set(armed_at)
        d.click(win, *pos.ARM_SHUTDOWN)
        wait_until(lambda: not d.is_viewable(win), 10, what='the main window to hide')
        return win

    def test_a_clock_set_forward_past_the_target_brings_the_countdown_and_one_power_off(self):
        d = self.desktop
        clock = d.fake_clock('2026-12-20 10:00:05')
        program = self.start_program(clock=clock)
        self.arm_hidden(clock, '2026-12-20 10:00:05', '2026', '12', '20', '11', '0')
        self.assertTrue(holds_for(lambda: d.all_logind_calls() == NO_CALLS, 3))
        clock.set('2026-12-20 11:30:00')
        countdown = self.wait_countdown(program, 5)
        self.assertEqual(d.all_logind_calls(), NO_CALLS, 'a request before the countdown ran out')
        wait_until(d.logind_calls, 20, interval=0.05, what='the PowerOff request')
        self.assertIsNotNone(countdown)
        self.assertTrue(holds_for(lambda: d.all_logind_calls() == {MANAGER_PATH: POWER_OFF, SESSION_PATH: []}, 3),
                        d.all_logind_calls())

    def test_a_clock_set_back_brings_nothing_early(self):
        d = self.desktop
        clock = d.fake_clock('2026-12-20 10:00:07')
        program = self.start_program(clock=clock)
        self.arm_hidden(clock, '2026-12-20 10:00:07', '2026', '12', '20', '10', '30')
        clock.set('2026-12-20 09:29:58')
        self.assertTrue(holds_for(lambda: d.all_logind_calls() == NO_CALLS and self.countdown_window() is None, 5))
        # Due at 10:30:07: the countdown opens ten seconds before, on its second.
        clock.set('2026-12-20 10:29:50')
        self.wait_countdown(program, 10)
        opened = clock.now()
        self.assertAlmostEqual(opened, clock.epoch('2026-12-20 10:29:57'), delta=1.0)
        wait_until(d.logind_calls, 20, interval=0.02, what='the PowerOff request')
        self.assertAlmostEqual(clock.now(), clock.epoch('2026-12-20 10:30:07'), delta=1.0)
        self.assertEqual(d.all_logind_calls(), {MANAGER_PATH: POWER_OFF, SESSION_PATH: []})

    def test_the_window_shown_from_the_tray_shows_the_current_second_at_once(self):
        d = self.desktop
        clock = d.fake_clock('2026-12-20 10:00:05')
        self.start_program(clock=clock)
        win = self.arm_hidden(clock, '2026-12-20 10:00:05', '2026', '12', '20', '18', '0')
        # Long enough that a clock ticking every second and a resting one
        # would show different seconds.
        time.sleep(3)
        d.click_tray_icon(1)
        wait_until(lambda: d.is_viewable(win), 10, what='the main window to show')
        shown = clock.now()
        line = d.accessible_at(MAIN_TITLE, pos.CLOCK_LINE_RECT)['name']
        m = re.search(r'(\d+) 时 (\d+) 分(\d+)秒', line)
        self.assertIsNotNone(m, line)
        seconds = int(m.group(1)) * 3600 + int(m.group(2)) * 60 + int(m.group(3))
        expected = datetime.fromtimestamp(shown, ZoneInfo(clock.tz))
        now_seconds = expected.hour * 3600 + expected.minute * 60 + expected.second
        self.assertLessEqual(abs(seconds - now_seconds), 1, f'{line} shown at {expected}')
        self.assertEqual(d.all_logind_calls(), NO_CALLS)


if __name__ == '__main__':
    unittest.main()
