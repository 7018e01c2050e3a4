"""A throw-away desktop for end-to-end tests of the real program.

Each Desktop owns, in temporary folders it removes again:
  * a private system bus with a fake logind (private_bus.py): power requests
    of the program land there and nowhere else;
  * a private session bus, with the accessibility bus launcher on it, so the
    program's widgets can be read back over AT-SPI;
  * Xvfb (a free display, found with -displayfd), optionally divided into
    several screens (monitors=[Monitor...], RandR monitors, which Qt and
    openbox take for screens), openbox as the window manager and a tray host (tray_hosts.py): tray='trayer' (the default), an
    XEmbed tray, or tray='xfce4-panel', a StatusNotifier host with its
    xfconfd; tray=None for none;
  * the program, started with start_program() (binary from $ZAX_BIN),
    optionally under libfaketime.

Screenshots go to $ZAX_E2E_OUTPUT (CTest: <build>/e2e-output), else
./e2e-output, and are kept.

Run with Debian's /usr/bin/python3 (python3-dbus, python3-dbusmock,
python3-pyatspi); the packages are listed in scripts/test-packages.txt.

Clocks under faketime: start_program(faketime='@2026-05-07 10:00:00') starts
the wall clock there and lets it run at real speed; CLOCK_MONOTONIC is left
alone (FAKETIME_DONT_FAKE_MONOTONIC=1), so Qt timers, D-Bus timeouts and the
X connection keep real time. faketime_rate=N also makes the wall clock N times
faster; monotonic time and sleeping then run N times faster too
(fake_monotonic=True), so that a 1 s QTimer fires every 1/N s of real time and
stays in step with the wall clock. Two settings keep the faked program's
world otherwise real: FAKETIME_FORCE_MONOTONIC_FIX=0 where monotonic time is
left alone (libfaketime would otherwise compare the deadlines of timed waits
on the monotonic clock, which Qt and libdbus use, with a faked time, and every
such wait would return at once), and NO_FAKE_STAT=1 (file times stay real, or
fontconfig finds its caches out of date and reads every font again at start).

The machine's time zone: machine_zone('UTC') gives a zone file that
start_program(machine_zone=…) shows the program as its /etc/localtime (in a
mount namespace of its own; the machine's file is never touched), and whose
set('Asia/Tokyo') changes the zone while the program runs.
"""

import ctypes
import glob
import json
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib
from datetime import datetime
from typing import NamedTuple
from zoneinfo import ZoneInfo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

# pylint: disable=wrong-import-position
from private_bus import (DBusDaemon, PrivateBusError, PrivateSystemBus,  # noqa: E402
                         MANAGER_PATH, SESSION_PATH, die_with_parent)
import tray_hosts  # noqa: E402

__all__ = ['Desktop', 'DesktopTestCase', 'Program', 'Picture', 'HarnessError', 'PrivateBusError',
           'wait_until', 'holds_for', 'walk', 'FakeClock', 'MachineZone', 'Monitor', 'MAIN_TITLE',
           'MANAGER_PATH',
           'SESSION_PATH']

HERE = os.path.dirname(os.path.abspath(__file__))
MAIN_TITLE = 'ZAX定时关机'
PYTHON = '/usr/bin/python3' if os.path.exists('/usr/bin/python3') else sys.executable


class HarnessError(RuntimeError):
    pass


def wait_until(predicate, timeout=10.0, interval=0.1, what='condition'):
    """Poll `predicate` until it returns something truthy; return that."""
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            raise TimeoutError(f'timed out after {timeout:g} s waiting for {what}')
        time.sleep(interval)


def holds_for(predicate, duration, interval=0.1):
    """Whether `predicate` stays truthy for `duration` seconds (checked every
    `interval`, and once more at the end)."""
    deadline = time.monotonic() + duration
    while True:
        if not predicate():
            return False
        if time.monotonic() >= deadline:
            return True
        time.sleep(min(interval, max(0.0, deadline - time.monotonic())))


