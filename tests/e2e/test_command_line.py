"""The real program's command line on the test desktop (harness.py): --help and
--version without a display, the sentence (not an abort) without one, schedules
handed to the running program over its socket and carried out as its buttons
do, the window's refusals answered in the terminal, a command that starts the
program armed in the tray, and SIGTERM ending it cleanly. Every request lands
on the private bus's fake logind."""

import os
import re
import select
import signal
import socket
import subprocess
import threading
import time
import unittest

import positions as pos
from colours import is_blue, is_orange
from harness import MAIN_TITLE, MANAGER_PATH, SESSION_PATH, DesktopTestCase, holds_for, wait_until
from steps import ProgramSteps

HERE = os.path.dirname(os.path.abspath(__file__))
NO_CALLS = {MANAGER_PATH: [], SESSION_PATH: []}
HOUR_MESSAGE = '一天只有24小时哦！请设定在24小时的范围之内,0点也就是24点'
NOTHING_ARMED = '没有设定定时任务。Nothing is armed.'
BOX_OPEN = '窗口中有一个提示框还没有关闭，请先关闭它。A message box is open in the window: close it first.\n'
TARGET = re.compile(r'^目标时间 Target: (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)$')


class SilentClients:
    """Keeps `count` connections to the program's socket open that send
    nothing, as a stopped or stuck client would; one that the program closes
    is opened again at once. `most` is the most held open at one time."""

    def __init__(self, path, count):
        self.path = path
        self.count = count
        self.most = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join(10)

    def _connect(self):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.setblocking(False)
        try:
            s.connect(self.path)
        except OSError:     # the queue of connections waiting to be taken is full
            s.close()
            return None
        return s

    def _run(self):
        held = []
        try:
            while not self._stop.is_set():
                while len(held) < self.count:
                    s = self._connect()
                    if s is None:
                        break
                    held.append(s)
                self.most = max(self.most, len(held))
                for s in select.select(held, [], [], 0.02)[0] if held else ():
                    try:
                        gone = not s.recv(4096)
                    except OSError:
                        gone = True
                    if gone:
                        held.remove(s)
                        s.close()
                if not held:
                    time.sleep(0.02)
        finally:
            for s in held:
                s.close()


def project_version():
    with open(os.path.join(HERE, '..', '..', 'CMakeLists.txt'), encoding='utf-8') as f:
        return re.search(r'project\(\w+ VERSION ([\d.]+)', f.read()).group(1)


