#!/usr/bin/python3
"""A private D-Bus daemon that stands in for the system bus, with a fake logind.

Power requests must never reach a real logind, so every test that lets the
program (or the power backend) talk to the system bus runs against this bus.

As a module:

    with PrivateSystemBus() as bus:
        env = bus.child_env(os.environ)          # DBUS_SYSTEM_BUS_ADDRESS etc.
        bus.fail('PowerOff', 'org.freedesktop.DBus.Error.AccessDenied',
                 'Permission denied')
        ... run something with env ...
        bus.calls()                              # [('PowerOff', [True])]

As a wrapper (needs Debian's python3 with python3-dbus and python3-dbusmock):

    /usr/bin/python3 private_bus.py -- COMMAND [ARGS...]

starts the bus and the fake logind, runs COMMAND with DBUS_SYSTEM_BUS_ADDRESS
pointing at the private bus (and ZAX_PRIVATE_SYSTEM_BUS naming it, so the
child can check where it is before sending anything; ZAX_PRIVATE_BUS_PID and
ZAX_FAKE_LOGIND_PID name the bus's and the fake's processes, for a child that
tries what happens when either goes), tears everything down and exits with
the command's status.
"""

import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

try:
    import dbus
except ImportError:  # pragma: no cover - depends on the interpreter
    sys.stderr.write('private_bus.py: the dbus module is missing; run it with '
                     "Debian's /usr/bin/python3 (python3-dbus, python3-dbusmock)\n")
    raise

LOGIND_NAME = 'org.freedesktop.login1'
MANAGER_PATH = '/org/freedesktop/login1'
MANAGER_IFACE = 'org.freedesktop.login1.Manager'
SESSION_PATH = '/org/freedesktop/login1/session/auto'
SESSION_IFACE = 'org.freedesktop.login1.Session'
MOCK_IFACE = 'org.freedesktop.DBus.Mock'
# The tests' own controls of the fake (deferred answers), beside logind's methods.
CONTROL_IFACE = 'org.zax.Test.Control'
CONTROL_PREFIX = 'Zax'

# Names the private bus for a child, which compares it with
# DBUS_SYSTEM_BUS_ADDRESS before sending anything.
PRIVATE_BUS_ENV = 'ZAX_PRIVATE_SYSTEM_BUS'

# Input signatures of the logind methods a test may want to break.
SIGNATURES = {
    'PowerOff': 'b',
    'Reboot': 'b',
    'Hibernate': 'b',
    'Suspend': 'b',
    'HybridSleep': 'b',
    'Terminate': '',
}

_PR_SET_PDEATHSIG = 1


class PrivateBusError(RuntimeError):
    """Raised when something would leave the private bus."""


def die_with_parent():
    # Runs in the child between fork and exec: a helper daemon must not
    # outlive a test runner that was killed outright.
    libc = ctypes.CDLL('libc.so.6', use_errno=True)
    libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


def close_bus(bus):
    """Close a dbus-python connection (None: nothing to close); a bus that is
    gone already is closed."""
    if bus is None:
        return
    try:
        bus.close()
    except dbus.exceptions.DBusException:
        pass


