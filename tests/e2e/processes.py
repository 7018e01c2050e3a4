"""Processes of the test desktop: helpers and the program under test, each in a
process group of its own that the desktop ends and reaps; the program's
clock (FakeClock, libfaketime) and its machine time zone (MachineZone, a
mount namespace of its own). ProcessesMixin is the part of harness.Desktop
that starts and runs them."""

import ctypes
import glob
import os
import re
import shutil
import signal
import subprocess
import time
from datetime import datetime
from zoneinfo import ZoneInfo

from basics import MAIN_TITLE, HarnessError
from private_bus import PrivateBusError, die_with_parent


def output_root():
    return os.environ.get('ZAX_E2E_OUTPUT') or os.path.join(os.getcwd(), 'e2e-output')


def libfaketime_path():
    for pattern in ('/usr/lib/*/faketime/libfaketime.so.1', '/usr/lib/faketime/libfaketime.so.1'):
        found = sorted(glob.glob(pattern))
        if found:
            return found[0]
    raise HarnessError('libfaketime.so.1 not found (Debian package: libfaketime)')


def locale_key(name):
    return name.strip().lower().replace('utf-8', 'utf8')


def available_locales():
    """The installed locales, lower case, 'utf8' spelled without the dash."""
    try:
        out = subprocess.run(['locale', '-a'], capture_output=True, text=True, check=False).stdout
    except OSError:
        return set()
    return {locale_key(line) for line in out.splitlines() if line.strip()}


_PR_SET_CHILD_SUBREAPER = 36


def become_subreaper():
    # Helpers such as the accessibility bus fork daemons that outlive their
    # parent; orphaned, they become our children so that stop() can reap
    # them rather than leave zombies to init.
    try:
        ctypes.CDLL('libc.so.6', use_errno=True).prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    except OSError:
        pass


def reap_orphans(groups):
    """Kill and reap our children that belong to one of the process `groups`."""
    me = os.getpid()
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat', encoding='ascii', errors='replace') as f:
                fields = f.read().rsplit(')', 1)[1].split()
        except OSError:
            continue
        ppid, pgid = int(fields[1]), int(fields[2])
        if ppid != me or pgid not in groups:
            continue
        pid = int(entry)
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        try:
            os.waitpid(pid, 0)
        except ChildProcessError:
            pass


def kill_group(process, grace=3.0):
    """Ends a process started with start_new_session, and its whole group."""
    if process is None:
        return
    for sig in (signal.SIGTERM, signal.SIGKILL):
        if process.poll() is not None:
            break
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            break
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            continue
    # Whatever else is left in the group (helpers the process started).
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
    if process.poll() is None:
        process.wait()


def tell_clock_was_set():
    """Set the machine's wall clock to what it reads: a step of a few
    microseconds at most, but the kernel tells every timer that asked to
    know (timerfd with TFD_TIMER_CANCEL_ON_SET) that the clock was set, as
    after a real change. A program on a FakeClock learns of a jump so."""
    class Timespec(ctypes.Structure):
        _fields_ = [('tv_sec', ctypes.c_long), ('tv_nsec', ctypes.c_long)]
    libc = ctypes.CDLL(None, use_errno=True)
    now = Timespec()
    libc.clock_gettime(time.CLOCK_REALTIME, ctypes.byref(now))
    if libc.clock_settime(time.CLOCK_REALTIME, ctypes.byref(now)) != 0:
        raise HarnessError(f'cannot tell programs the clock was set: {os.strerror(ctypes.get_errno())} '
                           '(the end-to-end tests run as root)')


class FakeClock:
    """A wall clock for the program that a test sets while the program runs
    (libfaketime reads the offset from a file at every clock reading).
    Monotonic time stays real, so timers and timeouts are unaffected; the
    offset is exact, so the program's clock is `now()` to the microsecond.
    Setting it is a clock set for the program: it is told, as of a real one."""

    def __init__(self, path, tz):
        self.path = path
        self.tz = tz
        self.offset = 0.0

    def epoch(self, local):
        """The instant of a local 'YYYY-MM-DD hh:mm:ss' in this clock's zone
        (its first occurrence, where the hour repeats)."""
        return datetime.strptime(local, '%Y-%m-%d %H:%M:%S').replace(
            tzinfo=ZoneInfo(self.tz)).timestamp()

    def set(self, local=None, epoch=None):
        """Set the program's clock to a local moment (or an instant), now."""
        target = self.epoch(local) if local is not None else epoch
        self.offset = target - time.time()
        tmp = self.path + '.new'
        with open(tmp, 'w', encoding='ascii') as f:
            f.write(f'{self.offset:+.6f}\n')
        os.replace(tmp, self.path)
        tell_clock_was_set()

    def now(self):
        """The program's current instant."""
        return time.time() + self.offset

    def env(self):
        return {'LD_PRELOAD': libfaketime_path(), 'FAKETIME_TIMESTAMP_FILE': self.path,
                'FAKETIME_NO_CACHE': '1', 'FAKETIME_DONT_FAKE_MONOTONIC': '1',
                'DONT_FAKE_MONOTONIC': '1', 'FAKETIME_FORCE_MONOTONIC_FIX': '0', 'NO_FAKE_STAT': '1',
                'TZ': self.tz}


