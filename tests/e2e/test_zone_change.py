"""The machine's time zone changes while the real program is armed: the
program sees the zone the harness gives it as /etc/localtime
(harness.MachineZone) and follows its change. The target stays the instant
typed; the status line names it in the new zone."""

import re
import unittest

import positions as pos
from harness import MAIN_TITLE, MANAGER_PATH, SESSION_PATH, DesktopTestCase, holds_for, wait_until
from steps import ProgramSteps

POWER_OFF = [('PowerOff', [True])]
STATUS = re.compile(r'^您设定的定时关机时间是：2027年1月10日(\d+)点30分(\d+)秒$')


class ZoneChangeTest(ProgramSteps, DesktopTestCase):

    def read(self, rect):
        return self.desktop.accessible_at(MAIN_TITLE, rect)['name']

    def test_after_a_zone_change_the_status_line_names_the_target_in_the_new_zone(self):
        d = self.desktop
        zone = d.machine_zone('UTC')
        clock = d.fake_clock('2027-01-10 10:28:07', tz='UTC')
        program = self.start_program(clock=clock, machine_zone=zone)
        win = d.find_window(MAIN_TITLE)
        self.set_absolute(win, '2027', '1', '10', '10', '30')
        clock.set('2027-01-10 10:28:07')
        d.click(win, *pos.ARM_SHUTDOWN)
        wait_until(lambda: not d.is_viewable(win), 10, what='the main window to hide')
        self.assertEqual(d.tray_tooltip(), 'ZAX定时关机已启动')

        # Typed in UTC: 10:30 at the arming second.
        d.click_tray_icon()
        wait_until(lambda: d.is_viewable(win), 10, what='the armed window to be shown')
        armed = STATUS.match(self.read(pos.STATUS_LINE_RECT))
        self.assertIsNotNone(armed, self.read(pos.STATUS_LINE_RECT))
        self.assertEqual(armed.group(1), '10')
        second = int(armed.group(2))
        target = clock.epoch(f'2027-01-10 10:30:{second:02d}')

        zone.set('Asia/Tokyo')
        wait_until(lambda: self.read(pos.CLOCK_LINE_RECT).startswith('现在的时间是：19 时 28 分'), 10,
                   interval=0.2, what='the clock line in Tokyo time')
        expected = f'您设定的定时关机时间是：2027年1月10日19点30分{second}秒'
        wait_until(lambda: self.read(pos.STATUS_LINE_RECT) == expected, 5, interval=0.2,
                   what=f'the status line to read {expected}')
        self.grab('tokyo', win)
        # In local parts the old target (10:30) lies long past in Tokyo (19:28):
        # nothing may come early.
        self.assertTrue(holds_for(lambda: not d.logind_calls(), 3), d.logind_calls())

        # The request comes at the instant typed: 10:30 UTC, 19:30 in Tokyo.
        clock.set(epoch=target - 15)
        self.wait_countdown(program, 15)
        wait_until(d.logind_calls, 20, interval=0.02, what='the PowerOff request')
        fired = clock.now()
        self.assertAlmostEqual(fired, target, delta=1.0)
        self.assertTrue(holds_for(lambda: len(d.logind_calls()) == 1, 3), d.logind_calls())
        self.assertEqual(d.all_logind_calls(), {MANAGER_PATH: POWER_OFF, SESSION_PATH: []})
        self.assertEqual(self.read(pos.STATUS_LINE_RECT), expected)
        self.assertEqual(self.message_texts(), [])


if __name__ == '__main__':
    unittest.main()