class Picture:
    """An RGB picture of the screen or of part of it (Desktop.grab)."""

    def __init__(self, width, height, data, path=None):
        if len(data) != width * height * 3:
            raise HarnessError(f'{len(data)} bytes are no {width}x{height} RGB picture')
        self.width = width
        self.height = height
        self.data = bytes(data)
        self.path = path

    @classmethod
    def from_ppm(cls, raw):
        # P6: magic, width, height, maximum, each followed by white space
        # (comments allowed in between), then the pixels.
        tokens, pos = [], 0
        while len(tokens) < 4:
            while raw[pos:pos + 1].isspace():
                pos += 1
            if raw[pos:pos + 1] == b'#':
                pos = raw.index(b'\n', pos) + 1
                continue
            end = pos
            while not raw[end:end + 1].isspace():
                end += 1
            tokens.append(raw[pos:end])
            pos = end
        if tokens[0] != b'P6' or int(tokens[3]) != 255:
            raise HarnessError(f'not an 8-bit PPM picture: {tokens!r}')
        width, height = int(tokens[1]), int(tokens[2])
        return cls(width, height, raw[pos + 1:pos + 1 + width * height * 3])

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def crop(self, rect):
        """The part (left, top, width, height) of this picture."""
        left, top, width, height = rect
        if left < 0 or top < 0 or left + width > self.width or top + height > self.height:
            raise HarnessError(f'{rect} lies outside a {self.width}x{self.height} picture')
        rows = [self.data[((top + y) * self.width + left) * 3:((top + y) * self.width + left + width) * 3]
                for y in range(height)]
        return Picture(width, height, b''.join(rows))

    def pixels(self):
        data = self.data
        return (tuple(data[i:i + 3]) for i in range(0, len(data), 3))

    def count(self, predicate):
        """How many pixels (r, g, b) satisfy `predicate`."""
        return sum(1 for p in self.pixels() if predicate(p))

    def differing(self, other):
        """How many pixels differ from those of `other`, a picture of the same size."""
        if (self.width, self.height) != (other.width, other.height):
            raise HarnessError('pictures of different sizes')
        a, b = self.data, other.data
        return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])

    def save_png(self, path):
        stride = self.width * 3
        raw = b''.join(b'\x00' + self.data[y * stride:(y + 1) * stride] for y in range(self.height))

        def chunk(tag, body):
            return (struct.pack('>I', len(body)) + tag + body
                    + struct.pack('>I', zlib.crc32(tag + body) & 0xffffffff))
        with open(path, 'wb') as f:
            f.write(b'\x89PNG\r\n\x1a\n'
                    + chunk(b'IHDR', struct.pack('>IIBBBBB', self.width, self.height, 8, 2, 0, 0, 0))
                    + chunk(b'IDAT', zlib.compress(raw, 6)) + chunk(b'IEND', b''))
        self.path = path
        return path


def output_root():
    return os.environ.get('ZAX_E2E_OUTPUT') or os.path.join(os.getcwd(), 'e2e-output')


def libfaketime_path():
    for pattern in ('/usr/lib/*/faketime/libfaketime.so.1', '/usr/lib/faketime/libfaketime.so.1'):
        found = sorted(glob.glob(pattern))
        if found:
            return found[0]
    raise HarnessError('libfaketime.so.1 not found (Debian package: libfaketime)')


def _locale_key(name):
    return name.strip().lower().replace('utf-8', 'utf8')


def available_locales():
    """The installed locales, lower case, 'utf8' spelled without the dash."""
    try:
        out = subprocess.run(['locale', '-a'], capture_output=True, text=True, check=False).stdout
    except OSError:
        return set()
    return {_locale_key(line) for line in out.splitlines() if line.strip()}


_PR_SET_CHILD_SUBREAPER = 36


def _become_subreaper():
    # Helpers such as the accessibility bus fork daemons that outlive their
    # parent; orphaned, they become our children so that stop() can reap
    # them rather than leave zombies to init.
    try:
        ctypes.CDLL('libc.so.6', use_errno=True).prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    except OSError:
        pass


def _reap_orphans(groups):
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


def _kill_group(process, grace=3.0):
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


class Monitor(NamedTuple):
    """One screen of a desktop divided into several (Desktop(monitors=...)):
    a RandR monitor, which Qt and openbox take for a screen of its own. The
    primary one carries the display's output; the others none."""
    name: str
    x: int
    y: int
    width: int
    height: int
    primary: bool = False

    @property
    def rect(self):
        return (self.x, self.y, self.width, self.height)


def lies_within(rect, area):
    """Whether the rectangle (x, y, width, height) lies whole within `area`."""
    x, y, w, h = rect
    ax, ay, aw, ah = area
    return ax <= x and ay <= y and x + w <= ax + aw and y + h <= ay + ah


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
        _kill_group(self.popen)


