"""Reading the program's widgets over AT-SPI (atspi_query.py runs in a process
of its own on the desktop's session bus), and hearing the events a screen
reader acts on (atspi_events.py, likewise). AccessibilityMixin is that part of
harness.Desktop."""

import json
import os
import sys

from basics import HarnessError, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = '/usr/bin/python3' if os.path.exists('/usr/bin/python3') else sys.executable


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


class Listener:
    """The accessibility events of some types since it started
    (Desktop.listen_accessibility)."""

    def __init__(self, desktop, name):
        self.desktop = desktop
        self.name = name

    def heard(self):
        """[{type, detail1, role, name, description, focused}] in order."""
        lines = self.desktop.helper_log(self.name).splitlines()
        events = [json.loads(line) for line in lines if line.startswith('{')]
        return [e for e in events if 'ready' not in e]

    def stop(self):
        self.desktop.stop_helper(self.name)


class AccessibilityMixin:
    """harness.Desktop's accessibility queries."""

    def listen_accessibility(self, *event_types):
        """Start hearing events of these AT-SPI types (such as
        'object:property-change:accessible-description') from every
        application; a program sends them once the listener is registered,
        which this waits for. Returns a Listener; the desktop's stop() ends it."""
        if not self.accessibility:
            raise HarnessError('this desktop runs without accessibility')
        # A name (and so a log) of its own for every listener of the desktop's life.
        self._listeners = getattr(self, '_listeners', 0) + 1
        name = f'atspi-events-{self._listeners}'
        self.spawn_helper(name, [PYTHON, os.path.join(HERE, 'atspi_events.py'), *event_types])
        wait_until(lambda: '"ready"' in self.helper_log(name), 10, what='the accessibility listener')
        return Listener(self, name)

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
