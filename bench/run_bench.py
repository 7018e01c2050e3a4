#!/usr/bin/python3
"""Measures the real program on a private test desktop (tests/e2e/harness.py):
start-up time, memory, idle CPU, idle wake-ups, and how close to its target
second a timed shutdown reaches the (fake) logind.

Usage: /usr/bin/python3 bench/run_bench.py BUILD_DIR [--quick]
Prints one JSON object; nothing here sends a request beyond the private bus.
"""

import json
import math
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tests', 'e2e'))

from harness import MAIN_TITLE, MANAGER_PATH, Desktop, wait_until  # noqa: E402

CLK_TCK = os.sysconf('SC_CLK_TCK')
DELAY_RADIO = (80, 55)        # circle of 单选框2_延时
DELAY_HOURS = (177, 54)       # 编辑框6_小时
DELAY_MINUTES = (224, 54)     # 编辑框7_分钟
ARM_SHUTDOWN = (35, 96)       # 超级按钮1_定时关机


def cpu_seconds(pid):
    with open(f'/proc/{pid}/stat') as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLK_TCK


def context_switches(pid):
    total = 0
    for task in os.listdir(f'/proc/{pid}/task'):
        with open(f'/proc/{pid}/task/{task}/status') as f:
            for line in f:
                if line.startswith(('voluntary_ctxt_switches', 'nonvoluntary_ctxt_switches')):
                    total += int(line.split()[1])
    return total


def memory_kib(pid):
    out = {}
    with open(f'/proc/{pid}/status') as f:
        for line in f:
            key, _, value = line.partition(':')
            if key in ('VmRSS', 'VmHWM'):
                out[key] = int(value.split()[0])
    return out


def start_up(desktop, runs):
    times = []
    for _ in range(runs):
        t0 = time.monotonic()
        program = desktop.start_program(binary=BIN)
        times.append(time.monotonic() - t0)
        program.kill()
        desktop.wait_window_gone(MAIN_TITLE)
    return times


def idle(desktop, seconds):
    program = desktop.start_program(binary=BIN)
    time.sleep(3)
    cpu0, cs0 = cpu_seconds(program.pid), context_switches(program.pid)
    time.sleep(seconds)
    cpu1, cs1 = cpu_seconds(program.pid), context_switches(program.pid)
    mem = memory_kib(program.pid)
    program.kill()
    desktop.wait_window_gone(MAIN_TITLE)
    return {'cpu_percent': round(100 * (cpu1 - cpu0) / seconds, 3),
            'wakeups_per_second': round((cs1 - cs0) / seconds, 2),
            'rss_kib': mem.get('VmRSS'), 'peak_rss_kib': mem.get('VmHWM')}


def shutdown_accuracy(desktop):
    """Arms a one-minute timed shutdown and returns how long after its target
    second the PowerOff call arrived."""
    program = desktop.start_program(binary=BIN)
    win = desktop.find_window(MAIN_TITLE)
    desktop.click(win, *DELAY_RADIO)  # enables the delay fields
    desktop.click(win, *DELAY_HOURS)
    desktop.key('ctrl+a')
    desktop.type_text('0')
    desktop.click(win, *DELAY_MINUTES)
    desktop.key('ctrl+a')
    desktop.type_text('1')
    # Click well inside a second, so the arming second is known from outside.
    now = time.time()
    time.sleep((1.3 - (now % 1.0)) % 1.0)
    before = time.time()
    desktop.click(win, *ARM_SHUTDOWN)
    after = time.time()
    if math.floor(before) != math.floor(after):
        program.kill()
        raise RuntimeError('the arming click straddled a second boundary; run again')
    target = math.floor(before) + 60
    mock = desktop.logind._mock(MANAGER_PATH)  # pylint: disable=protected-access
    # The mock stamps calls in whole seconds: poll it finely around the target instead.
    time.sleep(max(0.0, target - 0.5 - time.time()))
    deadline = time.time() + 30
    while time.time() < deadline:
        if any(str(c[1]) == 'PowerOff' for c in mock.GetCalls()):
            seen = time.time()
            break
        time.sleep(0.002)
    else:
        program.kill()
        raise RuntimeError('no PowerOff within 30 s of the target')
    program.kill()
    return round(seen - target, 4)


def main():
    global BIN  # pylint: disable=global-statement
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    BIN = os.path.join(os.path.abspath(sys.argv[1]), 'bin', 'zax')
    quick = '--quick' in sys.argv
    with Desktop(name='bench', tray=True, accessibility=False) as desktop:
        ups = start_up(desktop, 3 if quick else 7)
        result = {'startup_seconds_median': round(statistics.median(ups), 3),
                  'startup_seconds_max': round(max(ups), 3)}
        result.update(idle(desktop, 10 if quick else 30))
        if not quick:
            result['poweroff_after_target_seconds'] = shutdown_accuracy(desktop)
    print(json.dumps(result, indent=2))


if __name__ == '__main__':
    main()
