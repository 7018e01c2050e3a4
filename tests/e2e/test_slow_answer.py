"""A power request whose answer takes long, on the real program: logind's
answer to an interactive request waits for the user at polkit's password
dialog. The fake logind (harness.py) keeps the PowerOff waiting until the
test answers it, forty seconds later, past every time limit a D-Bus client
might set; the program must wait, keep its clock going and take the answer
as the only outcome."""

import time
import unittest

import positions as pos
from harness import MAIN_TITLE, MANAGER_PATH, SESSION_PATH, DesktopTestCase, holds_for, wait_until
from steps import ProgramSteps

POWER_OFF = [('PowerOff', [True])]
ANSWER_AFTER = 40       # seconds
ARMED_STATUS = '延迟关机时间：0小时1分钟(设定时时间：10时0分'   # and the arming second


class SlowAnswerTest(ProgramSteps, DesktopTestCase):

    def clock_line(self):
        return self.desktop.accessible_at(MAIN_TITLE, pos.CLOCK_LINE_RECT)['name']

    def test_a_power_off_answered_after_forty_seconds_is_awaited_and_is_the_only_outcome(self):
        d = self.desktop
        d.logind.defer('PowerOff')
        clock = d.fake_clock('2026-12-20 10:00:05')
        program = self.start_program(clock=clock)
        win = d.find_window(MAIN_TITLE)
        self.set_delay(win, '0', '1')
        clock.set('2026-12-20 10:00:05')
        armed = clock.now()
        d.click(win, *pos.ARM_SHUTDOWN)
        wait_until(lambda: not d.is_viewable(win), 10, what='the main window to hide')
        # Back on the screen (a left click on the tray icon), still armed, so
        # that its clock line can be read during the wait.
        d.click_tray_icon()
        wait_until(lambda: d.is_viewable(win), 10, what='the armed window to be shown')
        armed_status = d.accessible_at(MAIN_TITLE, pos.STATUS_LINE_RECT)['name']
        self.assertTrue(armed_status.startswith(ARMED_STATUS), armed_status)

        clock.set(epoch=armed + 45)
        wait_until(d.logind_calls, 30, interval=0.05, what='the PowerOff request')
        asked = time.monotonic()
        self.assertEqual(d.logind.waiting(), 1)

        # The wait: no failure reported, the clock line going on.
        shown = []

        def waiting_quietly():
            shown.append(self.clock_line())
            return not self.message_boxes() and program.running()
        self.assertTrue(holds_for(waiting_quietly, ANSWER_AFTER - (time.monotonic() - asked), interval=1.0),
                        f'while logind had not answered: {self.message_texts()}, running {program.running()}')
        self.assertGreaterEqual(time.monotonic() - asked, ANSWER_AFTER)
        self.assertTrue(all(line.startswith('现在的时间是：10 时 1 分') for line in shown), shown)
        self.assertGreaterEqual(len(set(shown)), 10, f'the clock line stood still: {shown}')
        self.assertEqual(d.all_logind_calls(), {MANAGER_PATH: POWER_OFF, SESSION_PATH: []})
        self.assertEqual(d.accessible_at(MAIN_TITLE, pos.STATUS_LINE_RECT)['name'], armed_status)

        # The user authorises it: that answer is all that follows (the machine
        # would go down now).
        d.logind.answer()
        wait_until(lambda: d.logind.waiting() == 0, 10, what='the answer to go out')
        self.assertTrue(holds_for(lambda: not self.message_boxes() and len(d.logind_calls()) == 1, 5, interval=0.5),
                        f'after the answer: {self.message_texts()}, {d.logind_calls()}')
        self.assertEqual(d.accessible_at(MAIN_TITLE, pos.STATUS_LINE_RECT)['name'], armed_status)
        self.assertNotEqual(self.clock_line(), shown[-1])
        self.assertTrue(program.running())
        self.assertEqual(d.all_logind_calls(), {MANAGER_PATH: POWER_OFF, SESSION_PATH: []})


if __name__ == '__main__':
    unittest.main()
