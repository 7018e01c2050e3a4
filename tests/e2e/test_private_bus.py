"""The private system bus and its fake logind (private_bus.py), and the
desktop's refusal to start anything on another system bus. These guard every
other test against sending a real power request, so they are tested too."""

import os
import subprocess
import sys
import unittest

import harness
from private_bus import (MANAGER_PATH, SESSION_PATH, PRIVATE_BUS_ENV, PrivateBusError,
                         PrivateSystemBus)

WRAPPER = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'private_bus.py')
REAL_SYSTEM_BUS = 'unix:path=/run/dbus/system_bus_socket'


def send(env, path, method, *args):
    """A logind call from a separate client, as the program would make it."""
    iface = 'org.freedesktop.login1.Session' if path == SESSION_PATH \
        else 'org.freedesktop.login1.Manager'
    return subprocess.run(['dbus-send', '--system', '--print-reply',
                           '--dest=org.freedesktop.login1', path, f'{iface}.{method}', *args],
                          env=env, capture_output=True, text=True, check=False)


def wrap(*command, env=None):
    return subprocess.run([sys.executable, WRAPPER, '--', *command], env=env,
                          capture_output=True, text=True, check=False, timeout=60)


class FakeLogindTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.bus = PrivateSystemBus()
        cls.addClassCleanup(cls.bus.stop)
        cls.bus.start()

    def setUp(self):
        self.bus.reset()
        self.env = self.bus.child_env()

    def test_records_each_call_on_its_object(self):
        cases = [
            (MANAGER_PATH, 'PowerOff', ['boolean:true'], [True]),
            (MANAGER_PATH, 'Reboot', ['boolean:false'], [False]),
            (MANAGER_PATH, 'Hibernate', ['boolean:true'], [True]),
            (SESSION_PATH, 'Terminate', [], []),
        ]
        for path, method, args, recorded in cases:
            with self.subTest(method):
                self.bus.reset()
                result = send(self.env, path, method, *args)
                self.assertEqual(result.returncode, 0, result.stderr)
                other = SESSION_PATH if path == MANAGER_PATH else MANAGER_PATH
                self.assertEqual(self.bus.all_calls(), {path: [(method, recorded)], other: []})

    def test_a_failed_method_answers_with_the_chosen_error_and_is_recorded(self):
        cases = [
            ('PowerOff', MANAGER_PATH, ['boolean:true'],
             'org.freedesktop.DBus.Error.AccessDenied', 'Permission denied'),
            ('Hibernate', MANAGER_PATH, ['boolean:true'],
             'org.freedesktop.login1.SleepVerbNotSupported', "Sleep verb 'hibernate' not supported"),
            ('Terminate', SESSION_PATH, [], 'org.freedesktop.DBus.Error.AccessDenied', '拒绝访问'),
        ]
        for method, path, args, name, message in cases:
            with self.subTest(method):
                self.bus.reset()
                self.bus.fail(method, name, message)
                result = send(self.env, path, method, *args)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(f'{name}: {message}', result.stderr)
                self.assertEqual([c[0] for c in self.bus.calls(path)], [method])
                self.bus.restore(method)
                self.assertEqual(send(self.env, path, method, *args).returncode, 0)

    def test_reset_forgets_calls_and_failures(self):
        self.bus.fail('Reboot', 'org.freedesktop.DBus.Error.AccessDenied', 'no')
        send(self.env, MANAGER_PATH, 'Reboot', 'boolean:true')
        self.bus.reset()
        self.assertEqual(self.bus.all_calls(), {MANAGER_PATH: [], SESSION_PATH: []})
        self.assertEqual(send(self.env, MANAGER_PATH, 'Reboot', 'boolean:true').returncode, 0)

    def test_check_env_refuses_any_other_system_bus(self):
        for address in (None, REAL_SYSTEM_BUS, self.bus.address + 'x'):
            with self.subTest(address=address):
                env = dict(self.env)
                if address is None:
                    del env['DBUS_SYSTEM_BUS_ADDRESS']
                else:
                    env['DBUS_SYSTEM_BUS_ADDRESS'] = address
                with self.assertRaises(PrivateBusError):
                    self.bus.check_env(env)


class WrapperTest(unittest.TestCase):

    def test_child_runs_on_the_private_bus_and_its_status_is_passed_on(self):
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=REAL_SYSTEM_BUS)
        result = wrap('sh', '-c', f'echo "$DBUS_SYSTEM_BUS_ADDRESS|${PRIVATE_BUS_ENV}"; '
                      'dbus-send --system --print-reply --dest=org.freedesktop.login1 '
                      '/org/freedesktop/login1 org.freedesktop.login1.Manager.PowerOff '
                      'boolean:true >/dev/null && exit 7', env=env)
        self.assertEqual(result.returncode, 7, result.stderr)
        address, announced = result.stdout.strip().split('|')
        self.assertEqual(address, announced)
        self.assertNotEqual(address, REAL_SYSTEM_BUS)
        self.assertTrue(address.startswith('unix:path=/'), address)
        # Torn down with the child: the socket's folder is gone.
        self.assertFalse(os.path.exists(os.path.dirname(address[len('unix:path='):])))

    def test_refuses_commands_that_would_leave_the_private_bus(self):
        commands = [
            ['env', f'DBUS_SYSTEM_BUS_ADDRESS={REAL_SYSTEM_BUS}', 'true'],
            ['env', f'{PRIVATE_BUS_ENV}={REAL_SYSTEM_BUS}', 'true'],
            ['env', '-u', 'DBUS_SYSTEM_BUS_ADDRESS', 'true'],
            ['env', '--unset=DBUS_SYSTEM_BUS_ADDRESS', 'true'],
            ['env', '-i', 'true'],
        ]
        for command in commands:
            with self.subTest(command=' '.join(command)):
                result = wrap(*command)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn('refusing', result.stderr)

    def test_harmless_env_prefix_is_allowed(self):
        self.assertEqual(wrap('env', 'FOO=1', 'true').returncode, 0)


class DesktopRefusalTest(unittest.TestCase):
    """start_program must refuse before anything runs on a foreign bus."""

    def test_start_program_refuses_another_system_bus(self):
        marker_dir = self.enterContext(harness.tempfile.TemporaryDirectory())
        marker = os.path.join(marker_dir, 'ran')
        script = os.path.join(marker_dir, 'program')
        with open(script, 'w', encoding='utf-8') as f:
            f.write(f'#!/bin/sh\ntouch {marker}\n')
        os.chmod(script, 0o755)
        with harness.Desktop('DesktopRefusalTest', tray=False, accessibility=False,
                             output_dir=marker_dir) as desktop:
            for address in (REAL_SYSTEM_BUS, ''):
                with self.subTest(address=address):
                    with self.assertRaises(PrivateBusError):
                        desktop.start_program(binary=script, wait_for=None,
                                              extra_env={'DBUS_SYSTEM_BUS_ADDRESS': address})
            self.assertFalse(os.path.exists(marker))
            # On its own bus it does start.
            program = desktop.start_program(binary=script, wait_for=None)
            self.assertEqual(program.wait(10), 0)
            self.assertTrue(os.path.exists(marker))


if __name__ == '__main__':
    unittest.main()