class MachineZone:
    """The machine's time zone as the program sees it: a zone file that
    start_program(machine_zone=…) puts over /etc/localtime for the program
    alone (a mount namespace of its own), with TZ unset, so the program reads
    the zone from there as it would on any machine. set() changes the zone
    while the program runs, as a change of the machine's zone does; the
    machine's own /etc/localtime is never touched."""

    ZONEINFO = '/usr/share/zoneinfo'

    def __init__(self, path, zone):
        self.path = path
        self.zone = None
        self._stamp = int(time.time()) - 3600
        self.set(zone)

    def set(self, zone):
        """Rewrite the file in place with the zone `zone` ('Asia/Tokyo')."""
        with open(os.path.join(self.ZONEINFO, zone), 'rb') as f:
            data = f.read()
        # In place: the file the program sees is this very inode. One write
        # over the old contents, then the rest cut off, so the file never
        # reads empty.
        mode = 'r+b' if os.path.exists(self.path) else 'wb'
        with open(self.path, mode) as f:
            f.write(data)
            f.truncate(len(data))
        # The C library reads the zone again only when the file's time
        # (whole seconds) changed: each version gets a second of its own.
        self._stamp += 1
        os.utime(self.path, (self._stamp, self._stamp))
        self.zone = zone

    def wrap(self, argv):
        """`argv`, run with this file as /etc/localtime."""
        if not os.path.exists('/etc/localtime'):
            raise HarnessError('no /etc/localtime to put a zone over')
        unshare = ['unshare', '--mount', '--propagation', 'private']
        if os.geteuid() != 0:
            # A user namespace of its own gives the right to mount there; the
            # user stays the same (the buses check who connects).
            unshare.insert(1, '--map-current-user')
        return unshare + ['--', '/bin/sh', '-c', 'mount --bind "$0" /etc/localtime && exec "$@"',
                          self.path, *argv]


class Program:
    """The program under test, in its own process group."""

    def __init__(self, popen, log_path, env):
        self.popen = popen
        self.log_path = log_path
        self.env = env

    @property
    def pid(self):
        return self.popen.pid

    def running(self):
        return self.popen.poll() is None

    def wait(self, timeout=10.0):
        """Wait for the exit; return the exit code (negative: killed by a signal)."""
        try:
            return self.popen.wait(timeout)
        except subprocess.TimeoutExpired as e:
            raise TimeoutError(f'the program did not exit within {timeout:g} s') from e

    @property
    def returncode(self):
        return self.popen.poll()

    def log(self):
        """Everything the program wrote to stdout and stderr so far."""
        with open(self.log_path, encoding='utf-8', errors='replace') as f:
            return f.read()

    def kill(self):
        kill_group(self.popen)

    def rest_seconds(self):
        """Seconds until the program's wall-clock rest timer fires (its
        timerfd's it_value, from /proc); 0 when it is not set: the program
        does not rest."""
        fds = f'/proc/{self.pid}/fd'
        longest = 0.0
        for fd in os.listdir(fds):
            try:
                if os.readlink(os.path.join(fds, fd)) != 'anon_inode:[timerfd]':
                    continue
                with open(f'/proc/{self.pid}/fdinfo/{fd}', encoding='ascii') as f:
                    info = f.read()
            except OSError:
                continue    # closed meanwhile
            found = re.search(r'it_value: \((\d+), (\d+)\)', info)
            if found:
                longest = max(longest, int(found.group(1)) + int(found.group(2)) / 1e9)
        return longest


