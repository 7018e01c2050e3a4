#!/usr/bin/python3
"""Measures the program against a floor (a minimal Qt 6 program with the same
face, bench/floor) on the end-to-end test desktop (tests/e2e/harness.py:
Xvfb, openbox, trayer, a private system bus with a fake logind; no power
request ever leaves that bus).

Usage: /usr/bin/python3 bench/run_bench.py BUILD_DIR [--json]

BUILD_DIR/bin must hold zax, zax-floor and zax-x-probe. Prints a table of
each figure for the program, the floor, their ratio and the goal; with
--json, one JSON object {metric: {"zax", "floor", "ratio", "goal", "met"}}
instead (progress and details go to stderr). See bench/README.md for what
each figure means and how it is taken. Takes about nine minutes.
"""

import argparse
import json
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tests', 'e2e'))

# pylint: disable=wrong-import-position
import positions as pos  # noqa: E402
from harness import (MAIN_TITLE, MANAGER_PATH, Desktop, HarnessError,  # noqa: E402
                     libfaketime_path, tell_clock_was_set, wait_until)

FLOOR_TITLE = 'ZAX floor'
WINDOW_SIZE = '382x111'
# Where the floor idles while the program idles beside it at (50, 50).
FLOOR_BESIDE = '50,300'

STARTUP_PAIRS = 10
RSS_AFTER_SECONDS = 10
IDLE_SECONDS = 60
ARMED_SETTLE_SECONDS = 3
SHUTDOWNS_PER_MODE = 10
SHUTDOWN_RETRIES = 3
# A timed shutdown's target lies this many real seconds after the arming
# click: the countdown opens ten seconds before it, and the clock jump that
# brings the target near must be in force before then (see bench/README.md).
TARGET_AFTER_ARMING = 15
ABOUT_CYCLES_EARLY = 20
ABOUT_CYCLES = 200

# Armed and hidden in the tray nothing is due for an hour: the program
# should not wake at all (the heartbeat rests).
ARMED_CPU_GOAL_MS_PER_S = 0.02
ARMED_WAKEUPS_GOAL_PER_S = 0.1
POWEROFF_MEDIAN_GOAL_MS = 5.0
POWEROFF_MAX_GOAL_MS = 10.0
ABOUT_GOAL_KIB_PER_CYCLE = 1.0
ABOUT_RESIDENT_GOAL_KIB = 1024

METRICS = ('startup_map_ms', 'first_paint_ms', 'rss_kib', 'idle_cpu_ms_per_s', 'idle_wakeups_per_s',
           'armed_cpu_ms_per_s', 'armed_wakeups_per_s', 'poweroff_late_ms_median', 'poweroff_late_ms_max',
           'about_growth_kib_per_cycle')


def log(message):
    print(message, file=sys.stderr, flush=True)


# -- what /proc says about a process, all threads together ----------------------

def _tasks(pid):
    return os.listdir(f'/proc/{pid}/task')


def cpu_ns(pid):
    """Time on a CPU of all threads, in nanoseconds (schedstat: no tick rounding)."""
    total = 0
    for task in _tasks(pid):
        try:
            with open(f'/proc/{pid}/task/{task}/schedstat', encoding='ascii') as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that just ended
    return total


def context_switches(pid):
    """Voluntary and forced context switches of all threads: each is a wake-up."""
    total = 0
    for task in _tasks(pid):
        try:
            with open(f'/proc/{pid}/task/{task}/status', encoding='ascii') as f:
                for line in f:
                    if line.startswith(('voluntary_ctxt_switches', 'nonvoluntary_ctxt_switches')):
                        total += int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


def status_kib(pid, key):
    with open(f'/proc/{pid}/status', encoding='ascii') as f:
        for line in f:
            name, _, value = line.partition(':')
            if name == key:
                return int(value.split()[0])
    raise HarnessError(f'no {key} for process {pid}')