class CommandLineTest(ProgramSteps, DesktopTestCase):

    # -- helpers --------------------------------------------------------------

    def zax(self, *args, env=None, drop=(), timeout=30):
        """Run the program as a terminal would, on this desktop (its runtime
        folder, its private system bus); (exit status, stdout, stderr)."""
        d = self.desktop
        full = d.env()
        full['QT_QPA_PLATFORM'] = 'xcb'
        full.update(env or {})
        for name in drop:
            full.pop(name, None)
        # A command may start the program: the private bus only, as for start_program.
        self.assertEqual(full.get('DBUS_SYSTEM_BUS_ADDRESS'), d.logind.address)
        d.logind.check_env(full)
        result = subprocess.run([os.environ['ZAX_BIN'], *args], env=full, capture_output=True,
                                stdin=subprocess.DEVNULL, timeout=timeout, check=False, cwd=d.folder)
        return (result.returncode, result.stdout.decode('utf-8', errors='replace'),
                result.stderr.decode('utf-8', errors='replace'))

    def socket_path(self):
        return os.path.join(self.desktop.env()['XDG_RUNTIME_DIR'], 'zax-shutdown')

    def status_line(self):
        return self.desktop.accessible_at(MAIN_TITLE, pos.STATUS_LINE_RECT)['name']

    def show_window(self, win):
        d = self.desktop
        d.click_tray_icon()
        wait_until(lambda: d.is_viewable(win), 10, what='the window shown from the tray')

    def wait_icon_colour(self, name, colour, other):
        """Wait until the tray icon shows mostly `colour` and none of `other`."""
        def look():
            icon = self.grab(name, rect=self.desktop.tray_icon_rect())
            return icon.count(colour) >= 20 and icon.count(other) == 0
        wait_until(look, 10, interval=0.3, what=f'the tray icon to turn {colour.__name__[3:]}')

    def assert_no_core(self):
        self.assertEqual([f for f in os.listdir(self.desktop.folder) if f.startswith('core')], [])

    # -- no display -------------------------------------------------------------

    def test_help_and_version_exit_0_without_a_display(self):
        for args in (['--help'], ['-h']):
            status, out, err = self.zax(*args, drop=('DISPLAY', 'WAYLAND_DISPLAY'))
            self.assertEqual((status, err), (0, ''), args)
            for part in ('--shutdown WHEN', '--restart WHEN', '--hibernate WHEN', '--cancel', '--status',
                         'HH:MM', 'YYYY-MM-DD HH:MM', '+MINUTES', '退出状态 Exit status'):
                self.assertIn(part, out)
        for args in (['--version'], ['-v']):
            status, out, err = self.zax(*args, drop=('DISPLAY', 'WAYLAND_DISPLAY'))
            self.assertEqual((status, err), (0, ''), args)
            self.assertEqual(out, f'ZAX定时关机 (zax) {project_version()}\n')
        status, out, err = self.zax('--shutdown', 'soon', drop=('DISPLAY',))
        self.assertEqual((status, out), (2, ''))
        self.assertIn("'soon'", err.splitlines()[0])
        self.assertIn('--help', err.splitlines()[1])
        self.assert_no_core()

    def test_without_a_display_it_says_so_and_exits_1(self):
        """One line, the program's own, naming the display it could not open;
        none of Qt's lines about plugins before it."""
        cases = (('no display at all', {}, ('DISPLAY', 'WAYLAND_DISPLAY'), (), 'DISPLAY'),
                 ('a display nobody serves', {'DISPLAY': ':97'}, (), (), '（DISPLAY=:97）'),
                 ('a display given on the command line', {}, ('DISPLAY', 'WAYLAND_DISPLAY'), ('-display', ':99'),
                  '（-display :99）'))
        for name, env, drop, args, named in cases:
            with self.subTest(name):
                status, out, err = self.zax(*args, env=env, drop=drop)
                self.assertEqual((status, out), (1, ''), err)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertTrue(err.startswith('zax: '), err)
                self.assertIn(named, err)
                self.assertNotIn('Reinstalling', err)
        self.assert_no_core()
        self.assertEqual(self.desktop.all_logind_calls(), NO_CALLS)

    # -- commands for the running program -----------------------------------------

    def test_a_shutdown_command_arms_the_running_program_as_its_button_does(self):
        d = self.desktop
        clock = d.fake_clock('2026-12-20 10:00:05')
        program = self.start_program(clock=clock)
        win = d.find_window(MAIN_TITLE)
        clock.set('2026-12-20 10:00:05')
        armed = clock.now()
        status, out, err = self.zax('--shutdown', '+0:01')
        self.assertEqual((status, err), (0, ''))
        printed, target_line = out.splitlines()
        self.assertTrue(printed.startswith('延迟关机时间：0小时1分钟(设定时时间：10时0分'), printed)
        target = TARGET.match(target_line).group(1)
        # A minute from the arming second.
        self.assertAlmostEqual(clock.epoch(target) - armed, 60, delta=2, msg=target)

        with self.subTest('armed as by the button: hidden in the tray'):
            wait_until(lambda: not d.is_viewable(win), 10, what='the main window to hide')
            self.wait_icon_colour('armed', is_orange, is_blue)
            self.assertEqual(self.message_boxes(), [])
        self.show_window(win)
        self.assertEqual(self.status_line(), printed)
        minutes = d.accessible_at(MAIN_TITLE, pos.DELAY_MINUTES_RECT)
        self.assertEqual(minutes['text'], '1')
        self.assertNotIn('enabled', minutes['states'], 'locked while armed')

        with self.subTest('a second command reads it'):
            self.assertEqual(self.zax('--status'), (0, f'{printed}\n{target_line}\n', ''))

        with self.subTest('the PowerOff comes at the target, after the countdown'):
            self.assertEqual(d.all_logind_calls(), NO_CALLS)
            clock.set(epoch=clock.epoch(target) - 15)
            self.wait_countdown(program, 20)
            self.assertEqual(d.all_logind_calls(), NO_CALLS, 'a request came before the target')
            wait_until(d.logind_calls, 20, interval=0.02, what='the PowerOff request')
            self.assertGreaterEqual(clock.now(), clock.epoch(target))
            self.assertEqual(d.all_logind_calls(), {MANAGER_PATH: [('PowerOff', [True])], SESSION_PATH: []})

    def test_cancel_disarms_as_the_cancel_button_does(self):
        d = self.desktop
        clock = d.fake_clock('2026-12-20 10:00:05')
        self.start_program(clock=clock)
        win = d.find_window(MAIN_TITLE)
        status, out, _ = self.zax('--restart', '+5')
        self.assertEqual(status, 0)
        wait_until(lambda: not d.is_viewable(win), 10, what='the main window to hide')
        self.assertEqual(self.zax('--restart', '+9')[0], 2, 'armed already: refused')

        self.assertEqual(self.zax('--cancel'), (0, '定时关机(或定时休眠)已取消，请重新设定！\n', ''))
        self.assertEqual(self.zax('--status'), (0, NOTHING_ARMED + '\n', ''))
        self.wait_icon_colour('cancelled', is_blue, is_orange)
        clock.set(epoch=clock.now() + 6 * 60)
        self.assertTrue(holds_for(lambda: d.all_logind_calls() == NO_CALLS, 3), d.all_logind_calls())

    def test_refusals_exit_2_with_the_windows_message_and_arm_nothing(self):
        d = self.desktop
        self.start_program(clock=d.fake_clock('2026-12-20 10:00:05'))
        win = d.find_window(MAIN_TITLE)
        for args, message in ((['--shutdown', '25:00'], HOUR_MESSAGE),
                              (['--shutdown', '2027-00-05 08:00'], '月份最小是1月哦！'),
                              (['--hibernate', '2027-0-5', '08:00'], '月份最小是1月哦！')):
            with self.subTest(' '.join(args)):
                self.assertEqual(self.zax(*args), (2, '', message + '\n'))
                self.assertEqual(self.message_boxes(), [], 'the message goes to the terminal only')
                self.assertEqual(self.zax('--status'), (0, NOTHING_ARMED + '\n', ''))
                self.assertTrue(d.is_viewable(win))
        self.wait_icon_colour('idle', is_blue, is_orange)
        self.assertEqual(d.all_logind_calls(), NO_CALLS)

    def test_silent_clients_of_the_socket_delay_nothing(self):
        d = self.desktop
        self.start_program()
        win = d.find_window(MAIN_TITLE)
        d.tray_icon()
        left, top = d.geometry(win)[:2]
        x, y, w, h = pos.CLOCK_LINE_RECT
        clock_rect = (left + x, top + y, w, h)

        def timed_click(acts_on, done, what):
            """Seconds from the button event that acts ('mousedown' for the
            tray icon, 'mouseup' for a button) to its effect."""
            for event in ('mousedown', 'mouseup'):
                if event == acts_on:
                    start = time.monotonic()
                    d.xdotool(event, 1)
                    wait_until(done, 5, interval=0.005, what=what)
                    took = time.monotonic() - start
                else:
                    d.xdotool(event, 1)
            return took

        def over_the_tray_icon():
            icon = d.tray_icon()
            _, _, icon_width, icon_height = d.geometry(icon)
            d.hover(icon, icon_width // 2, icon_height // 2)

        with SilentClients(self.socket_path(), 50) as clients:
            wait_until(lambda: clients.most >= 1, 10, what='a silent client connected')

            with self.subTest('the clock line moves every second'):
                changes, last, previous = [], time.monotonic(), None
                while time.monotonic() - last < 5 and len(changes) < 5:
                    shown = d.grab(rect=clock_rect).data
                    if previous is not None and shown != previous:
                        changes.append(time.monotonic() - last)
                        last = time.monotonic()
                    previous = shown
                self.assertEqual(len(changes), 5, f'the clock line changed after {changes} s, then stood still')
                # The first interval starts at a moment of the second; the others from a change.
                self.assertLess(max(changes[1:]), 1.5, f'intervals between changes: {changes}')

            with self.subTest('clicks are handled at once'):
                took = []
                for _ in range(6):
                    d.hover(win, *pos.MINIMIZE_TO_TRAY)
                    took.append(timed_click('mouseup', lambda: not d.is_viewable(win), 'the window to hide'))
                    over_the_tray_icon()
                    took.append(timed_click('mousedown', lambda: d.is_viewable(win), 'the window to be shown'))
                self.assertLess(max(took), 0.2, f'seconds from each click to its effect: {took}')

            with self.subTest('a command is answered promptly'):
                start = time.monotonic()
                self.assertEqual(self.zax('--status'), (0, NOTHING_ARMED + '\n', ''))
                self.assertLess(time.monotonic() - start, 1.0)
            self.assertEqual(clients.most, 50, 'the program did not take every silent client')
        self.assertEqual(d.all_logind_calls(), NO_CALLS)

    # -- commands while the program rests, or while a box stands open -------------------

    def test_an_arming_while_resting_in_the_tray_acts_at_its_own_target(self):
        """Armed, cancelled and armed again from a terminal with the window in
        the tray all along (the program resting; the real clock): the new
        target counts, not the cancelled one's."""
        d = self.desktop
        program = self.start_program()
        win = d.find_window(MAIN_TITLE)
        self.assertEqual(self.zax('--shutdown', '+2')[0], 0)
        wait_until(lambda: not d.is_viewable(win), 10, what='the main window to hide')
        # Resting until the countdown is due, most of two minutes away.
        wait_until(lambda: program.rest_seconds() > 60, 10, interval=0.1, what='the program to rest')
        self.assertEqual(self.zax('--cancel')[0], 0)
        self.wait_icon_colour('cancelled', is_blue, is_orange)
        self.assertFalse(d.is_viewable(win), 'still in the tray')
        armed = time.monotonic()
        self.assertEqual(self.zax('--shutdown', '+0')[0], 0)
        # Due at once (no countdown for a zero delay); the cancelled target
        # was two minutes away.
        wait_until(d.logind_calls, 10, interval=0.02, what='the PowerOff request')
        self.assertLess(time.monotonic() - armed, 10)
        self.assertEqual(d.all_logind_calls(), {MANAGER_PATH: [('PowerOff', [True])], SESSION_PATH: []})

    def test_while_a_message_box_stands_open_a_command_is_refused(self):
        """The user cannot press a button while one of the window's boxes
        stands open, and a command cannot either: the box's handler still has
        its steps to take. Once it is dismissed, a command arms and acts."""
        d = self.desktop
        clock = d.fake_clock('2026-12-20 10:00:05')
        program = self.start_program(clock=clock)
        win = d.find_window(MAIN_TITLE)

        def refused_while_open(what):
            wait_until(lambda: self.message_texts() == [what], 10, what=f'the box {what!r}')
            for args in (['--shutdown', '+0:01'], ['--cancel']):
                self.assertEqual(self.zax(*args), (2, '', BOX_OPEN), args)
            self.assertEqual(self.zax('--status'), (0, NOTHING_ARMED + '\n', ''))
            self.assertEqual(self.message_texts(), [what], 'the box still stands')
            self.dismiss_message_box()
            self.assertEqual(self.zax('--status'), (0, NOTHING_ARMED + '\n', ''))
            self.assertTrue(d.is_viewable(win))

        with self.subTest('a field out of range'):
            self.choose_mode(win, pos.RADIO_ABSOLUTE, pos.ABSOLUTE_FIELD_RECTS)
            d.click(win, *pos.ABSOLUTE_MONTH)
            wait_until(lambda: 'focused' in d.accessible_at(MAIN_TITLE, pos.MONTH_RECT)['states'], 10,
                       what='the month field to take the focus')
            d.key('ctrl+a')
            d.type_text('13')
            refused_while_open('一年才有十二个月哦！')
            wait_until(lambda: d.accessible_at(MAIN_TITLE, pos.MONTH_RECT)['text'] == '12', 10,
                       what='the month refilled')

        with self.subTest('a moment already past'):
            self.set_absolute(win, '2026', '12', '20', '9', '30')
            d.click(win, *pos.ARM_SHUTDOWN)
            refused_while_open('您设定的（小时）已过，请重新设定！')
            wait_until(lambda: d.accessible_at(MAIN_TITLE, pos.HOUR_RECT)['text'] == '23', 10,
                       what='the hour refilled')

        with self.subTest('dismissed, a command arms and acts'):
            self.assertEqual(d.all_logind_calls(), NO_CALLS)
            self.assertEqual(self.zax('--shutdown', '+0')[0], 0)
            wait_until(d.logind_calls, 10, interval=0.02, what='the PowerOff request')
            self.assertTrue(program.running())
            self.assertEqual(d.all_logind_calls(), {MANAGER_PATH: [('PowerOff', [True])], SESSION_PATH: []})

    # -- none running ----------------------------------------------------------------

    def test_with_none_running_a_command_starts_one_armed_in_the_tray(self):
        d = self.desktop
        self.assertEqual(self.zax('--status'),
                         (0, 'zax 没有在运行，没有设定定时任务。zax is not running: nothing is armed.\n', ''))
        program = self.start_program(args=['--restart', '+5'], clock=d.fake_clock('2026-12-20 10:00:05'),
                                     wait_for=None)
        wait_until(lambda: '延迟重启时间：0小时5分钟' in program.log(), 20, what='the armed answer')
        self.wait_icon_colour('armed', is_orange, is_blue)
        self.assertEqual(d.find_windows(MAIN_TITLE), [], 'in the tray, not on the screen')
        self.assertTrue(program.running())
        status, out, _ = self.zax('--status')
        self.assertEqual(status, 0)
        self.assertTrue(out.startswith('延迟重启时间：0小时5分钟(设定时时间：10时0分'), out)
        self.assertEqual(d.all_logind_calls(), NO_CALLS)

    def test_with_none_running_a_refused_command_exits_2(self):
        d = self.desktop
        program = self.start_program(args=['--shutdown', '25:00'], clock=d.fake_clock('2026-12-20 10:00:05'),
                                     wait_for=None)
        self.assertEqual(program.wait(20), 2, program.log())
        self.assertIn(HOUR_MESSAGE, program.log())
        self.assertFalse(os.path.exists(self.socket_path()))
        self.assertEqual(d.all_logind_calls(), NO_CALLS)

    # -- signals ----------------------------------------------------------------------

    def test_sigterm_ends_it_as_its_own_exit_does(self):
        d = self.desktop
        program = self.start_program(clock=d.fake_clock('2026-12-20 10:00:05'))
        d.tray_icon()
        self.assertTrue(os.path.exists(self.socket_path()))
        os.kill(program.pid, signal.SIGTERM)
        self.assertEqual(program.wait(10), 0, program.log())
        self.assertFalse(os.path.exists(self.socket_path()))
        wait_until(lambda: d.tray_icons() == [], 5, what='the tray icon to go')
        self.assertEqual(d.all_logind_calls(), NO_CALLS)


if __name__ == '__main__':
    unittest.main()