class Desktop:
    """See the module documentation. Use as a context manager or start()/stop()."""

    def __init__(self, name='desktop', tray=tray_hosts.TRAYER, accessibility=True, lang='C.UTF-8',
                 screen='1024x768x24', output_dir=None, monitors=None):
        self.name = re.sub(r'[^A-Za-z0-9_.-]+', '_', name)
        # True and False still mean trayer and none.
        if tray is True:
            tray = tray_hosts.TRAYER
        self.tray = tray or None
        if self.tray is not None and self.tray not in tray_hosts.KINDS:
            raise HarnessError(f'unknown tray host {tray!r} (known: {", ".join(tray_hosts.KINDS)})')
        # What drives the tray host: tray_hosts.XEmbedHost or StatusNotifierHost.
        self.tray_driver = None
        self.accessibility = accessibility
        if _locale_key(lang) not in available_locales():
            # Debian generates no zh_CN locale by default; the program must not
            # depend on one, so a missing locale is not a reason to fail.
            sys.stderr.write(f'harness: locale {lang} is not installed, using C.UTF-8\n')
            lang = 'C.UTF-8'
        self.lang = lang
        self.screen = screen
        # None: the whole screen is one; otherwise Monitor()s dividing it.
        self.monitors = tuple(monitors) if monitors else None
        self.output_dir = output_dir or os.path.join(output_root(), self.name)
        self.folder = None
        self.display = None
        self.logind = None          # PrivateSystemBus
        self.session_bus = None     # DBusDaemon
        self._helpers = {}          # name → Popen
        self._programs = []

    # -- life cycle ---------------------------------------------------------

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        _become_subreaper()
        self.folder = tempfile.mkdtemp(prefix='zax-e2e-')
        try:
            for sub in ('runtime', 'config', 'data', 'cache', 'home', 'logs'):
                os.makedirs(os.path.join(self.folder, sub), mode=0o700)
            os.makedirs(self.output_dir, exist_ok=True)
            self.logind = PrivateSystemBus().start()
            self.session_bus = DBusDaemon('session', self.folder).start()
            self._start_display()
            if self.accessibility:
                self._spawn('at-spi', ['/usr/libexec/at-spi-bus-launcher', '--launch-immediately'])
                wait_until(lambda: self._session_has('org.a11y.Bus'), 10,
                           what='the accessibility bus')
            self._start_window_manager()
            if self.tray:
                self.start_tray_host()
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self):
        groups = {p.popen.pid for p in self._programs} | {p.pid for p in self._helpers.values()}
        for program in self._programs:
            program.kill()
        self._programs = []
        if self.tray_driver is not None:
            self.tray_driver.stop()
            self.tray_driver = None
        for name in reversed(list(self._helpers)):
            _kill_group(self._helpers.pop(name))
        _reap_orphans(groups)
        self._keep_program_logs()
        if self.session_bus is not None:
            self.session_bus.stop()
            self.session_bus = None
        if self.logind is not None:
            self.logind.stop()
            self.logind = None
        if self.folder is not None:
            shutil.rmtree(self.folder, ignore_errors=True)
            self.folder = None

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

    def env(self):
        """The environment every process on this desktop gets."""
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(('DBUS_', 'XDG_', 'LC_', 'QT_', 'LD_PRELOAD', 'FAKETIME',
                                    'WAYLAND_', 'AT_SPI'))
               and k not in ('DISPLAY', 'XAUTHORITY', 'DESKTOP_SESSION', 'DONT_FAKE_MONOTONIC')}
        env.update({
            'HOME': os.path.join(self.folder, 'home'),
            'XDG_RUNTIME_DIR': os.path.join(self.folder, 'runtime'),
            'XDG_CONFIG_HOME': os.path.join(self.folder, 'config'),
            'XDG_DATA_HOME': os.path.join(self.folder, 'data'),
            'XDG_CACHE_HOME': os.path.join(self.folder, 'cache'),
            'DBUS_SESSION_BUS_ADDRESS': self.session_bus.address,
            'LANG': self.lang,
            'LC_ALL': self.lang,
            'NO_AT_BRIDGE': '1',
        })
        if self.display is not None:
            env['DISPLAY'] = self.display
        # Even the helpers talk to the private system bus only.
        env = self.logind.child_env(env)
        return env

    def spawn_helper(self, name, argv, env=None):
        """Start a helper on this desktop, in its own process group; its
        output goes to helper_log(name) and stop() ends it."""
        return self._spawn(name, argv, env)

    def stop_helper(self, name):
        """End a helper and its process group."""
        _kill_group(self._helpers.pop(name))

    def _spawn(self, name, argv, env=None):
        # pylint: disable=consider-using-with
        with open(self._log(name), 'ab') as log:
            process = subprocess.Popen(argv, env=env or self.env(), stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=subprocess.STDOUT,
                                       start_new_session=True, preexec_fn=die_with_parent)
        self._helpers[name] = process
        return process

    # The display and its window manager; another kind of desktop
    # (weston_desktop.py) brings its own.
    def _start_display(self):
        self._start_xvfb()
        if self.monitors:
            for monitor in self.monitors:
                self.plug_monitor(monitor)

    def _start_window_manager(self):
        self._spawn('openbox', ['openbox', '--sm-disable'])
        wait_until(self._wm_running, 10, what='openbox')

    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        try:
            # pylint: disable=consider-using-with
            with open(self._log('xvfb'), 'ab') as log:
                process = subprocess.Popen(
                    ['Xvfb', '-displayfd', str(write_fd), '-screen', '0', self.screen,
                     '-nolisten', 'tcp', '-noreset'],
                    stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                    pass_fds=(write_fd,), start_new_session=True, preexec_fn=die_with_parent)
            self._helpers['xvfb'] = process
            os.close(write_fd)
            write_fd = None
            number = b''
            deadline = time.monotonic() + 20
            while not number.endswith(b'\n'):
                if time.monotonic() > deadline or process.poll() is not None:
                    raise HarnessError('Xvfb did not start: ' + self.helper_log('xvfb'))
                if not select.select([read_fd], [], [], 0.2)[0]:
                    continue
                chunk = os.read(read_fd, 16)
                if not chunk:
                    raise HarnessError('Xvfb did not start: ' + self.helper_log('xvfb'))
                number += chunk
            self.display = ':' + number.decode().strip()
        finally:
            os.close(read_fd)
            if write_fd is not None:
                os.close(write_fd)

    # -- screens: RandR monitors --------------------------------------------------

    def _output(self):
        """The name of the display's one output (Xvfb's 'screen')."""
        m = re.search(r'^(\S+) connected', self._run(['xrandr', '--query']), re.M)
        if not m:
            raise HarnessError('xrandr shows no connected output')
        return m.group(1)

    def plug_monitor(self, monitor):
        """Add a screen (a Monitor); the primary one takes the display's output."""
        millimetres = [round(v * 25.4 / 96) for v in (monitor.width, monitor.height)]
        geometry = (f'{monitor.width}/{millimetres[0]}x{monitor.height}/{millimetres[1]}'
                    f'+{monitor.x}+{monitor.y}')
        output = self._output() if monitor.primary else 'none'
        self._run(['xrandr', '--setmonitor', monitor.name, geometry, output])
        if monitor.primary:
            self._run(['xrandr', '--output', output, '--primary'])
        wait_until(lambda: monitor.rect in self.monitor_rects(), 5, what=f'monitor {monitor.name}')

    def unplug_monitor(self, name):
        """Remove the screen `name`, as when a monitor is unplugged."""
        self._run(['xrandr', '--delmonitor', name])
        wait_until(lambda: name not in self._monitor_list(), 5, what=f'monitor {name} to go')

    def _monitor_list(self):
        # ' 0: +*RIGHT 1920/508x1200/318+1280+0  screen'
        found = {}
        for m in re.finditer(r'^\s*\d+: [+*]*(\S+) (\d+)/\d+x(\d+)/\d+\+(-?\d+)\+(-?\d+)',
                             self._run(['xrandr', '--listmonitors']), re.M):
            found[m.group(1)] = (int(m.group(4)), int(m.group(5)), int(m.group(2)), int(m.group(3)))
        return found

    def monitor_rects(self):
        """(x, y, width, height) of each screen, as the display has them now."""
        return list(self._monitor_list().values())

    def screen_of(self, rect):
        """The screen (x, y, width, height) on which `rect` lies whole, None if
        it lies whole on none."""
        return next((area for area in self.monitor_rects() if lies_within(rect, area)), None)

    def start_tray_host(self):
        self.tray_driver = tray_hosts.make_host(self.tray, self)
        self.tray_driver.start()

    def stop_tray_host(self):
        """The tray host exits (a panel crashes or restarts)."""
        self.tray_driver.quit()
        self.tray_driver.stop()
        self.tray_driver = None

    def machine_zone(self, zone='UTC'):
        """A MachineZone for start_program(machine_zone=…), set to `zone`."""
        return MachineZone(os.path.join(self.folder, f'localtime-{len(self._programs)}'), zone)

    def fake_clock(self, start, tz='UTC'):
        """A FakeClock for start_program(clock=…), set to the local `start`."""
        clock = FakeClock(os.path.join(self.folder, f'clock-{len(self._programs)}'), tz)
        clock.set(start)
        return clock

    def _session_has(self, name):
        out = subprocess.run(
            ['dbus-send', '--session', '--print-reply', '--dest=org.freedesktop.DBus',
             '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', f'string:{name}'],
            env=self.env(), capture_output=True, text=True, check=False).stdout
        return 'boolean true' in out

    def _wm_running(self):
        out = self._run(['xprop', '-root', '_NET_SUPPORTING_WM_CHECK'], check=False)
        return 'window id #' in out

    # -- the program --------------------------------------------------------

    # The Qt platform the program is started with (QT_QPA_PLATFORM); None
    # leaves the choice to the program.
    qt_platform = 'xcb'

    def start_program(self, binary=None, args=(), faketime=None, faketime_rate=None,
                      fake_monotonic=None, tz=None, clock=None, extra_env=None, wait_for=MAIN_TITLE,
                      timeout=20.0, qt_platform='', machine_zone=None):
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

    # -- X helpers ----------------------------------------------------------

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

    def xdotool(self, *args, check=True):
        return self._run(['xdotool', *[str(a) for a in args]], check=check)

    def find_windows(self, title=None, wm_class=None, visible=True):
        """Window ids (ints) whose title (or WM_CLASS) matches exactly."""
        args = ['search']
        if visible:
            args.append('--onlyvisible')
        if title is not None:
            args += ['--name', '^' + re.escape(title) + '$']
        elif wm_class is not None:
            args += ['--class', '^' + re.escape(wm_class) + '$']
        else:
            args += ['--name', '.*']
        out = self.xdotool(*args, check=False)
        return [int(line) for line in out.split() if line.strip().isdigit()]

    def find_window(self, title, timeout=10.0, program=None):
        """The id of the visible window titled `title`, waiting for it."""
        def look():
            if program is not None and not program.running():
                raise HarnessError(f'the program exited ({program.returncode}) before showing '
                                   f'{title!r}:\n{program.log()}')
            found = self.find_windows(title)
            return found[0] if found else None
        return wait_until(look, timeout, what=f'window {title!r}')

    def wait_window_gone(self, title, timeout=10.0):
        wait_until(lambda: not self.find_windows(title), timeout,
                   what=f'window {title!r} to go away')

    def window_info(self, win):
        """xwininfo's facts: x, y (on the screen), width, height, map_state,
        override_redirect, top_level (a child of the root window)."""
        # xwininfo also asks about the window manager's frame, which goes away
        # while a window is being hidden: asked again then, the answer is
        # about the window as it is now.
        for attempt in range(5):
            try:
                out = self._run(['xwininfo', '-stats', '-children', '-id', str(win)])
                break
            except HarnessError as e:
                if attempt == 4 or "Can't get frame geometry" not in str(e):
                    raise
                time.sleep(0.05)

        def field(label):
            m = re.search(r'^\s*' + re.escape(label) + r':\s*(.+)$', out, re.M)
            return m.group(1).strip() if m else None
        return {
            'x': int(field('Absolute upper-left X')),
            'y': int(field('Absolute upper-left Y')),
            'width': int(field('Width')),
            'height': int(field('Height')),
            'map_state': field('Map State'),
            'override_redirect': field('Override Redirect State') == 'yes',
            'top_level': '(the root window)' in (field('Parent window id') or ''),
        }

    def geometry(self, win):
        """(x, y, width, height) of the client area on the screen."""
        info = self.window_info(win)
        return info['x'], info['y'], info['width'], info['height']

    def outer_geometry(self, win):
        """(x, y, width, height) of the window with the window manager's frame."""
        x, y, w, h = self.geometry(win)
        left, right, top, bottom = self.frame_extents(win) or (0, 0, 0, 0)
        return x - left, y - top, w + left + right, h + top + bottom

    def is_viewable(self, win):
        return self.window_info(win)['map_state'] == 'IsViewable'

    def prop(self, win, name):
        """xprop's text for one property, or None when it is not set."""
        out = self._run(['xprop', '-id', str(win), name], check=False)
        if 'not found' in out or 'no such atom' in out or '=' not in out:
            return None
        return out.split('=', 1)[1].strip()

    def frame_extents(self, win):
        """(left, right, top, bottom) of the WM's frame, None if it set none."""
        value = self.prop(win, '_NET_FRAME_EXTENTS')
        if value is None:
            return None
        return tuple(int(v) for v in value.split(','))

    def has_frame(self, win):
        """Whether the window manager decorates the window."""
        extents = self.frame_extents(win)
        return extents is not None and any(extents)

    def motif_hints(self, win):
        value = self.prop(win, '_MOTIF_WM_HINTS')
        return None if value is None else tuple(int(v, 0) for v in value.split(','))

    def wm_class(self, win):
        value = self.prop(win, 'WM_CLASS')
        return None if value is None else tuple(re.findall(r'"([^"]*)"', value))

    def wm_state(self, win):
        """ICCCM WM_STATE: 'Normal', 'Iconic', 'Withdrawn', or None when unset."""
        out = self._run(['xprop', '-id', str(win), 'WM_STATE'], check=False)
        m = re.search(r'window state:\s*(\w+)', out)
        return m.group(1) if m else None

    def net_wm_state(self, win):
        """The atoms of _NET_WM_STATE, e.g. {'_NET_WM_STATE_HIDDEN'}."""
        value = self.prop(win, '_NET_WM_STATE')
        return {v.strip() for v in value.split(',') if v.strip()} if value else set()

    def client_list(self):
        """The window manager's list of managed windows (what task bars show)."""
        out = self._run(['xprop', '-root', '_NET_CLIENT_LIST'], check=False)
        return [int(v, 16) for v in re.findall(r'0x[0-9a-fA-F]+', out)]

    def window_types(self, win):
        """The atoms of _NET_WM_WINDOW_TYPE."""
        value = self.prop(win, '_NET_WM_WINDOW_TYPE')
        return [v.strip() for v in value.split(',') if v.strip()] if value else []

    def program_windows(self, instance=None, visible=True):
        """Client windows whose WM_CLASS instance is `instance` (default: the
        program's, from $ZAX_BIN), also those without a title."""
        instance = instance or os.path.basename(os.environ.get('ZAX_BIN', 'zax'))
        args = ['search']
        if visible:
            args.append('--onlyvisible')
        out = self.xdotool(*args, '--classname', '^' + re.escape(instance) + '$', check=False)
        return [int(line) for line in out.split() if line.strip().isdigit()]

    def click(self, win, x, y, button=1, repeat=1):
        """Click at (x, y) relative to the window's client area."""
        self.xdotool('mousemove', '--window', win, '--sync', x, y)
        self.xdotool('click', '--repeat', repeat, button)

    def hover(self, win, x, y):
        self.xdotool('mousemove', '--window', win, '--sync', x, y)

    def park_pointer(self):
        """Move the pointer to the bottom left corner, away from every window."""
        height = int(self.screen.split('x')[1])
        self.xdotool('mousemove', '--sync', 0, height - 1)

    def pointer(self):
        """(x, y) of the pointer on the screen."""
        out = self.xdotool('getmouselocation', '--shell')
        return tuple(int(re.search(rf'^{axis}=(-?\d+)', out, re.M).group(1)) for axis in ('X', 'Y'))

    def type_text(self, text, delay_ms=30):
        """Type into whatever has the keyboard focus."""
        self.xdotool('type', '--delay', delay_ms, '--', text)

    def key(self, *keys):
        """Press keys such as 'ctrl+a', 'Return', 'BackSpace'."""
        self.xdotool('key', '--', *keys)

    # -- the tray -----------------------------------------------------------

    @property
    def tray_reports_right_click(self):
        """Whether a right click on the icon reaches the program (an XEmbed
        tray) or only opens the host's own menu (a StatusNotifier host)."""
        return self.tray_driver is not None and self.tray_driver.reports_right_click

    def tray_host(self):
        """The tray host's window: trayer's panel, or xfce4-panel's."""
        return self.tray_driver.window() if self.tray_driver is not None else None

    def tray_icons(self):
        """[(id, program name)] of the icons in the tray host: embedded windows
        and their WM_CLASS instance under trayer, registered StatusNotifier
        items ('bus name/object path') and their owner's executable under
        xfce4-panel."""
        return self.tray_driver.icons() if self.tray_driver is not None else []

    def tray_icon(self, wm_class=None, timeout=10.0):
        """The id (see tray_icons) of the program's icon (that of `wm_class`,
        default: the program's), waiting for it."""
        wm_class = wm_class or os.path.basename(os.environ.get('ZAX_BIN', 'zax'))
        return wait_until(lambda: next((w for w, c in self.tray_icons() if c == wm_class), None),
                          timeout, what=f'tray icon of {wm_class!r}')

    def tray_icon_rect(self, wm_class=None, timeout=5.0):
        """(x, y, width, height) on the screen of the icon as the host draws it."""
        return self.tray_driver.icon_rect(self.tray_icon(wm_class), timeout)

    def click_tray_icon(self, button=1, wm_class=None):
        icon = self.tray_icon(wm_class)
        self.tray_driver.click(icon, button)
        return icon

    def tray_tooltip(self, wm_class=None, timeout=5.0):
        """The icon's tooltip: the one the program shows on hovering under
        trayer (read over AT-SPI), the item's ToolTip under xfce4-panel."""
        return self.tray_driver.tooltip(self.tray_icon(wm_class), timeout)

    # -- popups and other windows ------------------------------------------

    def popup_windows(self, wm_class=None):
        """Visible override-redirect windows (menus, tooltips), newest last."""
        args = ['search', '--onlyvisible']
        args += ['--class', '^' + re.escape(wm_class) + '$'] if wm_class else ['--name', '.*']
        found = [int(v) for v in self.xdotool(*args, check=False).split()]
        popups = []
        for win in found:
            try:
                info = self.window_info(win)
            except HarnessError:
                continue
            # Embedded tray icons are override-redirect too, but not top-level;
            # GTK keeps a small one mapped off the screen.
            on_screen = info['x'] + info['width'] > 0 and info['y'] + info['height'] > 0
            if info['override_redirect'] and info['top_level'] and on_screen \
                    and info['map_state'] == 'IsViewable' and info['width'] > 1 and info['height'] > 1:
                popups.append(win)
        return popups

    def menu_popups(self, wm_class=None):
        """The visible popups that are not tooltips (menus)."""
        return [w for w in self.popup_windows(wm_class)
                if '_NET_WM_WINDOW_TYPE_TOOLTIP' not in self.window_types(w)]

    # Qt leaves popups (menus) out of its accessibility tree, so a menu's
    # items are seen on a screenshot of the popup, not read as text.
    def wait_popup(self, wm_class=None, timeout=5.0, exclude=()):
        return wait_until(lambda: next((w for w in self.popup_windows(wm_class)
                                        if w not in exclude), None),
                          timeout, what='a popup window')

    # -- screenshots --------------------------------------------------------

    def screenshot(self, name, win=None):
        """Save the screen (or one window's area) as <output>/<name>.png."""
        path = os.path.join(self.output_dir, name if name.endswith('.png') else name + '.png')
        argv = ['import', '-display', self.display, '-window', 'root']
        if win is not None:
            x, y, w, h = self.geometry(win)
            argv += ['-crop', f'{w}x{h}+{x}+{y}', '+repage']
        self._run(argv + [path])
        return path

    def grab(self, name=None, win=None, rect=None):
        """A Picture of the screen (or of one window's client area, or of the
        screen's `rect` (x, y, width, height)); with `name`, also kept as
        <output>/<name>.png. One capture serves both, so what a test measures
        is what the kept file shows."""
        argv = ['import', '-display', self.display, '-window', 'root']
        if win is not None:
            rect = self.geometry(win)
        if rect is not None:
            x, y, w, h = rect
            argv += ['-crop', f'{w}x{h}+{x}+{y}', '+repage']
        argv += ['-depth', '8', 'ppm:-']
        picture = Picture.from_ppm(self._run_bytes(argv))
        if name:
            picture.save_png(os.path.join(self.output_dir,
                                          name if name.endswith('.png') else name + '.png'))
        return picture

    # -- reading texts: accessibility ----------------------------------------

    def accessible_tree(self, window=None, app=None):
        """The AT-SPI tree (see atspi_query.py) of the applications on this
        desktop; with `window`, only the top-level objects of that window:
        those whose accessible name is `window`, or that cover the X window
        titled `window` (a program may name a window differently for
        accessibility than in its title bar)."""
        if not self.accessibility:
            raise HarnessError('this desktop runs without accessibility')
        argv = [PYTHON, os.path.join(HERE, 'atspi_query.py')]
        if app:
            argv += ['--app', app]
        apps = json.loads(self._run(argv) or '[]')
        if window is None:
            return apps
        found = self.find_windows(window)
        geometry = list(self.geometry(found[0])) if found else None
        for entry in apps:
            entry['children'] = [top for top in entry['children']
                                 if top['name'] == window
                                 or (geometry is not None and top['extents'] == geometry)]
        return [entry for entry in apps if entry['children']]

    def accessible(self, window_title, name_or_index, timeout=5.0):
        """The accessible node of a widget: by accessible name (searched in the
        whole window) or by index among the window's children."""
        def look():
            for app in self.accessible_tree(window=window_title):
                for top in app['children']:
                    if isinstance(name_or_index, int):
                        kids = top['children']
                        if 0 <= name_or_index < len(kids):
                            return kids[name_or_index]
                        continue
                    found = _find_node(top, lambda n: n['name'] == name_or_index)
                    if found:
                        return found
            return None
        return wait_until(look, timeout, interval=0.2,
                          what=f'accessible {name_or_index!r} in {window_title!r}')

    def accessible_at(self, window_title, rect, timeout=5.0):
        """The accessible node of the widget at `rect` (left, top, width,
        height in the window's client area): tests find widgets by their
        place, never by what a screen reader announces. The window is the
        top-level accessible object named `window_title`; places are taken
        from its own extents, so this works where X knows no window (native
        Wayland) too."""
        def look():
            for app in self.accessible_tree():
                for top in app['children']:
                    if top['name'] != window_title or not top['extents']:
                        continue
                    x, y = top['extents'][:2]
                    want = [x + rect[0], y + rect[1], rect[2], rect[3]]
                    node = _find_node(top, lambda n, w=want: n['extents'] == w and n['path'] != top['path'])
                    if node:
                        return node
            return None
        return wait_until(look, timeout, interval=0.2, what=f'the widget at {rect} in {window_title!r}')

    def text_of(self, window_title, name_or_index, timeout=5.0):
        """The text in an edit box (QLineEdit, QTextEdit...), read through the
        AT-SPI Text interface.

        Qt 6.4 gives labels and buttons no Text interface: their shown text is
        only their accessible name, and only while no accessible name is set;
        for those use name_of() or a screenshot."""
        node = self.accessible(window_title, name_or_index, timeout)
        if node['text'] is None:
            raise HarnessError(f'{name_or_index!r} ({node["role"]}) has no Text interface; '
                               f'its accessible name is {node["name"]!r}')
        return node['text']

    def name_of(self, window_title, name_or_index, timeout=5.0):
        """The accessible name (a label's or button's text when the program
        set no accessible name on it)."""
        return self.accessible(window_title, name_or_index, timeout)['name']

    def is_enabled(self, window_title, name_or_index):
        return 'enabled' in self.accessible(window_title, name_or_index)['states']

    def accessible_windows(self):
        """[(role, name)] of every top-level accessible object (windows, menus,
        tooltips) of every application."""
        return [(top['role'], top['name'])
                for app in self.accessible_tree() for top in app['children']]

    # -- reading texts: the clipboard ---------------------------------------

    def clipboard(self):
        """The CLIPBOARD selection's text ('' when nobody owns it)."""
        return self._run(['xsel', '--clipboard', '--output'], check=False)

    def copy_field_text(self, win, x, y, timeout=3.0):
        """Click into an edit box at (x, y), select all, copy; return the
        clipboard (the field must be enabled)."""
        # xsel --clear gives up the selection without leaving a process behind
        # to serve it (xclip -i would).
        self._run(['xsel', '--clipboard', '--clear'], check=False)
        self.click(win, x, y)
        self.key('ctrl+a', 'ctrl+c')
        try:
            return wait_until(self.clipboard, timeout, interval=0.1, what='the clipboard')
        except TimeoutError:
            return ''

    # -- the fake logind -----------------------------------------------------

    # Questions that change nothing (the program asks whether an action can be
    # done before arming it, and lists the inhibitor locks to explain a
    # refusal); the tests count requests.
    QUERIES = ('ListInhibitors', 'CanPowerOff', 'CanReboot', 'CanHibernate')

    def logind_calls(self, path=MANAGER_PATH):
        """[(method, [args])] the program sent to logind's `path`, queries left out."""
        return [call for call in self.logind.calls(path) if call[0] not in self.QUERIES]

    def all_logind_calls(self):
        """{path: [(method, [args])]} for the manager and the session object, queries left out."""
        return {path: self.logind_calls(path) for path in (MANAGER_PATH, SESSION_PATH)}

    def fail_logind(self, method, error_name, message):
        """Make a logind method refuse with `error_name: message`."""
        self.logind.fail(method, error_name, message)


