"""The About window of the real program on the test desktop (harness.py):
opened by the main window's 关于 button, framed, showing its About text, logo,
credit and links; closed from its title bar and opened again."""

import unittest

import positions as pos
from colours import is_dark
from harness import MAIN_TITLE, MANAGER_PATH, SESSION_PATH, DesktopTestCase, holds_for

START = '@2026-12-13 21:05:09'

# Lines of the About text that hold something (0-based); the others are empty.
TEXT_LINES = (0, 2, 4, 5, 6, 7, 8, 9, 11, 12, 14, 15)


def is_silver(rgb):
    return rgb == (192, 192, 192)


def is_yellow(rgb):
    r, g, b = rgb
    return r >= 200 and g >= 150 and b <= 130


def is_link_blue(rgb):
    r, g, b = rgb
    return b >= 200 and r <= 90 and g <= 90


def text_bands(picture):
    """(first, last) rows of each run of rows that hold dark (text) pixels."""
    bands, start = [], None
    for y in range(picture.height):
        inked = picture.crop((0, y, picture.width, 1)).count(is_dark) > 0
        if inked and start is None:
            start = y
        elif not inked and start is not None:
            bands.append((start, y - 1))
            start = None
    if start is not None:
        bands.append((start, picture.height - 1))
    return bands


class AboutTest(DesktopTestCase):

    def open_about(self, program, win):
        d = self.desktop
        d.click(win, *pos.ABOUT)
        return d.find_window(pos.ABOUT_TITLE, timeout=10, program=program)

    def check_drawing(self, about, name):
        """Grab the About window and check what is drawn on it; return the picture."""
        picture = self.grab(name, about)
        canvas = picture.crop(pos.ABOUT_CANVAS_RECT)
        with self.subTest(f'{name}: text on the silver canvas'):
            self.assertGreater(canvas.count(is_silver), canvas.width * canvas.height * 0.8)
            self.assertGreater(canvas.count(is_dark), 1000, 'hardly any text')
            # Sixteen lines at one pitch, four of them empty: the inked bands
            # fall on the lines that hold text.
            tops = [top for top, _ in text_bands(canvas)]
            self.assertEqual(len(tops), len(TEXT_LINES), tops)
            pitch = min(b - a for a, b in zip(tops, tops[1:]))
            self.assertEqual(tuple(round((t - tops[0]) / pitch) for t in tops), TEXT_LINES, tops)
        with self.subTest(f'{name}: logo, credit and links'):
            self.assertGreater(picture.crop(pos.ABOUT_LOGO_RECT).count(is_yellow), 300, 'no yellow logo')
            self.assertGreater(picture.crop(pos.ABOUT_CREDIT_RECT).count(is_dark), 40, 'no credit')
            for rect in pos.ABOUT_LINK_RECTS:
                self.assertGreater(picture.crop(rect).count(is_link_blue), 40, f'no blue link at {rect}')
        return picture

    def close_from_title_bar_button(self, about):
        """Click the close button at the right end of openbox's title bar."""
        d = self.desktop
        x, y, width, _ = d.geometry(about)
        _, right, top, _ = d.frame_extents(about)
        d.move_pointer(x + width + right - 11, y - top + top // 2)
        d.xdotool('click', 1)

    def test_opens_framed_closes_from_the_title_bar_and_opens_again(self):
        d = self.desktop
        program = self.start_program(faketime=START)
        win = d.find_window(MAIN_TITLE)

        about = self.open_about(program, win)
        with self.subTest('a framed window with its title'):
            self.assertTrue(d.has_frame(about), d.frame_extents(about))
            self.assertEqual(d.find_windows(pos.ABOUT_TITLE), [about])
        first = self.check_drawing(about, 'first')

        # A window manager close (openbox binds alt+F4 to it).
        d.xdotool('windowactivate', about, check=False)
        d.key('alt+F4')
        d.wait_window_gone(pos.ABOUT_TITLE)
        self.assertTrue(holds_for(lambda: program.running() and d.is_viewable(win), 1.0),
                        'closing the About window ended the program')

        about = self.open_about(program, win)
        second = self.check_drawing(about, 'second')
        self.assertEqual(second.crop(pos.ABOUT_CANVAS_RECT).differing(first.crop(pos.ABOUT_CANVAS_RECT)), 0,
                         'the About text differs the second time')
        self.close_from_title_bar_button(about)
        d.wait_window_gone(pos.ABOUT_TITLE)

        # And once more: closing it left the main window usable.
        about = self.open_about(program, win)
        d.xdotool('windowactivate', about, check=False)
        d.key('alt+F4')
        d.wait_window_gone(pos.ABOUT_TITLE)
        self.assertTrue(holds_for(lambda: program.running() and d.is_viewable(win), 1.0))
        self.assertEqual(d.all_logind_calls(), {MANAGER_PATH: [], SESSION_PATH: []})


if __name__ == '__main__':
    unittest.main()
