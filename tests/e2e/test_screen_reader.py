"""What a screen reader hears of the real program (its accessibility tree
over AT-SPI, harness.py): the texts the controls show, fields named by their
captions, picture buttons by their purpose, and never a design name."""

import os
import re
import time
import unittest

import positions as pos
from harness import MAIN_TITLE, DesktopTestCase, wait_until, walk

HERE = os.path.dirname(os.path.abspath(__file__))
START = '@2026-05-07 10:00:00'

FIELD_NAMES = (
    (pos.YEAR_RECT, '年'), (pos.MONTH_RECT, '月'), (pos.DAY_RECT, '日'), (pos.HOUR_RECT, '时'),
    (pos.MINUTE_RECT, '分'), (pos.DELAY_HOURS_RECT, '小时'), (pos.DELAY_MINUTES_RECT, '分钟'),
)
BUTTON_NAMES = (
    (pos.ARM_SHUTDOWN_RECT, '定时关机'), (pos.ARM_RESTART_RECT, '定时重启'), (pos.ARM_HIBERNATE_RECT, '定时休眠'),
    (pos.QUICK_SHUTDOWN_RECT, '快速关机'), (pos.QUICK_RESTART_RECT, '快速重启'), (pos.LOG_OFF_RECT, '注销'),
    (pos.ABOUT_RECT, '关于'), (pos.CLOSE_RECT, '关闭并退出'), (pos.MINIMIZE_TO_TRAY_RECT, '最小化到托盘'),
    (pos.LINK_BANNER_RECT, '打开Lanvo网站'),
)


def design_names():
    """Every design name the program has, read from its name table."""
    with open(os.path.join(HERE, '..', '..', 'forms', 'Names.h'), encoding='utf-8') as f:
        return set(re.findall(r'=\s*"([^"]+)"', f.read()))



class ScreenReaderTest(DesktopTestCase):

    def spoken_names(self, title):
        return {n['name'] for app in self.desktop.accessible_tree(window=title)
                for top in app['children'] for n in walk(top) if n['name']}

    def test_controls_are_announced_by_what_they_show_or_do(self):
        d = self.desktop
        self.start_program(faketime=START)
        win = d.find_window(MAIN_TITLE)
        names = design_names()
        self.assertIn('超级按钮1_定时关机', names)   # the table was read

        with self.subTest('no design name'):
            heard = self.spoken_names(MAIN_TITLE)
            self.assertEqual(heard & names, set())
            self.assertIn(MAIN_TITLE, heard)

        with self.subTest('buttons'):
            for rect, expected in BUTTON_NAMES:
                node = d.accessible_at(MAIN_TITLE, rect)
                self.assertEqual(node['name'], expected, rect)
                self.assertEqual(node['role'], 'push button', rect)

        with self.subTest('fields by their caption'):
            for rect, expected in FIELD_NAMES:
                self.assertEqual(d.accessible_at(MAIN_TITLE, rect)['name'], expected, rect)

        with self.subTest('the clock line as it reads now'):
            def clock_line():
                name = d.accessible_at(MAIN_TITLE, pos.CLOCK_LINE_RECT)['name']
                return name if name.startswith('现在的时间是：10 时 0 分') else None
            first = wait_until(clock_line, 5, interval=0.2, what='the clock line')
            time.sleep(1.2)
            self.assertNotEqual(wait_until(clock_line, 5, interval=0.2, what='the clock line'), first)

        with self.subTest('status line and calendar'):
            self.assertEqual(d.accessible_at(MAIN_TITLE, pos.STATUS_LINE_RECT)['name'],
                             '定时关机(休眠)有以上两种方式请选其一再按下相应按钮')
            self.assertEqual(d.accessible_at(MAIN_TITLE, pos.CALENDAR_HOTSPOT_RECT)['name'], '查看万年历')

        with self.subTest('the About window'):
            d.click(win, *pos.ABOUT)
            d.find_window(pos.ABOUT_TITLE)
            heard = wait_until(lambda: self.spoken_names(pos.ABOUT_TITLE), 5, what='the About window')
            self.assertEqual(heard & names, set())
            canvas = d.accessible_at(pos.ABOUT_TITLE, pos.ABOUT_CANVAS_RECT)
            self.assertTrue(canvas['description'].startswith('欢迎您使用《ZAX定时关机》软件'), canvas)


if __name__ == '__main__':
    unittest.main()