def end_process(process, grace=5.0):
    """Terminate a child, kill it if it lingers, and reap it."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def _plain(value):
    """dbus-python values → plain Python values."""
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64,
                          dbus.UInt16, dbus.UInt32, dbus.UInt64)):
        return int(value)
    if isinstance(value, dbus.Double):
        return float(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath, dbus.Signature)):
        return str(value)
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [_plain(v) for v in value]
    if isinstance(value, dbus.Dictionary):
        return {_plain(k): _plain(v) for k, v in value.items()}
    return value


class DBusDaemon:
    """A dbus-daemon of our own, listening on a socket in a temporary folder."""

    def __init__(self, kind, folder):
        if kind not in ('system', 'session'):
            raise ValueError(kind)
        self.kind = kind
        self.folder = folder
        self.socket = os.path.join(folder, f'{kind}_bus_socket')
        self.process = None
        self.address = None

    def start(self, timeout=10.0):
        config = os.path.join(self.folder, f'{self.kind}.conf')
        with open(config, 'w', encoding='utf-8') as f:
            f.write(f'''<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>{self.kind}</type>
  <keep_umask/>
  <listen>unix:path={self.socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
''')
        # Its chatter (e.g. that it may not raise its fd limit) goes to a log
        # that is shown only when it fails to start.
        log_path = os.path.join(self.folder, f'{self.kind}-dbus-daemon.log')
        # pylint: disable=consider-using-with
        with open(log_path, 'wb') as log:
            self.process = subprocess.Popen(
                ['dbus-daemon', '--nofork', '--nopidfile', f'--config-file={config}',
                 '--print-address=1'],
                stdout=subprocess.PIPE, stderr=log, stdin=subprocess.DEVNULL, text=True,
                preexec_fn=die_with_parent)
        line = self.process.stdout.readline().strip()
        if not line:
            self.stop()
            with open(log_path, encoding='utf-8', errors='replace') as log:
                raise PrivateBusError(f'the private {self.kind} dbus-daemon did not start: '
                                      + log.read())
        # The printed address carries a guid; keep the plain path form, which
        # is what the child compares against.
        self.address = f'unix:path={self.socket}'
        deadline = time.monotonic() + timeout
        while not os.path.exists(self.socket):
            if time.monotonic() > deadline:
                self.stop()
                raise PrivateBusError(f'no socket from the private {self.kind} bus')
            time.sleep(0.02)
        return self

    def running(self):
        return self.process is not None and self.process.poll() is None

    def stop(self):
        if self.process is None:
            return
        end_process(self.process)
        if self.process.stdout:
            self.process.stdout.close()
        self.process = None


class PrivateSystemBus:
    """A private system bus with python-dbusmock's logind template on it.

    The template lacks the caller's own session, which the program ends
    through /org/freedesktop/login1/session/auto; it is added here.
    """

    def __init__(self, user='zaxtest', uid=None):
        self.user = user
        self.uid = os.getuid() if uid is None else uid
        self.folder = None
        self.daemon = None
        self.mock = None
        self._bus = None

    # -- life cycle ---------------------------------------------------------

    def start(self):
        self.folder = tempfile.mkdtemp(prefix='zax-system-bus-')
        try:
            self.daemon = DBusDaemon('system', self.folder).start()
            env = dict(os.environ)
            env['DBUS_SYSTEM_BUS_ADDRESS'] = self.daemon.address
            env.pop('DBUS_SESSION_BUS_ADDRESS', None)
            # pylint: disable=consider-using-with
            self.mock = subprocess.Popen(
                [sys.executable, '-m', 'dbusmock', '--system', '--template', 'logind'],
                env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                preexec_fn=die_with_parent)
            self._wait_for_logind()
            self._add_session()
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self):
        close_bus(self._bus)
        self._bus = None
        if self.mock is not None:
            end_process(self.mock)
            self.mock = None
        if self.daemon is not None:
            self.daemon.stop()
            self.daemon = None
        if self.folder is not None:
            shutil.rmtree(self.folder, ignore_errors=True)
            self.folder = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    @property
    def address(self):
        if self.daemon is None:
            raise PrivateBusError('the private system bus is not running')
        return self.daemon.address

    def running(self):
        return (self.daemon is not None and self.daemon.running()
                and self.mock is not None and self.mock.poll() is None)

    # -- handing the bus to a child -----------------------------------------

    def child_env(self, base=None):
        """An environment for a child that may talk to the system bus."""
        env = dict(os.environ if base is None else base)
        env['DBUS_SYSTEM_BUS_ADDRESS'] = self.address
        env[PRIVATE_BUS_ENV] = self.address
        self.check_env(env)
        return env

    def check_env(self, env):
        """Raise unless `env` points the system bus at this private bus."""
        if not self.running():
            raise PrivateBusError('the private system bus or its fake logind is not running')
        address = env.get('DBUS_SYSTEM_BUS_ADDRESS')
        if address != self.address:
            raise PrivateBusError(
                f'refusing: DBUS_SYSTEM_BUS_ADDRESS is {address!r}, '
                f'not the private bus {self.address!r}')
        if not self.daemon.socket.startswith(self.folder + os.sep):
            raise PrivateBusError('refusing: the bus socket is outside the private folder')

    # -- controlling the fake logind ----------------------------------------

    def connection(self):
        if self._bus is None:
            self._bus = dbus.bus.BusConnection(self.address)
        return self._bus

    def _mock(self, path=MANAGER_PATH):
        obj = self.connection().get_object(LOGIND_NAME, path)
        return dbus.Interface(obj, MOCK_IFACE)

    def _wait_for_logind(self, timeout=15.0):
        deadline = time.monotonic() + timeout
        bus = self.connection()
        while True:
            if self.mock.poll() is not None:
                raise PrivateBusError(f'the fake logind exited with {self.mock.returncode}')
            if bus.name_has_owner(LOGIND_NAME):
                try:
                    self._mock().GetCalls()
                    return
                except dbus.exceptions.DBusException:
                    pass
            if time.monotonic() > deadline:
                raise PrivateBusError('the fake logind did not appear on the private bus')
            time.sleep(0.05)

    def _add_session(self):
        self._mock().AddSession('auto', 'seat0', dbus.UInt32(self.uid), self.user, True)
        # Setting up is not something the program did.
        self.clear_calls()

    def reset(self):
        """Back to a fresh fake logind: no recorded calls, no broken methods."""
        self._mock().Reset()
        self._add_session()

    def calls(self, path=MANAGER_PATH):
        """The logind calls on `path` so far, as [(method, [args...]), ...]."""
        return [(str(name), _plain(args)) for _, name, args in self._mock(path).GetCalls()
                if not str(name).startswith(CONTROL_PREFIX)]

    def call_times(self, method, path=MANAGER_PATH):
        """When (time.time(), whole seconds) each call of `method` came."""
        return [int(stamp) for stamp, name, _ in self._mock(path).GetCalls() if str(name) == method]

    def all_calls(self):
        """Calls on the manager and on the session object, keyed by path."""
        return {MANAGER_PATH: self.calls(MANAGER_PATH), SESSION_PATH: self.calls(SESSION_PATH)}

    def clear_calls(self):
        for path in (MANAGER_PATH, SESSION_PATH):
            self._mock(path).ClearCalls()

    def _replace(self, method, code, path, in_sig):
        if path is None:
            path = SESSION_PATH if method == 'Terminate' else MANAGER_PATH
        interface = SESSION_IFACE if path == SESSION_PATH else MANAGER_IFACE
        if in_sig is None:
            in_sig = SIGNATURES[method]
        self._mock(path).AddMethod(interface, method, in_sig, '', code)

    def fail(self, method, error_name, message, path=None, in_sig=None):
        """Make `method` answer with the D-Bus error `error_name: message`.

        The call is still recorded."""
        code = f'raise dbus.exceptions.DBusException({message!r}, name={error_name!r})'
        self._replace(method, code, path, in_sig)

    def defer(self, method, path=None, in_sig=None):
        """Make `method` keep its callers waiting until answer(), while the
        fake goes on answering everything else: as logind does while polkit's
        dialog waits for the user. The call is still recorded."""
        if path is None:
            path = SESSION_PATH if method == 'Terminate' else MANAGER_PATH
        interface = SESSION_IFACE if path == SESSION_PATH else MANAGER_IFACE
        # dbus-python lets a method answer later through callbacks it passes
        # in (here as `_`), once the method says it does.
        self._replace(method, "self.__dict__.setdefault('zax_waiting', []).append(_)", path, in_sig)
        self._control(path, 'ZaxAnswerLater', 'ss',
                      'self.zax_waiting = []\n'
                      "self.methods[args[0]][args[1]][3]._dbus_async_callbacks = ('zax_ok', 'zax_err')",
                      interface, method)

    def waiting(self, path=MANAGER_PATH):
        """How many callers a deferred method keeps waiting."""
        return int(self._control(path, 'ZaxWaiting', '', "ret = len(self.__dict__.get('zax_waiting', []))",
                                 out_sig='u'))

    def answer(self, path=MANAGER_PATH, error=None):
        """Answer every caller a deferred method keeps waiting: with success,
        or with `error`, a pair (D-Bus error name, message)."""
        if error is None:
            reply = "waiting['zax_ok']()"
        else:
            reply = f"waiting['zax_err'](dbus.exceptions.DBusException({error[1]!r}, name={error[0]!r}))"
        self._control(path, 'ZaxAnswer', '',
                      "for waiting in self.__dict__.pop('zax_waiting', []):\n    " + reply)

    def _control(self, path, name, in_sig, code, *args, out_sig=''):
        # The test's own controls of the fake: not among logind's methods and
        # left out of the calls the tests read.
        self._mock(path).AddMethod(CONTROL_IFACE, name, in_sig, out_sig, code)
        obj = self.connection().get_object(LOGIND_NAME, path)
        return obj.get_dbus_method(name, CONTROL_IFACE)(*args)

    def hang(self, method, seconds, path=None, in_sig=None):
        """Make `method` answer only after `seconds` (the mock is busy meanwhile)."""
        self._replace(method, f'time.sleep({float(seconds)!r})', path, in_sig)

    def restore(self, method, path=None, in_sig=None):
        """Make `method` succeed again."""
        self._replace(method, '', path, in_sig)


class LogindMixin:
    """harness.Desktop's view of the fake logind (self.logind, a PrivateSystemBus)."""

    # Questions that change nothing (the program lists the inhibitor locks to
    # explain a refusal); the tests count requests.
    QUERIES = ('ListInhibitors',)

    def logind_calls(self, path=MANAGER_PATH):
        """[(method, [args])] the program sent to logind's `path`, queries left out."""
        return [call for call in self.logind.calls(path) if call[0] not in self.QUERIES]

    def all_logind_calls(self):
        """{path: [(method, [args])]} for the manager and the session object, queries left out."""
        return {path: self.logind_calls(path) for path in (MANAGER_PATH, SESSION_PATH)}

    def fail_logind(self, method, error_name, message):
        """Make a logind method refuse with `error_name: message`."""
        self.logind.fail(method, error_name, message)


