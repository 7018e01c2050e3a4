"""Smoke test of the real program on the test desktop (harness.py): it starts
on a faked date, shows its frameless main window and tray icon with today's
date, and its close button ends it cleanly without any power request."""

import unittest

from harness import MAIN_TITLE, MANAGER_PATH, SESSION_PATH, DesktopTestCase, wait_until

# A date whose month and day have one digit, to see that none is zero-padded.
START = '@2026-05-07 10:00:00'

DATE_FIELDS = (
    ('编辑框1_年', '2026'),
    ('编辑框2_月', '5'),
    ('编辑框3_日', '7'),
)
TIMED_RADIO = (80, 35)      # the circle of 单选框1_定时
CLOSE_BUTTON = (371, 9)     # 关闭, graphic button at 364,3 14x13


class SmokeTest(DesktopTestCase):

    def test_start_show_today_and_close(self):
        d = self.desktop
        program = self.start_program(faketime=START)
        win = d.find_window(MAIN_TITLE)

        with self.subTest('main window'):
            self.assertTrue(d.is_viewable(win))
            self.assertFalse(d.has_frame(win), d.frame_extents(win))
            # openbox honours the position the program asks for.
            self.assertEqual(d.geometry(win), (50, 50, 382, 111))

        with self.subTest('tray icon'):
            d.tray_icon()
            self.assertEqual(d.tray_tooltip(), MAIN_TITLE)

        with self.subTest('date fields'):
            for name, _ in DATE_FIELDS:
                self.assertFalse(d.is_enabled(MAIN_TITLE, name), f'{name} enabled at start')
            d.click(win, *TIMED_RADIO)
            for name, expected in DATE_FIELDS:
                wait_until(lambda n=name: d.is_enabled(MAIN_TITLE, n), 5,
                           what=f'{name} to be enabled by 定时')
                self.assertEqual(d.text_of(MAIN_TITLE, name), expected, name)

        self.shot('main-window', win)

        d.click(win, *CLOSE_BUTTON)
        self.assertEqual(program.wait(10), 0, program.log())
        wait_until(lambda: not [c for _, c in d.tray_icons() if c == 'zax'], 5,
                   what='the tray icon to go away')
        self.assertEqual(d.all_logind_calls(), {MANAGER_PATH: [], SESSION_PATH: []})


if __name__ == '__main__':
    unittest.main()
