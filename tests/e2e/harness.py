"""A throw-away desktop for end-to-end tests of the real program.

Desktop is put together from one part per concern, each in its module:
processes.py (helpers, the program, its clock and zone), xwindows.py (Xvfb,
screens, openbox, windows, input, pictures), tray_hosts.py (the tray host
and its icons), accessibility.py (widgets read over AT-SPI) and
private_bus.py (the buses and the fake logind); basics.py holds the waits
they share. Tests import everything from here.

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

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

# pylint: disable=wrong-import-position
import tray_hosts  # noqa: E402
from accessibility import AccessibilityMixin, walk  # noqa: E402
from basics import MAIN_TITLE, HarnessError, holds_for, wait_until  # noqa: E402
from private_bus import (DBusDaemon, LogindMixin, PrivateBusError, PrivateSystemBus,  # noqa: E402
                         MANAGER_PATH, SESSION_PATH)
from processes import (FakeClock, MachineZone, ProcessesMixin, Program, become_subreaper,  # noqa: E402
                       kill_group, libfaketime_path, locale_key, reap_orphans, available_locales,
                       output_root, tell_clock_was_set)
from tray_hosts import TrayMixin  # noqa: E402
from xwindows import Monitor, Picture, XMixin, lies_within  # noqa: E402

__all__ = ['Desktop', 'DesktopTestCase', 'Program', 'Picture', 'HarnessError', 'PrivateBusError',
           'wait_until', 'holds_for', 'walk', 'FakeClock', 'MachineZone', 'Monitor', 'lies_within',
           'available_locales', 'libfaketime_path', 'tell_clock_was_set', 'MAIN_TITLE', 'MANAGER_PATH',
           'SESSION_PATH']


class Desktop(ProcessesMixin, XMixin, TrayMixin, AccessibilityMixin, LogindMixin):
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
        if locale_key(lang) not in available_locales():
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
        become_subreaper()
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
            kill_group(self._helpers.pop(name))
        reap_orphans(groups)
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

    def _session_has(self, name):
        out = subprocess.run(
            ['dbus-send', '--session', '--print-reply', '--dest=org.freedesktop.DBus',
             '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', f'string:{name}'],
            env=self.env(), capture_output=True, text=True, check=False).stdout
        return 'boolean true' in out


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