def walk(node):
    """An accessible node and everything below it."""
    yield node
    for child in node['children']:
        yield from walk(child)


def _find_node(node, predicate):
    if predicate(node):
        return node
    for child in node['children']:
        found = _find_node(child, predicate)
        if found:
            return found
    return None


class DesktopTestCase(unittest.TestCase):
    """One Desktop per test class. `tray` names its tray host ('trayer',
    'xfce4-panel'; None for none), `screen` its screen size and `monitors`
    the screens it is divided into (None: one); `program`
    (started by start_program) is killed after each test."""

    tray = tray_hosts.TRAYER
    accessibility = True
    lang = 'C.UTF-8'
    screen = '1024x768x24'
    monitors = None
    desktop = None

    @classmethod
    def make_desktop(cls):
        """The class's Desktop (not started yet)."""
        return Desktop(name=cls.__name__, tray=cls.tray, accessibility=cls.accessibility, lang=cls.lang,
                       screen=cls.screen, monitors=cls.monitors)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.desktop = cls.make_desktop()
        cls.addClassCleanup(cls.desktop.stop)
        cls.desktop.start()

    def setUp(self):
        super().setUp()
        self.desktop.logind.reset()

    def start_program(self, **kwargs):
        program = self.desktop.start_program(**kwargs)
        self.addCleanup(program.kill)
        return program

    def shot(self, name, win=None):
        """Screenshot named after the test."""
        return self.desktop.screenshot(f'{self.id().rsplit(".", 1)[-1]}-{name}', win)

    def grab(self, name, win=None, rect=None):
        """A Picture (Desktop.grab), kept as a screenshot named after the test."""
        return self.desktop.grab(f'{self.id().rsplit(".", 1)[-1]}-{name}', win, rect)