def to_mid_second():
    """Waits for the middle of a wall-clock second. Both programs do their
    work just after each second begins: windows of whole seconds that start
    at the same phase hold the same number of seconds' work, so the idle and
    armed figures compare like with like."""
    time.sleep((1.5 - time.time() % 1.0) % 1.0)


class Usage:
    """CPU time and wake-ups of a process from one moment to a later one."""

    def __init__(self, pid):
        self.pid = pid
        self.t0, self.cpu0, self.cs0 = time.monotonic(), cpu_ns(pid), context_switches(pid)

    def stop(self):
        seconds = time.monotonic() - self.t0
        return {'cpu_ms_per_s': (cpu_ns(self.pid) - self.cpu0) / 1e6 / seconds,
                'wakeups_per_s': (context_switches(self.pid) - self.cs0) / seconds,
                'seconds': seconds}


# -- the programs ----------------------------------------------------------------

class Bench:
    def __init__(self, build_dir, desktop, folder):
        bin_dir = os.path.join(os.path.abspath(build_dir), 'bin')
        self.zax = os.path.join(bin_dir, 'zax')
        self.floor = os.path.join(bin_dir, 'zax-floor')
        self.probe = os.path.join(bin_dir, 'zax-x-probe')
        self.desktop = desktop
        self.folder = folder

    def start_zax(self, **kwargs):
        return self.desktop.start_program(binary=self.zax, **kwargs)

    def start_floor(self, at=None):
        args = ['--at', at] if at else []
        return self.desktop.start_program(binary=self.floor, args=args, wait_for=FLOOR_TITLE)

    def end(self, program, title):
        program.kill()
        self.desktop.wait_window_gone(title)

    # -- start-up ----------------------------------------------------------------

    def probe_start(self, binary, title, run):
        """One start under the probe: (exec → map, exec → first paint) in ms."""
        out = os.path.join(self.folder, f'probe-{run}.json')
        program = self.desktop.start_program(
            binary=self.probe, args=['--out', out, '--size', WINDOW_SIZE, '--', binary], wait_for=title)
        try:
            wait_until(lambda: os.path.exists(out) and os.path.getsize(out) > 0, 10, interval=0.02,
                       what='the start-up probe')
            with open(out, encoding='utf-8') as f:
                result = json.load(f)
        finally:
            self.end(program, title)
        if 'error' in result:
            raise HarnessError(f'start-up probe of {binary}: {result["error"]}')
        return result['map_ms'], result['paint_ms']

    def startup(self, pairs):
        """Program and floor started in turn, A B A B; a first pair warms the
        caches and is not counted."""
        runs = {'zax': [], 'floor': []}
        for i in range(pairs + 1):
            for who, binary, title in (('zax', self.zax, MAIN_TITLE), ('floor', self.floor, FLOOR_TITLE)):
                result = self.probe_start(binary, title, f'{who}-{i}')
                if i > 0:
                    runs[who].append(result)
                time.sleep(0.2)
        log('start-up (map, paint) ms: ' + '; '.join(
            f'{who} ' + ' '.join(f'{m:.1f}/{p:.1f}' for m, p in r) for who, r in runs.items()))
        return {who: {'map': statistics.median(m for m, _ in r), 'paint': statistics.median(p for _, p in r)}
                for who, r in runs.items()}

    # -- memory, idle and armed -----------------------------------------------------

    def idle_and_armed(self):
        """Program and floor idle side by side (the floor beside the window,
        not over it); then the program is armed for an hour and measured again
        while the floor goes on idling."""
        d = self.desktop
        zax = self.start_zax()
        floor = self.start_floor(at=FLOOR_BESIDE)
        started = time.monotonic()
        try:
            d.park_pointer()
            time.sleep(max(0.0, started + RSS_AFTER_SECONDS - time.monotonic()))
            peak = {'zax': status_kib(zax.pid, 'VmHWM'), 'floor': status_kib(floor.pid, 'VmHWM')}
            log(f'peak RSS after {RSS_AFTER_SECONDS} s: {peak}')
            to_mid_second()
            usage = {'zax': Usage(zax.pid), 'floor': Usage(floor.pid)}
            time.sleep(IDLE_SECONDS)
            idle = {who: u.stop() for who, u in usage.items()}
            log(f'idle: {idle}')

            win = d.find_window(MAIN_TITLE)
            self.fill_delay(win, '1', '0')
            d.click(win, *pos.ARM_SHUTDOWN)
            wait_until(lambda: not d.is_viewable(win), 10, what='the program to go to the tray, armed')
            d.park_pointer()
            time.sleep(ARMED_SETTLE_SECONDS)
            to_mid_second()
            usage = {'zax': Usage(zax.pid), 'floor': Usage(floor.pid)}
            time.sleep(IDLE_SECONDS)
            armed = {who: u.stop() for who, u in usage.items()}
            log(f'armed (floor idling on): {armed}')
            if d.logind_calls():
                raise HarnessError(f'a request during the armed hour: {d.logind_calls()}')
        finally:
            zax.kill()
            floor.kill()
        return peak, idle, armed

    # -- driving the main window ------------------------------------------------------

    def fill(self, win, point, value):
        """Click into an edit box, select its text and type `value` over it."""
        x, y = point
        self.desktop.hover(win, x, y)
        self.desktop.xdotool('click', 1, 'sleep', 0.05, 'key', 'ctrl+a', 'type', '--delay', 20, '--', value)

    def fill_delay(self, win, hours, minutes):
        self.desktop.click(win, *pos.RADIO_DELAY)
        time.sleep(0.1)
        self.fill(win, pos.DELAY_HOURS, hours)
        self.fill(win, pos.DELAY_MINUTES, minutes)

    def fill_absolute(self, win, moment):
        """Absolute mode, its fields set to the local minute of `moment`."""
        when = time.localtime(moment)
        self.desktop.click(win, *pos.RADIO_ABSOLUTE)
        time.sleep(0.1)
        for point, value in ((pos.ABSOLUTE_YEAR, when.tm_year), (pos.ABSOLUTE_MONTH, when.tm_mon),
                             (pos.ABSOLUTE_DAY, when.tm_mday), (pos.ABSOLUTE_HOUR, when.tm_hour),
                             (pos.ABSOLUTE_MINUTE, when.tm_min)):
            self.fill(win, point, str(value))

    # -- timed shutdowns -----------------------------------------------------------------

    def timed_shutdown(self, mode, monitor):
        """Arms a one-minute shutdown (Delay: 0 h 1 min; Absolute: the next
        minute, at the arming second) on a clock that runs `offset` seconds
        ahead of the real one, then moves the offset on so that the target
        comes TARGET_AFTER_ARMING real seconds after the click. Returns how
        many ms after the start of the target second the bus saw PowerOff."""
        d = self.desktop
        rc = os.path.join(self.folder, 'faketime.rc')
        # The arming click comes some 4 s from now; an offset puts it near
        # the middle of a fake minute, far from the edges of the typed one.
        planned = time.time() + 4
        offset = (30 - int(planned)) % 60
        with open(rc, 'w', encoding='ascii') as f:
            f.write(f'+{offset}\n')
        env = {'LD_PRELOAD': libfaketime_path(), 'FAKETIME_TIMESTAMP_FILE': rc,
               # Re-read once a second: the new offset holds from the next real second on.
               'FAKETIME_CACHE_DURATION': '1',
               'FAKETIME_DONT_FAKE_MONOTONIC': '1', 'DONT_FAKE_MONOTONIC': '1'}
        # The program and the bench share the time zone: what is typed here
        # is the local minute the program reads.
        program = self.start_zax(extra_env=env)
        try:
            win = d.find_window(MAIN_TITLE)
            if mode == 'delay':
                self.fill_delay(win, '0', '1')
                typed_minute = None
            else:
                # Whole minutes of epoch time are whole local minutes (zones
                # are whole minutes apart from UTC).
                typed_minute = (int(planned) + offset + 60) // 60 * 60
                self.fill_absolute(win, typed_minute)
            d.hover(win, *pos.ARM_SHUTDOWN)
            # Click early in a second, so that the second the program reads
            # when it arms is known from here.
            time.sleep((1.3 - time.time() % 1.0) % 1.0)
            before = time.time()
            d.xdotool('click', 1)
            after = time.time()
            if math.floor(before) != math.floor(after) or after % 1.0 > 0.7:
                raise HarnessError('the arming click came too late in its second')
            armed_real = math.floor(before)
            armed_fake = armed_real + offset
            fake_target = armed_fake + 60 if mode == 'delay' else typed_minute + armed_fake % 60
            real_target = armed_real + TARGET_AFTER_ARMING
            with open(rc, 'w', encoding='ascii') as f:
                f.write(f'+{fake_target - real_target}\n')
            moved = time.monotonic()
            wait_until(lambda: not d.is_viewable(win), 3, interval=0.05,
                       what='the program to go to the tray, armed')
            # The program rests on the wall clock until the countdown: it is
            # told the clock was set, as after a real change, once libfaketime
            # reads the new offset (it keeps one for FAKETIME_CACHE_DURATION,
            # counted in whole seconds); the countdown is due 5 s after arming.
            time.sleep(max(0.0, moved + 2.2 - time.monotonic()))
            tell_clock_was_set()
            # Quiet until the target: nothing of ours competes for the CPU then.
            time.sleep(max(0.0, real_target + 0.5 - time.time()))
            seen = wait_until(lambda: monitor.poweroff_after(before), 3, interval=0.1,
                              what='PowerOff on the bus')
            calls = d.logind_calls()
            if calls != [('PowerOff', [True])]:
                raise HarnessError(f'the fake logind saw {calls}')
            return (seen - real_target) * 1000
        finally:
            program.kill()
            d.wait_window_gone(MAIN_TITLE)
            d.logind.reset()

    def shutdowns(self, monitor, per_mode):
        late = {'delay': [], 'absolute': []}
        failures = 0
        for _ in range(per_mode):
            for mode in ('delay', 'absolute'):
                while True:
                    try:
                        late[mode].append(self.timed_shutdown(mode, monitor))
                        log(f'PowerOff ({mode}): {late[mode][-1]:+.2f} ms')
                        break
                    except (HarnessError, TimeoutError) as e:
                        failures += 1
                        log(f'timed shutdown ({mode}) failed, again: {e}')
                        if failures > SHUTDOWN_RETRIES:
                            raise
        return late

    # -- the About window --------------------------------------------------------------

    def about_cycles(self):
        """Opens and closes the About window; VmRSS (KiB) after the early and
        the last cycle."""
        d = self.desktop
        program = self.start_zax()
        rss = {}
        try:
            win = d.find_window(MAIN_TITLE)
            d.hover(win, *pos.ABOUT)
            time.sleep(1.0)
            rss[0] = status_kib(program.pid, 'VmRSS')
            for cycle in range(1, ABOUT_CYCLES + 1):
                d.xdotool('click', 1)
                about = wait_until(lambda: d.find_windows(pos.ABOUT_TITLE), 10, interval=0.01,
                                   what='the About window')
                # openbox closes the active window on alt+F4: wait until it is.
                wait_until(lambda a=about: d.xdotool('getactivewindow', check=False).strip() == str(a[0]),
                           5, interval=0.01, what='the About window to be active')
                d.key('alt+F4')
                wait_until(lambda: not d.find_windows(pos.ABOUT_TITLE), 10, interval=0.01,
                           what='the About window to close')
                if cycle in (ABOUT_CYCLES_EARLY, ABOUT_CYCLES):
                    time.sleep(1.0)  # what was let go of is gone
                    rss[cycle] = status_kib(program.pid, 'VmRSS')
            if not program.running():
                raise HarnessError('the program ended during the About cycles')
        finally:
            self.end(program, MAIN_TITLE)
        log(f'About cycles, VmRSS KiB: {rss}')
        return rss


