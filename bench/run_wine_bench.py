#!/usr/bin/python3
"""The Windows rows of the benchmark: the Windows program under Wine against a
floor (bench/floor/floor_win32.cpp, the least a Win32 program with the same
window costs), on the end-to-end desktop, in ratios.

    flock -o /tmp/zax-e2e.lock /usr/bin/python3 bench/run_wine_bench.py LINUX_BUILD WINDOWS_BUILD [--json]

LINUX_BUILD/bin/zax-x-probe times the start on the X server's side (it starts
the program and watches for its 382 x 111 window's creation and first
damage); WINDOWS_BUILD holds zax.exe, zax_floor_win32.exe and the prefix the
tests made (wine-prefix; run `ctest -L wine` there once). Figures:
  startup_paint_ms   exec of wine → the window's first drawing, median of 7 starts (A B A B)
  working_set_kib    peak resident memory (VmHWM) of the program's process 10 s after the start
Both under Wine, so Wine's own share is in program and floor alike; the ratio is what the program adds.
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tests', 'e2e'))

# pylint: disable=wrong-import-position
from harness import Desktop, wait_until  # noqa: E402

STARTS = 7
SETTLE_SECONDS = 10


def log(message):
    sys.stderr.write(f'wine-bench: {message}\n')


class Bench:
    def __init__(self, linux_build, windows_build, desktop, folder):
        self.probe = os.path.join(linux_build, 'bin', 'zax-x-probe')
        self.prefix = os.path.join(windows_build, 'wine-prefix')
        self.programs = {'zax': os.path.join(windows_build, 'zax.exe'),
                         'floor': os.path.join(windows_build, 'zax_floor_win32.exe')}
        self.desktop = desktop
        self.folder = folder

    def env(self):
        return dict(self.desktop.env(), WINEPREFIX=self.prefix, WINEDEBUG='-all', WINEDLLOVERRIDES='mscoree,mshtml=')

    def wineserver(self, *args):
        subprocess.run(['wineserver', *args], env=self.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)

    def prepare(self):
        self.wineserver('-k')
        self.wineserver('-w')
        self.wineserver('-p')
        subprocess.run(['wine', 'reg', 'add', r'HKCU\Software\Wine\Drivers', '/v', 'Graphics', '/d', 'x11', '/f'],
                       env=self.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        # A session that draws on this desktop, its services running: the
        # starts measured are warm ones.
        self.wineserver('-k')
        self.wineserver('-w')
        self.wineserver('-p')

    def start_paint(self, who, run):
        out = os.path.join(self.folder, f'{who}-{run}.json')
        popen = subprocess.Popen([self.probe, '--out', out, '--size', '382x111', '--', 'wine', self.programs[who]],
                                 env=self.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            wait_until(lambda: os.path.exists(out) and os.path.getsize(out) > 0, 30, interval=0.02,
                       what=f'the start-up probe of {who}')
            with open(out, encoding='utf-8') as f:
                result = json.load(f)
        finally:
            self.end(popen)
        if 'error' in result:
            raise RuntimeError(f'start-up probe of {who}: {result["error"]}')
        return result['paint_ms']

    def end(self, popen):
        # Every program of the prefix but its services ends with the session.
        self.wineserver('-k')
        popen.wait(timeout=30)
        self.wineserver('-w')
        self.wineserver('-p')

    def startup(self):
        runs = {'zax': [], 'floor': []}
        for i in range(STARTS + 1):
            for who in ('zax', 'floor'):
                ms = self.start_paint(who, i)
                if i > 0:  # the first pair warms the caches
                    runs[who].append(ms)
        log('start to first paint ms: ' + '; '.join(f'{w} ' + ' '.join(f'{v:.0f}' for v in r)
                                                      for w, r in runs.items()))
        return {w: statistics.median(r) for w, r in runs.items()}

    def working_set(self, who):
        popen = subprocess.Popen(['wine', self.programs[who]], env=self.env(), stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            time.sleep(SETTLE_SECONDS)
            name = os.path.basename(self.programs[who])
            for pid in os.listdir('/proc'):
                if not pid.isdigit():
                    continue
                try:
                    with open(f'/proc/{pid}/cmdline', 'rb') as f:
                        cmdline = f.read().decode('utf-8', 'replace')
                    if name not in cmdline or f'WINEPREFIX={self.prefix}' not in open(
                            f'/proc/{pid}/environ', 'rb').read().decode('utf-8', 'replace'):
                        continue
                    with open(f'/proc/{pid}/status', encoding='utf-8') as f:
                        for line in f:
                            if line.startswith('VmHWM:'):
                                return int(line.split()[1])
                except OSError:
                    continue
            raise RuntimeError(f'no process of {name}')
        finally:
            self.end(popen)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    as_json = '--json' in sys.argv
    if len(args) != 2:
        sys.exit(__doc__)
    with tempfile.TemporaryDirectory(prefix='zax-wine-bench-') as folder, \
            Desktop(name='wine-bench', tray='xfce4-panel', accessibility=False) as desktop:
        bench = Bench(args[0], args[1], desktop, folder)
        bench.prepare()
        paint = bench.startup()
        memory = {who: bench.working_set(who) for who in ('zax', 'floor')}
        bench.wineserver('-k')
    result = {
        'wine_startup_paint_ms': {'zax': paint['zax'], 'floor': paint['floor'],
                                  'ratio': round(paint['zax'] / paint['floor'], 2)},
        'wine_working_set_kib': {'zax': memory['zax'], 'floor': memory['floor'],
                                 'ratio': round(memory['zax'] / memory['floor'], 2)},
    }
    if as_json:
        print(json.dumps(result))
        return
    print(f'{"figure":24} {"zax":>10} {"floor":>10} {"ratio":>7}')
    for name, row in result.items():
        print(f'{name:24} {row["zax"]:>10.0f} {row["floor"]:>10.0f} {row["ratio"]:>7.2f}')


if __name__ == '__main__':
    main()
