"""The program shows the same main window under the Chinese locale
(zh_CN.UTF-8) as under C.UTF-8: the same texts, names and states in its
widget tree, and the same picture on screen, pixel for pixel. Only what moves
with the clock is left aside: the clock line, the status line and the fields.

zh_CN.UTF-8 must be installed (scripts/setup-locales.sh, run by
scripts/test.sh): without it the comparison would be C against C.
"""

import time
import unittest

import positions as pos
from harness import MAIN_TITLE, Desktop, available_locales

START = '@2026-05-07 10:00:00'
LOCALES = ('zh_CN.UTF-8', 'C.UTF-8')
CLOCK_LINE_RECT = (116, 3, 184, 16)   # 透明标签1_现在的时间是


def inside(rect, outer):
    x, y, w, h = rect
    ox, oy, ow, oh = outer
    return ox <= x and oy <= y and x + w <= ox + ow and y + h <= oy + oh


def flatten(node, origin, out):
    x, y, w, h = node['extents']
    out.append({'role': node['role'], 'name': node['name'], 'text': node['text'],
                'description': node['description'], 'states': node['states'],
                'rect': (x - origin[0], y - origin[1], w, h)})
    for child in node['children']:
        flatten(child, origin, out)
    return out


def masked(picture, rects):
    """The picture's bytes with `rects` blacked out."""
    data = bytearray(picture.data)
    for x, y, w, h in rects:
        for row in range(max(0, y), min(picture.height, y + h)):
            start = (row * picture.width + max(0, x)) * 3
            end = (row * picture.width + min(picture.width, x + w)) * 3
            data[start:end] = bytes(end - start)
    return bytes(data)


class LocalesTest(unittest.TestCase):

    def look(self, lang):
        """(widget tree, picture bytes, the rects left aside) of the main window under `lang`."""
        with Desktop(name=f'LocalesTest-{lang}', lang=lang) as d:
            self.assertEqual(d.lang, lang)
            program = d.start_program(faketime=START)
            self.assertEqual(program.env['LANG'], lang)
            win = d.find_window(MAIN_TITLE)
            d.park_pointer()
            x, y, _, _ = d.geometry(win)
            tops = [top for app in d.accessible_tree(window=MAIN_TITLE) for top in app['children']]
            self.assertEqual(len(tops), 1, tops)
            nodes = flatten(tops[0], (x, y), [])
            fields = [n['rect'] for n in nodes if n['role'] == 'text']
            self.assertEqual(len(fields), 7, 'the date and delay fields')
            aside = [CLOCK_LINE_RECT, pos.STATUS_LINE_RECT] + fields
            kept = [n for n in nodes if not any(inside(n['rect'], r) for r in aside)]
            # Wait out the first paints: two grabs in a row the same.
            last = None
            for _ in range(20):
                shown = masked(d.grab(win=win), aside)
                if shown == last:
                    break
                last = shown
                time.sleep(0.25)
            d.grab(f'main-{lang}', win)
            program.kill()
            return kept, shown, aside

    def test_same_main_window_under_chinese_and_c_locales(self):
        self.assertIn('zh_cn.utf8', available_locales(),
                      'zh_CN.UTF-8 is not installed: run bash scripts/setup-locales.sh')
        (tree_zh, shown_zh, aside_zh), (tree_c, shown_c, aside_c) = (self.look(lang) for lang in LOCALES)
        self.assertEqual(aside_zh, aside_c)
        self.assertGreater(len(tree_c), 20, 'too little of the widget tree compared')
        self.assertEqual(tree_zh, tree_c)
        differing = sum(1 for i in range(0, len(shown_c), 3) if shown_zh[i:i + 3] != shown_c[i:i + 3])
        self.assertEqual(differing, 0, f'{differing} pixels differ (screenshots: main-<locale>.png)')


if __name__ == '__main__':
    unittest.main()
