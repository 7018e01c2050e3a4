"""Dragging the real program's frameless main window on the test desktop
(harness.py, openbox). A drag from the window's background, a disabled field
or the status line moves it; a click there that does not move (a touchpad's
tap: press and release at once, at one point) leaves the window where it is,
also when the pointer moves on afterwards.

On native Wayland the compositor's move is checked by test_wayland.py."""

import unittest

import positions as pos
from harness import MAIN_TITLE, MANAGER_PATH, SESSION_PATH, DesktopTestCase, holds_for, wait_until

START = '@2026-05-07 10:00:00'
# Places that take no click: the empty strip right of the clock line, the
# year field (disabled until 定时 is chosen) and the status line.
PLACES = (
    ('background', (300, 8)),
    ('disabled field', pos.centre(pos.YEAR_RECT)),
    ('status line', pos.centre(pos.STATUS_LINE_RECT)),
)
DRAG_BY = (120, 90)
STEPS = 10


class DragTest(DesktopTestCase):

    def origin(self, win):
        return self.desktop.geometry(win)[:2]

    def test_a_tap_leaves_the_window_in_place(self):
        d = self.desktop
        self.start_program(faketime=START)
        win = d.find_window(MAIN_TITLE)
        for what, (x, y) in PLACES:
            with self.subTest(what):
                before = self.origin(win)
                d.hover(win, x, y)
                # Pressed and released in the same instant, without motion.
                d.xdotool('mousedown', 1, 'mouseup', 1)
                px, py = d.pointer()
                for step in range(1, STEPS + 1):
                    d.move_pointer(px + DRAG_BY[0] * step // STEPS, py + DRAG_BY[1] * step // STEPS)
                stayed = holds_for(lambda b=before: self.origin(win) == b, 1.0)
                if not stayed:
                    self.grab(f'{what}-followed-the-pointer'.replace(' ', '-'))
                    # A click ends the window manager's move, for the places after.
                    d.xdotool('click', 1)
                self.assertTrue(stayed, f'after a tap on the {what} the window followed the pointer '
                                        f'from {before} to {self.origin(win)}')
        self.assertEqual(d.all_logind_calls(), {MANAGER_PATH: [], SESSION_PATH: []})

    def test_a_drag_moves_the_window(self):
        d = self.desktop
        self.start_program(faketime=START)
        win = d.find_window(MAIN_TITLE)
        for what, (x, y) in PLACES:
            with self.subTest(what):
                before = self.origin(win)
                d.hover(win, x, y)
                px, py = d.pointer()
                d.xdotool('mousedown', 1)
                for step in range(1, STEPS + 1):
                    d.move_pointer(px + DRAG_BY[0] * step // STEPS, py + DRAG_BY[1] * step // STEPS)
                d.xdotool('mouseup', 1)

                def moved(b=before):
                    now = self.origin(win)
                    return now if now != b and holds_for(lambda: self.origin(win) == now, 0.5) else None
                now = wait_until(moved, 5, what=f'the window to move, dragged from the {what}')
                by = (now[0] - before[0], now[1] - before[1])
                # The window manager takes over once the pointer has moved a
                # little: the window follows all but the first few pixels.
                self.assertTrue(all(whole // 2 <= part <= whole for part, whole in zip(by, DRAG_BY)),
                                f'dragged from the {what} by {DRAG_BY}, moved by {by}')
                # The drag is over: the pointer moves on alone.
                d.xdotool('mousemove_relative', '--sync', 40, 30)
                self.assertTrue(holds_for(lambda n=now: self.origin(win) == n, 1.0),
                                f'the window still follows the pointer after the drag from the {what}')
        self.assertEqual(d.all_logind_calls(), {MANAGER_PATH: [], SESSION_PATH: []})


if __name__ == '__main__':
    unittest.main()
