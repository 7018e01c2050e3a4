"""High-DPI screens: at scale factors 1.5 and 2 (QT_SCALE_FACTOR) the main
window grows as a whole, every control keeps its place in proportion, and the
pictures are the ones drawn at twice the size (assets/*@2x.*), not the plain
ones enlarged: at scale 2 a picture on screen is its @2x file pixel for pixel,
and its edges are steeper than those of the plain picture enlarged.

The figures (sizes, closeness, edge contrast) are printed and kept in
<output>/HighDpiTest/figures.txt.
"""

import os
import unittest

from PIL import Image, ImageChops, ImageStat

import positions as pos
from harness import MAIN_TITLE, DesktopTestCase, wait_until

ASSETS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'assets')
START = '@2026-05-07 10:00:00'

# Scale factor -> the main window's size on screen (client area 382 x 111).
SCALES = {1.5: (573, 167), 2.0: (764, 222)}

# Pictures shown bare, with nothing drawn over them: (what, picture file, the
# part of the picture, where that part lies in the window), in logical pixels.
# The background lies at window (1, 1); its title strip is bare panel and text.
MAIN_PICTURES = (
    ('close button', 'close.jpg', (0, 0, 14, 13), pos.CLOSE_RECT[:2]),
    ('minimise button', 'minimize.jpg', (0, 0, 14, 13), pos.MINIMIZE_TO_TRAY_RECT[:2]),
    ('link banner', 'lanvo_banner.jpg', (0, 0, 68, 41), pos.LINK_BANNER_RECT[:2]),
    ('background title', 'main_background.jpg', (1, 0, 109, 16), (2, 1)),
)
ABOUT_PICTURES = (
    ('About logo', 'logo.gif', (0, 0, 64, 56), pos.ABOUT_LOGO_RECT[:2]),
)
# How far (physical pixels) the search for a picture looks around its place.
SEARCH = 3


def at2x(name):
    stem, ext = os.path.splitext(name)
    return stem + '@2x' + ext


def load(name):
    with Image.open(os.path.join(ASSETS, name)) as img:
        return img.convert('RGB')


def physical(v, scale):
    return int(round(v * scale))


def distance(a, b):
    """Mean absolute difference of two same-sized pictures, 0..255."""
    return sum(ImageStat.Stat(ImageChops.difference(a, b)).mean) / 3.0


def edge_contrast(img):
    """Mean absolute difference between neighbouring pixels (grey, 0..255):
    a picture enlarged from fewer pixels has softer edges and scores lower."""
    grey = img.convert('L')
    w, h = grey.size
    right = ImageChops.difference(grey.crop((0, 0, w - 1, h)), grey.crop((1, 0, w, h)))
    down = ImageChops.difference(grey.crop((0, 0, w, h - 1)), grey.crop((0, 1, w, h)))
    n_right, n_down = (w - 1) * h, w * (h - 1)
    return (ImageStat.Stat(right).mean[0] * n_right + ImageStat.Stat(down).mean[0] * n_down) / (n_right + n_down)


def best_match(screen, reference, x, y):
    """(distance, dx, dy) of the offset around (x, y) where `reference` fits best."""
    w, h = reference.size
    return min((distance(screen.crop((x + dx, y + dy, x + dx + w, y + dy + h)), reference), dx, dy)
               for dy in range(-SEARCH, SEARCH + 1) for dx in range(-SEARCH, SEARCH + 1))


def as_image(picture):
    return Image.frombytes('RGB', (picture.width, picture.height), picture.data)


