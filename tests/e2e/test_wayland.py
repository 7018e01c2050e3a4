"""The real program in Wayland sessions (weston_desktop.py).

On weston's headless backend with Xwayland, started as a Wayland session
starts it, it chooses XWayland, shows its frameless main window, takes clicks,
and its close button ends it cleanly without any power request.

Asked for native Wayland (QT_QPA_PLATFORM=wayland, weston nested in Xvfb so
that real clicks reach it) it takes clicks, is dragged by the compositor, and
with no tray, hiding leaves it on the screen rather than minimised where weston
would show it nowhere."""

import time
import unittest

import positions as pos
from harness import MAIN_TITLE, MANAGER_PATH, SESSION_PATH, DesktopTestCase, holds_for, wait_until
from weston_desktop import NestedWestonDesktop, WestonDesktop

# No faked clock in these tests: none of them depends on the date, and
# libfaketime preloaded into a multi-threaded Wayland client distorts more than
# the date: its timed waits on the monotonic clock (QWaitCondition) return at
# once, and its file times are shifted, so fontconfig rescans every font.
DATE_FIELDS = (pos.YEAR_RECT, pos.MONTH_RECT, pos.DAY_RECT)
DELAY_FIELDS = pos.DELAY_FIELD_RECTS


class XWaylandTest(DesktopTestCase):

    @classmethod
    def make_desktop(cls):
        return WestonDesktop(name=cls.__name__)

    def test_start_click_and_close(self):
        d = self.desktop
        program = self.start_program()
        # As in a Wayland session: the program was left to choose.
        self.assertNotIn('QT_QPA_PLATFORM', program.env)
        self.assertTrue(program.env['WAYLAND_DISPLAY'] and program.env['DISPLAY'])
        # Its window is an X window on Xwayland: it chose XWayland.
        win = d.find_window(MAIN_TITLE)
        self.assertEqual(d.geometry(win)[2:], pos.MAIN_SIZE)
        self.assertFalse(d.has_frame(win), d.frame_extents(win))

        with self.subTest('clicks reach it'):
            def enabled(rect):
                return 'enabled' in d.accessible_at(MAIN_TITLE, rect)['states']
            for rect in DATE_FIELDS:
                self.assertFalse(enabled(rect), f'the field at {rect} is enabled at start')
            d.click(win, *pos.RADIO_ABSOLUTE)
            for rect in DATE_FIELDS:
                wait_until(lambda r=rect: enabled(r), 5, what=f'定时 to enable the field at {rect}')
            for rect in DELAY_FIELDS:
                self.assertFalse(enabled(rect), f'the field at {rect} is still enabled')
            self.grab('main-window', win)

        d.click(win, *pos.CLOSE)
        self.assertEqual(program.wait(10), 0, program.log())
        d.wait_window_gone(MAIN_TITLE)
        self.assertEqual(d.all_logind_calls(), {MANAGER_PATH: [], SESSION_PATH: []})


def is_close_orange(rgb):
    r, g, b = rgb
    return r >= 200 and 100 <= g <= 170 and b <= 100


# The close button's orange: its top row and right-most column in the window.
CLOSE_ORANGE_RIGHT, CLOSE_ORANGE_TOP = 375, 4
DRAG_FROM = (300, 8)        # the empty strip right of the clock line
DRAG_BY = (120, 90)


class NativeWaylandTest(DesktopTestCase):

    @classmethod
    def make_desktop(cls):
        return NestedWestonDesktop(name=cls.__name__)

    def window_origin(self, name=None):
        """Where the main window's top left is on the screen, found by its
        close button; None when it is not shown."""
        picture = self.desktop.grab(name and f'{self.id().rsplit(".", 1)[-1]}-{name}')
        orange = [(x, y) for y in range(picture.height) for x in range(picture.width)
                  if is_close_orange(picture.pixel(x, y))]
        if not orange:
            return None
        # The top-most orange is the close button's (the banner's lies lower).
        top = min(y for _, y in orange)
        button = [x for x, y in orange if y <= top + 12]
        if len(button) < 20:
            return None
        return max(button) - CLOSE_ORANGE_RIGHT, top - CLOSE_ORANGE_TOP

    def click(self, origin, point, button=1):
        self.desktop.move_pointer(origin[0] + point[0], origin[1] + point[1])
        self.desktop.xdotool('click', button)

    def test_clicks_drag_hide_and_close(self):
        d = self.desktop
        program = self.start_program(wait_for=None)
        self.assertEqual(program.env['QT_QPA_PLATFORM'], 'wayland')
        d.accessible_at(MAIN_TITLE, pos.YEAR_RECT, timeout=20)
        origin = wait_until(self.window_origin, 10, what='the main window on the screen')
        # A native window, not one on Xvfb.
        self.assertEqual(d.find_windows(MAIN_TITLE), [])

        with self.subTest('clicks reach it'):
            self.assertNotIn('enabled', d.accessible_at(MAIN_TITLE, pos.YEAR_RECT)['states'])
            self.click(origin, pos.RADIO_ABSOLUTE)
            wait_until(lambda: 'enabled' in d.accessible_at(MAIN_TITLE, pos.YEAR_RECT)['states'], 5,
                       what='定时 to enable the year')

        with self.subTest('dragged by the compositor'):
            start = (origin[0] + DRAG_FROM[0], origin[1] + DRAG_FROM[1])
            d.move_pointer(*start)
            d.xdotool('mousedown', 1)
            # The compositor's move starts once the program has asked for it;
            # motion before that moves nothing.
            time.sleep(0.5)
            for step in range(1, 11):
                d.move_pointer(start[0] + DRAG_BY[0] * step // 10, start[1] + DRAG_BY[1] * step // 10)
            d.xdotool('mouseup', 1)

            def moved():
                now = self.window_origin()
                settled = now and now != origin and holds_for(lambda: self.window_origin() == now, 0.5)
                return now if settled else None
            now = wait_until(moved, 5, what='the window to move')
            by = (now[0] - origin[0], now[1] - origin[1])
            self.assertTrue(all(whole // 2 <= part <= whole for part, whole in zip(by, DRAG_BY)),
                            f'dragged by {DRAG_BY}, moved by {by}')
            origin = now

        with self.subTest('hidden without a tray: stays on the screen'):
            self.click(origin, pos.MINIMIZE_TO_TRAY)
            self.assertTrue(holds_for(lambda: self.window_origin() == origin, 2.0),
                            'the window left the screen')
            self.window_origin('after-hiding')
            self.assertTrue(program.running())

        self.click(origin, pos.CLOSE)
        self.assertEqual(program.wait(10), 0, program.log())
        wait_until(lambda: self.window_origin() is None, 5, what='the window to go')
        self.assertEqual(d.all_logind_calls(), {MANAGER_PATH: [], SESSION_PATH: []})


if __name__ == '__main__':
    unittest.main()