def _command_overrides_bus(command):
    """Whether `command` (e.g. `env -u ... X=Y prog`) would leave our bus."""
    if not command or os.path.basename(command[0]) != 'env':
        return None
    args = command[1:]
    for i, arg in enumerate(args):
        if arg in ('-i', '--ignore-environment', '-'):
            return 'it starts from an empty environment'
        if arg.startswith(('DBUS_SYSTEM_BUS_ADDRESS=', PRIVATE_BUS_ENV + '=')):
            return f'it sets {arg}'
        unset = arg[len('--unset='):] if arg.startswith('--unset=') else (
            arg[2:] if arg.startswith('-u') and len(arg) > 2 else None)
        if unset is None and arg in ('-u', '--unset') and i + 1 < len(args):
            unset = args[i + 1]
        if unset == 'DBUS_SYSTEM_BUS_ADDRESS':
            return 'it unsets DBUS_SYSTEM_BUS_ADDRESS'
        if not arg.startswith('-') and '=' not in arg and (i == 0 or args[i - 1] not in ('-u', '--unset')):
            break
    return None


def main(argv):
    if '--' not in argv:
        sys.stderr.write('usage: private_bus.py -- COMMAND [ARGS...]\n')
        return 2
    command = argv[argv.index('--') + 1:]
    if not command:
        sys.stderr.write('private_bus.py: no command given\n')
        return 2
    reason = _command_overrides_bus(command)
    if reason:
        sys.stderr.write(f'private_bus.py: refusing to run {command[0]}: {reason}; '
                         'the child must use the private system bus\n')
        return 3

    child = None

    def forward(signum, _frame):
        if child is not None and child.poll() is None:
            child.send_signal(signum)
        raise SystemExit(128 + signum)

    signal.signal(signal.SIGTERM, forward)
    signal.signal(signal.SIGINT, forward)
    bus = PrivateSystemBus()
    try:
        bus.start()
        try:
            env = bus.child_env(os.environ)
        except PrivateBusError as e:
            sys.stderr.write(f'private_bus.py: {e}\n')
            return 3
        env['ZAX_PRIVATE_BUS_PID'] = str(bus.daemon.process.pid)
        env['ZAX_FAKE_LOGIND_PID'] = str(bus.mock.pid)
        # pylint: disable=consider-using-with
        child = subprocess.Popen(command, env=env)
        code = child.wait()
        return 128 - code if code < 0 else code
    finally:
        if child is not None and child.poll() is None:
            child.kill()
            child.wait()
        bus.stop()


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