class ProcessesMixin:
    """harness.Desktop's processes: its helpers, their logs, and the program."""

    def _keep_program_logs(self):
        # Kept beside the screenshots: after a failure they are all there is.
        if self.folder is None:
            return
        for path in sorted(glob.glob(os.path.join(self.folder, 'logs', 'program-*.log'))):
            try:
                shutil.copy(path, os.path.join(self.output_dir, os.path.basename(path)))
            except OSError:
                pass

    def _log(self, name):
        return os.path.join(self.folder, 'logs', name + '.log')

    def helper_log(self, name):
        """What a helper (xvfb, openbox, trayer, xfconfd, xfce4-panel, at-spi) printed."""
        with open(self._log(name), encoding='utf-8', errors='replace') as f:
            return f.read()

    def spawn_helper(self, name, argv, env=None):
        """Start a helper on this desktop, in its own process group; its
        output goes to helper_log(name) and stop() ends it."""
        return self._spawn(name, argv, env)

    def stop_helper(self, name):
        """End a helper and its process group."""
        kill_group(self._helpers.pop(name))

    def _spawn(self, name, argv, env=None):
        # pylint: disable=consider-using-with
        with open(self._log(name), 'ab') as log:
            process = subprocess.Popen(argv, env=env or self.env(), stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=subprocess.STDOUT,
                                       start_new_session=True, preexec_fn=die_with_parent)
        self._helpers[name] = process
        return process

    def machine_zone(self, zone='UTC'):
        """A MachineZone for start_program(machine_zone=…), set to `zone`."""
        return MachineZone(os.path.join(self.folder, f'localtime-{len(self._programs)}'), zone)

    def fake_clock(self, start, tz='UTC'):
        """A FakeClock for start_program(clock=…), set to the local `start`."""
        clock = FakeClock(os.path.join(self.folder, f'clock-{len(self._programs)}'), tz)
        clock.set(start)
        return clock

    # -- the program --------------------------------------------------------

    # The Qt platform the program is started with (QT_QPA_PLATFORM); None
    # leaves the choice to the program.
    qt_platform = 'xcb'

    def start_program(self, binary=None, args=(), faketime=None, faketime_rate=None,
                      fake_monotonic=None, tz=None, clock=None, extra_env=None, wait_for=MAIN_TITLE,
                      timeout=20.0, qt_platform='', machine_zone=None, wrap=None):
        """Start the program; by default wait until its main window is visible.

        qt_platform: QT_QPA_PLATFORM for it, None for none; by default the
            desktop's (qt_platform).

        faketime: a libfaketime start, e.g. '@2026-12-31 23:59:30'.
        faketime_rate: run that clock N times as fast (monotonic time too,
            unless fake_monotonic=False).
        clock: a FakeClock (fake_clock()) the test sets while the program runs.
        machine_zone: a MachineZone (machine_zone()): the machine's zone as the
            program sees it, which the test changes while the program runs
            (TZ is left unset).
        wrap: a function of the command line that returns the one to run
            (for example one that changes the program's mounts first).
        """
        binary = binary or os.environ.get('ZAX_BIN')
        if not binary or not os.access(binary, os.X_OK):
            raise HarnessError(f'no program to start (ZAX_BIN={binary!r})')
        env = self.env()
        if extra_env:
            env.update(extra_env)
        if qt_platform == '':
            qt_platform = self.qt_platform
        if qt_platform:
            env['QT_QPA_PLATFORM'] = qt_platform
        if self.accessibility:
            env['QT_LINUX_ACCESSIBILITY_ALWAYS_ON'] = '1'
        if tz:
            env['TZ'] = tz
        if clock is not None:
            env.update(clock.env())
        if faketime:
            spec = faketime
            if faketime_rate:
                spec += f' x{float(faketime_rate):g}'
            if fake_monotonic is None:
                fake_monotonic = bool(faketime_rate)
            env.update({'LD_PRELOAD': libfaketime_path(), 'FAKETIME': spec,
                        'FAKETIME_DONT_RESET': '1', 'NO_FAKE_STAT': '1'})
            if not fake_monotonic:
                env['FAKETIME_DONT_FAKE_MONOTONIC'] = '1'
                env['DONT_FAKE_MONOTONIC'] = '1'
                env['FAKETIME_FORCE_MONOTONIC_FIX'] = '0'
        argv = [binary, *args]
        if machine_zone is not None:
            env.pop('TZ', None)
            argv = machine_zone.wrap(argv)
        if wrap is not None:
            argv = wrap(argv)
        # The last word before anything can send a power request.
        if env.get('DBUS_SYSTEM_BUS_ADDRESS') != self.logind.address:
            raise PrivateBusError('refusing to start the program: DBUS_SYSTEM_BUS_ADDRESS is '
                                  f'{env.get("DBUS_SYSTEM_BUS_ADDRESS")!r}, not the private bus')
        self.logind.check_env(env)
        log_path = os.path.join(self.folder, 'logs', f'program-{len(self._programs)}.log')
        # pylint: disable=consider-using-with
        with open(log_path, 'ab') as log:
            popen = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                     stdout=log, stderr=subprocess.STDOUT,
                                     start_new_session=True, preexec_fn=die_with_parent)
        program = Program(popen, log_path, env)
        self._programs.append(program)
        if wait_for:
            try:
                self.find_window(wait_for, timeout=timeout, program=program)
            except TimeoutError as e:
                raise HarnessError(f'{e}; program log:\n{program.log()}') from e
        return program

    # -- commands on the desktop ----------------------------------------------

    def run(self, argv, check=True, timeout=20):
        """Run a command on this desktop; its output as text."""
        return self._run(argv, check, timeout)

    def _run(self, argv, check=True, timeout=20):
        result = subprocess.run(argv, env=self.env(), capture_output=True, check=False,
                                timeout=timeout)
        out = result.stdout.decode('utf-8', errors='replace')
        if check and result.returncode != 0:
            raise HarnessError(f'{" ".join(argv)} failed ({result.returncode}): '
                               + result.stderr.decode('utf-8', errors='replace'))
        return out

    def _run_bytes(self, argv, timeout=20):
        result = subprocess.run(argv, env=self.env(), capture_output=True, check=False, timeout=timeout)
        if result.returncode != 0:
            raise HarnessError(f'{" ".join(argv)} failed ({result.returncode}): '
                               + result.stderr.decode('utf-8', errors='replace'))
        return result.stdout
