"""Before arming, the real program asks the fake logind (harness.py) whether
the action can be done: what the machine cannot do is refused at once, and
what will stop the action at the target (a password prompt nobody will
answer, another program's block lock) is told while the user is there."""

import os
import time
import unittest

import positions as pos
from harness import MAIN_TITLE, MANAGER_PATH, SESSION_PATH, DesktopTestCase, holds_for, wait_until
from steps import ProgramSteps

IDLE_STATUS = '定时关机(休眠)有以上两种方式请选其一再按下相应按钮'
ARMED_TOOLTIP = 'ZAX定时关机已启动'
NO_CALLS = {MANAGER_PATH: [], SESSION_PATH: []}


class PreflightTest(ProgramSteps, DesktopTestCase):

    def status(self):
        return self.desktop.accessible_at(MAIN_TITLE, pos.STATUS_LINE_RECT)['name']

    def start_with_delay(self):
        """The program with a delay of one hour chosen; (program, main window)."""
        program = self.start_program()
        win = self.desktop.find_window(MAIN_TITLE)
        self.set_delay(win, '1', '0')
        return program, win

    def wait_message(self):
        return wait_until(self.message_texts, 10, interval=0.1, what='a message box')

    def methods(self):
        """Every logind method the program called, queries included."""
        return [name for name, _ in self.desktop.logind.calls(MANAGER_PATH)]

    def assert_armed(self, win):
        """Armed: the window in the tray, the armed tooltip; shown again from
        the tray, the status line names the delay."""
        d = self.desktop
        self.assertFalse(d.is_viewable(win))
        self.assertEqual(d.tray_tooltip(), ARMED_TOOLTIP)
        d.click_tray_icon()
        wait_until(lambda: d.is_viewable(win), 10, what='the armed window to be shown')
        self.assertTrue(self.status().startswith('延迟关机时间：1小时0分钟'), self.status())

    def test_hibernation_the_machine_cannot_do_arms_nothing(self):
        d = self.desktop
        d.logind.can('CanHibernate', 'na')
        program, win = self.start_with_delay()
        d.click(win, *pos.ARM_HIBERNATE)
        self.assertEqual(self.wait_message(), ['无法定时休眠：这台电脑不支持休眠！'])
        self.dismiss_message_box()
        self.assertEqual(self.status(), IDLE_STATUS)
        self.assertTrue(d.is_viewable(win))
        self.assertEqual(d.tray_tooltip(), MAIN_TITLE)
        self.assertIn('CanHibernate', self.methods())
        # Nothing was armed: no notice, no request, however long one waits.
        self.assertTrue(holds_for(lambda: 'Hibernate' not in self.methods() and not self.message_boxes(), 3),
                        f'{self.methods()}, {self.message_texts()}')
        self.assertTrue(program.running())

    def test_a_password_prompt_at_the_target_is_told_once_armed(self):
        d = self.desktop
        d.logind.can('CanPowerOff', 'challenge')
        _, win = self.start_with_delay()
        d.click(win, *pos.ARM_SHUTDOWN)
        texts = self.wait_message()
        self.assertEqual(texts, ['已定时关机。到时系统会要求输入管理员密码，无人输入时电脑不会关机！'])
        self.assertIn('密码', texts[0])
        self.dismiss_message_box()
        self.assert_armed(win)
        self.assertEqual(d.all_logind_calls(), NO_CALLS)

    def test_a_block_lock_is_told_with_its_holder(self):
        d = self.desktop
        lock = d.logind.inhibit('shutdown', 'Package Updater', 'Upgrading 12 packages')
        self.addCleanup(os.close, lock)
        d.logind.clear_calls()   # taking the lock was no call of the program
        _, win = self.start_with_delay()
        d.click(win, *pos.ARM_SHUTDOWN)
        self.assertEqual(self.wait_message(),
                         ['已定时关机。程序“Package Updater”正在阻止此操作（Upgrading 12 packages），'
                          '它不解除的话，到时关机会被拒绝！'])
        self.dismiss_message_box()
        self.assert_armed(win)
        self.assertEqual(d.all_logind_calls(), NO_CALLS)

    def test_quick_shutdown_the_machine_cannot_do_is_refused_at_once(self):
        d = self.desktop
        d.logind.can('CanPowerOff', 'na')
        program = self.start_program()
        win = d.find_window(MAIN_TITLE)
        d.click(win, *pos.QUICK_SHUTDOWN)
        self.assertEqual(self.wait_message(), ['关机失败：这台电脑不支持此操作'])
        self.dismiss_message_box()
        self.assertTrue(holds_for(lambda: 'PowerOff' not in self.methods(), 2), self.methods())
        self.assertIn('CanPowerOff', self.methods())
        self.assertTrue(program.running())
        self.assertTrue(d.is_viewable(win))

    def test_without_an_answer_arming_goes_ahead(self):
        d = self.desktop
        d.logind.defer('CanPowerOff')
        _, win = self.start_with_delay()
        clicked = time.monotonic()
        d.click(win, *pos.ARM_SHUTDOWN)
        # Armed once the program stops waiting (two seconds), well before the
        # backend's own limit for the question (five).
        wait_until(lambda: not d.is_viewable(win), 5 - (time.monotonic() - clicked), interval=0.1,
                   what='the arming')
        self.assertEqual(d.logind.waiting(), 1)
        self.assertFalse(self.message_boxes())
        self.assert_armed(win)
        self.assertEqual(d.all_logind_calls(), NO_CALLS)

    def test_yes_everywhere_changes_nothing(self):
        d = self.desktop
        _, win = self.start_with_delay()
        d.click(win, *pos.ARM_SHUTDOWN)
        wait_until(lambda: not d.is_viewable(win), 10, what='the main window to hide')
        self.assertTrue(holds_for(lambda: not self.message_boxes(), 2), self.message_texts())
        self.assert_armed(win)
        self.assertEqual(d.all_logind_calls(), NO_CALLS)


if __name__ == '__main__':
    unittest.main()