class HighDpiTest(DesktopTestCase):

    # Room for the About window (517 x 347) at scale 2, as on a real high-DPI screen.
    screen = '2048x1536x24'
    figures = []

    @classmethod
    def tearDownClass(cls):
        path = os.path.join(cls.desktop.output_dir, 'figures.txt') if cls.desktop else None
        if path and cls.figures:
            with open(path, 'w', encoding='utf-8') as f:
                f.write('\n'.join(cls.figures) + '\n')
        super().tearDownClass()

    def note(self, line):
        print(line)
        self.figures.append(line)

    def check_pictures(self, scale, window_picture, pictures):
        screen = as_image(window_picture)
        for what, name, (px, py, pw, ph), (wx, wy) in pictures:
            with self.subTest(scale=scale, picture=what):
                size = (physical(pw, scale), physical(ph, scale))
                crop2 = tuple(2 * v for v in (px, py, px + pw, py + ph))
                sharp = load(at2x(name)).crop(crop2)
                if sharp.size != size:
                    sharp = sharp.resize(size, Image.BILINEAR)
                # What the screen would show without the @2x pictures: the plain
                # one enlarged (smoothly, as the program draws pictures).
                plain = load(name).crop((px, py, px + pw, py + ph))
                enlarged = plain.resize(size, Image.BILINEAR)
                blocky = plain.resize(size, Image.NEAREST)
                x, y = physical(wx, scale), physical(wy, scale)
                fit, dx, dy = best_match(screen, sharp, x, y)
                shown = screen.crop((x + dx, y + dy, x + dx + size[0], y + dy + size[1]))
                off_enlarged = distance(shown, enlarged)
                self.note(f'scale {scale:g}: {what} {size[0]}x{size[1]} at +{dx},{dy}: '
                          f'distance to @2x {fit:.1f}, to enlarged 1x {off_enlarged:.1f}; '
                          f'edge contrast shown {edge_contrast(shown):.1f}, '
                          f'@2x {edge_contrast(sharp):.1f}, 1x enlarged smoothly '
                          f'{edge_contrast(enlarged):.1f}, 1x enlarged blocky {edge_contrast(blocky):.1f}')
                # In its place, in proportion: a half physical pixel of rounding at 1.5.
                self.assertLessEqual(max(abs(dx), abs(dy)), 1, f'{what} is off its place by {dx},{dy}')
                self.assertLess(fit, off_enlarged, f'{what} looks like the plain picture enlarged')
                if scale == 2:
                    # Whole pixels: the @2x file as it is, and sharper than the
                    # plain picture enlarged.
                    self.assertLess(fit, 2.0, f'{what} is not its @2x picture')
                    self.assertGreater(edge_contrast(shown), 1.1 * edge_contrast(enlarged), what)

    def grab_painted(self, name, win):
        """A picture of the window once it shows what it draws: mapped but not
        painted yet, it is black."""
        def look():
            picture = self.grab(name, win)
            drawn = picture.count(lambda rgb: rgb != (0, 0, 0))
            return picture if drawn > picture.width * picture.height // 2 else None
        return wait_until(look, 10, interval=0.1, what=f'{name} painted')

    def check_scale(self, scale):
        d = self.desktop
        program = self.start_program(faketime=START, extra_env={'QT_SCALE_FACTOR': f'{scale:g}'})
        win = d.find_window(MAIN_TITLE, program=program)
        d.park_pointer()  # no hover pictures
        x, y, w, h = d.geometry(win)
        self.note(f'scale {scale:g}: main window {w}x{h} at {x},{y}')
        self.assertEqual((w, h), SCALES[scale])
        self.assertEqual((x, y), (physical(50, scale), physical(50, scale)))
        self.check_pictures(scale, self.grab_painted(f'main-{scale:g}', win), MAIN_PICTURES)

        about_x, about_y = pos.ABOUT
        d.click(win, physical(about_x, scale), physical(about_y, scale))
        about = d.find_window(pos.ABOUT_TITLE, timeout=10, program=program)
        d.park_pointer()
        self.check_pictures(scale, self.grab_painted(f'about-{scale:g}', about), ABOUT_PICTURES)

    def test_scale_1_5(self):
        self.check_scale(1.5)

    def test_scale_2(self):
        self.check_scale(2.0)

if __name__ == '__main__':
    unittest.main()