class BusMonitor:
    """dbus-monitor on the private system bus, stamping each PowerOff call
    with its own (real) clock as the call passes the bus."""

    def __init__(self, desktop, folder):
        self.path = os.path.join(folder, 'bus-monitor.txt')
        env = desktop.env()
        desktop.logind.check_env(env)
        # pylint: disable=consider-using-with
        self.process = subprocess.Popen(
            ['dbus-monitor', '--address', desktop.logind.address, '--profile',
             "type='method_call',interface='org.freedesktop.login1.Manager',member='PowerOff'"],
            env=env, stdin=subprocess.DEVNULL, stdout=open(self.path, 'w', encoding='utf-8'),
            stderr=subprocess.STDOUT)
        wait_until(lambda: os.path.getsize(self.path) > 0, 10, interval=0.05, what='dbus-monitor')

    def poweroff_after(self, since):
        """The stamp of the first PowerOff seen after `since` (epoch s), or None."""
        with open(self.path, encoding='utf-8') as f:
            for line in f:
                fields = line.rstrip('\n').split('\t')
                if len(fields) >= 8 and fields[0] == 'mc' and fields[7] == 'PowerOff' \
                        and fields[5] == MANAGER_PATH and float(fields[1]) > since:
                    return float(fields[1])
        return None

    def stop(self):
        self.process.terminate()
        self.process.wait(5)


