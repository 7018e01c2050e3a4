"""What a screen reader hears of the real program (its accessibility tree
over AT-SPI, harness.py): the texts the controls show, fields named by their
captions, picture buttons by their purpose, and never a design name. The
countdown and the hibernation notice are alerts, read whole as they open; the
countdown's last seconds, an arming and a cancelling are told where a screen
reader listens (the events it acts on, heard as it hears them), and the
focus is shown from the countdown's first moment."""

import os
import re
import time
import unittest

import positions as pos
from harness import MAIN_TITLE, DesktopTestCase, wait_until, walk
from steps import COUNTDOWN_NAME, NOTICE_NAME, ProgramSteps

HERE = os.path.dirname(os.path.abspath(__file__))
START = '@2026-05-07 10:00:00'
DESCRIPTION_CHANGED = 'object:property-change:accessible-description'
NOTICE_TEXT = '请注意使用电脑时间！ 为了您的健康，休息一下吧！ 正在进入休眠状态，请稍后......'
CANCELLED = '定时关机(或定时休眠)已取消，请重新设定！'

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



def dark(pixel):
    return sum(pixel) < 200


class ScreenReaderTest(ProgramSteps, DesktopTestCase):

    def top_level(self, name):
        """The program's top-level accessible object named `name`, or None."""
        return next((top for app in self.desktop.accessible_tree() for top in app['children']
                     if top['name'] == name), None)

    def told(self, heard, name, role=None):
        """The descriptions told, in order, on the object of this name (and role)."""
        return [e['description'] for e in heard.heard()
                if e.get('name') == name and role in (None, e.get('role')) and e['description']]

    def frame_line(self, win, rect):
        """Dark pixels on the line 3 px inside the button at `rect` of the
        window, where its focus frame is drawn."""
        left, top = self.desktop.geometry(win)[:2]
        x, y, w, _ = rect
        line = self.desktop.grab(rect=(left + x + 4, top + y + 3, w - 8, 1))
        return line.count(dark)

    def arm(self, win, button):
        d = self.desktop
        self.set_delay(win, '0', '1')
        d.click(win, *button)
        wait_until(lambda: not d.is_viewable(win), 10, what='the main window to hide')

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

    def test_the_countdown_is_read_whole_shows_its_focus_and_tells_its_last_seconds(self):
        d = self.desktop
        heard = d.listen_accessibility(DESCRIPTION_CHANGED)
        clock = d.fake_clock('2026-05-07 10:00:05')
        program = self.start_program(clock=clock)
        win = d.find_window(MAIN_TITLE)
        self.arm(win, pos.ARM_SHUTDOWN)

        with self.subTest('the arming is told as the status line says it'):
            def arming():
                return [e for e in heard.heard() if e['description'].startswith('延迟关机时间：0小时1分钟')]
            told = wait_until(arming, 10, what='the arming told')
            self.assertIn(('push button', '定时关机'), [(e['role'], e['name']) for e in told], told)

        clock.set(epoch=clock.now() + 52)
        countdown = self.wait_countdown(program, 10)
        with self.subTest('the focus is shown from the moment it opens'):
            self.assertGreater(wait_until(lambda: self.frame_line(countdown, pos.COUNTDOWN_CANCEL_RECT), 2,
                                          interval=0.05, what='the focus frame on 取消关机'), 10)
            self.grab('countdown-focus', countdown)
            self.assertEqual(self.frame_line(countdown, pos.COUNTDOWN_NOW_RECT), 0)
            self.assertIn('focused', d.accessible_at(COUNTDOWN_NAME, pos.COUNTDOWN_CANCEL_RECT)['states'])

        with self.subTest('read whole as it opens: an alert with its text'):
            top = self.top_level(COUNTDOWN_NAME)
            self.assertIsNotNone(top)
            self.assertEqual((top['role'], top['description']), ('alert', '10'))

        wait_until(lambda: self.countdown_window() is None, 15, what='the countdown to run out')
        with self.subTest('its last seconds are told, on the window and where the focus is'):
            # Its "10" is its description from the start: read as it opens.
            self.assertEqual([t for t in self.told(heard, COUNTDOWN_NAME, 'alert') if t != '10'],
                             ['5', '3', '2', '1'])
            self.assertEqual(self.told(heard, '取消关机', 'push button'), ['5', '3', '2', '1'])
            on_the_button = [e['focused'] for e in heard.heard() if e.get('name') == '取消关机' and e['description']]
            self.assertTrue(all(on_the_button), 'told on 取消关机 while it had the focus')

    def test_the_hibernation_notice_is_read_whole_and_the_cancelling_told(self):
        d = self.desktop
        d.logind.defer('Hibernate')
        heard = d.listen_accessibility(DESCRIPTION_CHANGED)
        clock = d.fake_clock('2026-05-07 10:00:05')
        program = self.start_program(clock=clock)
        win = d.find_window(MAIN_TITLE)
        self.arm(win, pos.ARM_HIBERNATE)
        clock.set(epoch=clock.now() + 56)

        def notice():
            if not program.running():
                self.fail(f'the program ended ({program.returncode}) before the notice')
            return self.notice_window()
        wait_until(notice, 10, interval=0.05, what='the hibernation notice')
        top = wait_until(lambda: self.top_level(NOTICE_NAME), 5, what='the notice read')
        self.assertEqual((top['role'], top['description']), ('alert', NOTICE_TEXT))

        # Disarmed once logind has answered: the status line says so, and so is it told.
        d.logind.answer()
        wait_until(lambda: self.told(heard, MAIN_TITLE)[-1:] == [CANCELLED], 10,
                   what='the cancelling told')


if __name__ == '__main__':
    unittest.main()
