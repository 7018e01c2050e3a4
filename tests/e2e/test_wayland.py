"""Smoke test of the real program in a Wayland session (weston_desktop.py:
weston's headless backend with Xwayland): started as a Wayland session starts
it, it chooses XWayland, shows its frameless main window, takes clicks, and
its close button ends it cleanly without any power request."""

import unittest

import positions as pos
from harness import MAIN_TITLE, MANAGER_PATH, SESSION_PATH, DesktopTestCase, wait_until
from weston_desktop import WestonDesktop

START = '@2026-05-07 10:00:00'
DATE_FIELDS = ('编辑框1_年', '编辑框2_月', '编辑框3_日')
DELAY_FIELDS = ('编辑框6_小时', '编辑框7_分钟')


class XWaylandTest(DesktopTestCase):

    @classmethod
    def make_desktop(cls):
        return WestonDesktop(name=cls.__name__)

    def test_start_click_and_close(self):
        d = self.desktop
        program = self.start_program(faketime=START)
        # As in a Wayland session: the program was left to choose.
        self.assertNotIn('QT_QPA_PLATFORM', program.env)
        self.assertTrue(program.env['WAYLAND_DISPLAY'] and program.env['DISPLAY'])
        # Its window is an X window on Xwayland: it chose XWayland.
        win = d.find_window(MAIN_TITLE)
        self.assertEqual(d.geometry(win)[2:], pos.MAIN_SIZE)
        self.assertFalse(d.has_frame(win), d.frame_extents(win))

        with self.subTest('clicks reach it'):
            for name in DATE_FIELDS:
                self.assertFalse(d.is_enabled(MAIN_TITLE, name), f'{name} enabled at start')
            d.click(win, *pos.RADIO_ABSOLUTE)
            for name in DATE_FIELDS:
                wait_until(lambda n=name: d.is_enabled(MAIN_TITLE, n), 5, what=f'定时 to enable {name}')
            for name in DELAY_FIELDS:
                self.assertFalse(d.is_enabled(MAIN_TITLE, name), f'{name} still enabled')
            self.grab('main-window', win)

        d.click(win, *pos.CLOSE)
        self.assertEqual(program.wait(10), 0, program.log())
        d.wait_window_gone(MAIN_TITLE)
        self.assertEqual(d.all_logind_calls(), {MANAGER_PATH: [], SESSION_PATH: []})


if __name__ == '__main__':
    unittest.main()