# -- the report -----------------------------------------------------------------------

def entry(zax, floor, goal, met, ratio=None):
    if ratio is None and floor:
        ratio = zax / floor
    return {'zax': round(zax, 2), 'floor': None if floor is None else round(floor, 2),
            'ratio': None if ratio is None else round(ratio, 3), 'goal': goal, 'met': bool(met)}


def versus_floor(zax, floor, limit):
    ratio = zax / floor
    return entry(zax, floor, f'ratio <= {limit}', round(ratio, 3) <= limit, ratio)


def report(startup, peak, idle, armed, late, about):
    zi, za = idle['zax'], armed['zax']
    all_late = late['delay'] + late['absolute']
    median_late, max_late = statistics.median(all_late), max(all_late)
    growth = (about[ABOUT_CYCLES] - about[ABOUT_CYCLES_EARLY]) / (ABOUT_CYCLES - ABOUT_CYCLES_EARLY)
    return {
        'startup_map_ms': versus_floor(startup['zax']['map'], startup['floor']['map'], 1.0),
        'first_paint_ms': versus_floor(startup['zax']['paint'], startup['floor']['paint'], 1.0),
        'rss_kib': versus_floor(peak['zax'], peak['floor'], 1.1),
        'idle_cpu_ms_per_s': versus_floor(zi['cpu_ms_per_s'], idle['floor']['cpu_ms_per_s'], 1.0),
        'idle_wakeups_per_s': versus_floor(zi['wakeups_per_s'], idle['floor']['wakeups_per_s'], 1.0),
        'armed_cpu_ms_per_s': entry(za['cpu_ms_per_s'], armed['floor']['cpu_ms_per_s'],
                                    f'<= {ARMED_CPU_GOAL_MS_PER_S:g}',
                                    za['cpu_ms_per_s'] <= ARMED_CPU_GOAL_MS_PER_S),
        'armed_wakeups_per_s': entry(za['wakeups_per_s'], armed['floor']['wakeups_per_s'],
                                     f'<= {ARMED_WAKEUPS_GOAL_PER_S:g}',
                                     za['wakeups_per_s'] <= ARMED_WAKEUPS_GOAL_PER_S),
        'poweroff_late_ms_median': entry(median_late, None, f'<= {POWEROFF_MEDIAN_GOAL_MS:g}',
                                         0 <= median_late <= POWEROFF_MEDIAN_GOAL_MS),
        'poweroff_late_ms_max': entry(max_late, None, f'<= {POWEROFF_MAX_GOAL_MS:g}',
                                      0 <= min(all_late) and max_late <= POWEROFF_MAX_GOAL_MS),
        'about_growth_kib_per_cycle': entry(growth, None, f'<= {ABOUT_GOAL_KIB_PER_CYCLE:g}',
                                            growth <= ABOUT_GOAL_KIB_PER_CYCLE),
    }


