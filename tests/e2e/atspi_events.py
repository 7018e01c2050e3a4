#!/usr/bin/python3
"""Prints, one JSON object a line, the accessibility events that the
desktop's applications send, as a screen reader receives them.

Run by accessibility.py in a process of its own on the test desktop's
session bus (pyatspi binds to the accessibility bus when it is imported):

    atspi_events.py EVENT_TYPE...

First a line {"ready": true} once the listeners are registered (the
applications send these events from then on), then one line per event:
type, detail1, and the source's role, name, description and whether it had
the focus when the event was read.
"""

import json
import sys

import pyatspi  # Debian: python3-pyatspi, gir1.2-atspi-2.0


def on_event(event):
    record = {'type': event.type, 'detail1': event.detail1}
    try:
        source = event.source
        record.update({
            'role': source.getRoleName(),
            'name': source.name or '',
            'description': source.description or '',
            'focused': source.getState().contains(pyatspi.STATE_FOCUSED),
        })
    except Exception as e:  # pylint: disable=broad-except
        record['error'] = str(e)    # gone before it could be read
    print(json.dumps(record, ensure_ascii=False), flush=True)


def main():
    for kind in sys.argv[1:]:
        pyatspi.Registry.registerEventListener(on_event, kind)
    print(json.dumps({'ready': True}), flush=True)
    pyatspi.Registry.start()


if __name__ == '__main__':
    main()
