"""Smoke test of the real program on the test desktop (harness.py): it starts
on a faked date, shows its frameless main window and tray icon with today's
date, and its close button ends it cleanly without any power request."""

import unittest

import positions as pos
from harness import MAIN_TITLE, MANAGER_PATH, SESSION_PATH, DesktopTestCase, wait_until

# A date whose month and day have one digit, to see that none is zero-padded.
START = '@2026-05-07 10:00:00'

DATE_FIELDS = (
    (pos.YEAR_RECT, '2026'),
    (pos.MONTH_RECT, '5'),
    (pos.DAY_RECT, '7'),
)


class SmokeTest(DesktopTestCase):

    def test_start_show_today_and_close(self):
        d = self.desktop
        program = self.start_program(faketime=START)
        win = d.find_window(MAIN_TITLE)

        with self.subTest('main window'):
            self.assertTrue(d.is_viewable(win))
            self.assertFalse(d.has_frame(win), d.frame_extents(win))
            # openbox honours the position the program asks for.
            self.assertEqual(d.geometry(win), (50, 50, 382, 111))

        with self.subTest('tray icon'):
            d.tray_icon()
            self.assertEqual(d.tray_tooltip(), MAIN_TITLE)

        with self.subTest('date fields'):
            for rect, _ in DATE_FIELDS:
                self.assertNotIn('enabled', d.accessible_at(MAIN_TITLE, rect)['states'],
                                 f'the field at {rect} is enabled at start')
            d.click(win, *pos.RADIO_ABSOLUTE)
            for rect, expected in DATE_FIELDS:
                wait_until(lambda r=rect: 'enabled' in d.accessible_at(MAIN_TITLE, r)['states'], 5,
                           what=f'the field at {rect} to be enabled by 定时')
                self.assertEqual(d.accessible_at(MAIN_TITLE, rect)['text'], expected, rect)

        self.shot('main-window', win)

        d.click(win, *pos.CLOSE)
        self.assertEqual(program.wait(10), 0, program.log())
        wait_until(lambda: not [c for _, c in d.tray_icons() if c == 'zax'], 5,
                   what='the tray icon to go away')
        self.assertEqual(d.all_logind_calls(), {MANAGER_PATH: [], SESSION_PATH: []})

    def test_a_second_start_shows_the_running_program_and_leaves(self):
        d = self.desktop
        runtime = d.env()['XDG_RUNTIME_DIR']

        def read_only_runtime(argv):
            # The runtime folder read-only for the program alone (a mount
            # namespace of its own), as on a broken or locked-down session.
            return ['unshare', '--mount', '--propagation', 'private', '--', '/bin/sh', '-c',
                    'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@"', runtime, *argv]
        for name, wrap, says in (('usual runtime folder', None, None),
                                 ('read-only runtime folder', read_only_runtime, 'cannot be used (Read-only file system)')):
            with self.subTest(name):
                first = self.start_program(faketime=START, wrap=wrap)
                win = d.find_window(MAIN_TITLE)
                d.tray_icon()
                d.click(win, *pos.MINIMIZE_TO_TRAY)
                wait_until(lambda w=win: not d.is_viewable(w), 10, what='the main window to hide')

                second = self.start_program(faketime=START, wait_for=None, wrap=wrap)
                self.assertEqual(second.wait(10), 0, second.log())
                wait_until(lambda w=win: d.is_viewable(w), 10, what='the running program to show its window')
                self.assertTrue(first.running())
                self.assertEqual([c for _, c in d.tray_icons()].count('zax'), 1, d.tray_icons())
                self.assertEqual(d.find_windows(MAIN_TITLE), [win])
                if says:
                    # Why it did not use the usual folder, in each start's own words.
                    self.assertIn(says, first.log())
                    self.assertIn(says, second.log())
                first.kill()
                wait_until(lambda: not d.tray_icons(), 10, what='the icon to go')

if __name__ == '__main__':
    unittest.main()