def details(late, about):
    lines = []
    for mode, values in late.items():
        ordered = sorted(values)
        lines.append(f'PowerOff after the target second, {mode} ({len(values)}): median '
                     f'{statistics.median(values):.2f} ms, min {ordered[0]:.2f}, max {ordered[-1]:.2f}; '
                     + ' '.join(f'{v:.1f}' for v in values))
    grown = about[ABOUT_CYCLES] - about[ABOUT_CYCLES_EARLY]
    verdict = 'within' if grown <= ABOUT_RESIDENT_GOAL_KIB else 'NOT within'
    lines.append(f'About window: resident {about[0]} KiB before, {about[ABOUT_CYCLES_EARLY]} after '
                 f'{ABOUT_CYCLES_EARLY} cycles, {about[ABOUT_CYCLES]} after {ABOUT_CYCLES}: '
                 f'{grown:+d} KiB, {verdict} 1 MiB')
    lines.append('armed: the floor column is the floor idling on beside the armed program')
    return lines


def table(result):
    def cell(value):
        if value is None:
            return '-'
        if isinstance(value, bool):
            return 'yes' if value else 'NO'
        return f'{value:g}' if isinstance(value, (int, float)) else str(value)
    rows = [('figure', 'zax', 'floor', 'zax/floor', 'goal', 'met')]
    rows += [(name, *(cell(result[name][k]) for k in ('zax', 'floor', 'ratio', 'goal', 'met')))
             for name in METRICS]
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    out = []
    for n, r in enumerate(rows):
        out.append('  '.join(c.ljust(w) if i in (0, 4) else c.rjust(w) for i, (c, w) in enumerate(zip(r, widths))))
        if n == 0:
            out.append('  '.join('-' * w for w in widths))
    return '\n'.join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('build_dir')
    parser.add_argument('--json', action='store_true', help='print one JSON object instead of the table')
    args = parser.parse_args()
    for name in ('zax', 'zax-floor', 'zax-x-probe'):
        path = os.path.join(args.build_dir, 'bin', name)
        if not os.access(path, os.X_OK):
            sys.exit(f'run_bench.py: {path} is missing (build the project, with libxcb-damage0-dev '
                     'installed, first)')

    began = time.monotonic()
    folder = tempfile.mkdtemp(prefix='zax-bench-')
    output = os.path.join(os.path.abspath(args.build_dir), 'bench-output')
    try:
        with Desktop(name='bench', tray=True, accessibility=False, output_dir=output) as desktop:
            bench = Bench(args.build_dir, desktop, folder)
            log(f'load average at the start: {os.getloadavg()}')
            startup = bench.startup(STARTUP_PAIRS)
            peak, idle, armed = bench.idle_and_armed()
            monitor = BusMonitor(desktop, folder)
            try:
                late = bench.shutdowns(monitor, SHUTDOWNS_PER_MODE)
            finally:
                monitor.stop()
            about = bench.about_cycles()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    result = report(startup, peak, idle, armed, late, about)
    notes = details(late, about)
    notes.append(f'load average at the end: {os.getloadavg()}; the run took {time.monotonic() - began:.0f} s')
    if args.json:
        for line in notes:
            log(line)
        print(json.dumps(result, indent=2, ensure_ascii=False))
    else:
        print(table(result))
        print()
        print('\n'.join(notes))


if __name__ == '__main__':
    main()
