#!/usr/bin/python3
"""Prints the accessibility tree of the desktop's applications as JSON.

Run by harness.py in a child process with the test desktop's private session
bus: pyatspi binds to the accessibility bus it finds when it is imported, so
a long-lived test process that sets up several desktops cannot use it itself.

    atspi_query.py [--app NAME] [--window TITLE]

Each node: role, name, description, text (Text interface, else null), value
(Value interface, else null), states, interfaces, extents [x, y, w, h] on the
screen, path (child indexes from the application) and children.
"""

import argparse
import json
import sys

import pyatspi  # Debian: python3-pyatspi, gir1.2-atspi-2.0

MAX_DEPTH = 25


def node(acc, path, depth):
    info = {'role': acc.getRoleName(), 'name': acc.name or '', 'path': path}
    try:
        info['description'] = acc.description or ''
    except Exception:  # pylint: disable=broad-except
        info['description'] = ''
    try:
        text = acc.queryText()
        info['text'] = text.getText(0, -1)
    except NotImplementedError:
        info['text'] = None
    except Exception:  # pylint: disable=broad-except
        info['text'] = None
    try:
        info['value'] = acc.queryValue().currentValue
    except Exception:  # pylint: disable=broad-except
        info['value'] = None
    try:
        states = acc.getState().getStates()
        info['states'] = sorted(pyatspi.stateToString(s) for s in states)
    except Exception:  # pylint: disable=broad-except
        info['states'] = []
    try:
        info['interfaces'] = list(pyatspi.listInterfaces(acc))
    except Exception:  # pylint: disable=broad-except
        info['interfaces'] = []
    try:
        box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        info['extents'] = [box.x, box.y, box.width, box.height]
    except Exception:  # pylint: disable=broad-except
        info['extents'] = None
    children = []
    if depth < MAX_DEPTH:
        for i in range(acc.childCount):
            try:
                child = acc.getChildAtIndex(i)
            except Exception:  # pylint: disable=broad-except
                continue
            if child is not None:
                children.append(node(child, path + [i], depth + 1))
    info['children'] = children
    return info


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--app', help='only the application with this name')
    parser.add_argument('--window', help='only top-level objects with this name')
    args = parser.parse_args()
    desktop = pyatspi.Registry.getDesktop(0)
    apps = []
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None or (args.app and app.name != args.app):
            continue
        tops = []
        for j in range(app.childCount):
            top = app.getChildAtIndex(j)
            if top is None or (args.window and top.name != args.window):
                continue
            tops.append(node(top, [j], 1))
        apps.append({'role': app.getRoleName(), 'name': app.name or '', 'children': tops})
    json.dump(apps, sys.stdout, ensure_ascii=False)


if __name__ == '__main__':
    main()
