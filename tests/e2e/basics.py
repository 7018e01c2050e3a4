"""What every part of the end-to-end harness shares: its error, the program's
main window title, and waiting for a condition (never for a fixed time)."""

import time

MAIN_TITLE = 'ZAX定时关机'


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
