"""Wayland desktops for end-to-end tests. Everything but the display is
harness.Desktop's: the private system bus with the fake logind, the private
session bus, the accessibility bus and the program's start.

WestonDesktop: weston on its headless backend with Xwayland, in place of Xvfb
and openbox.

X clients go to weston's Xwayland (`display`, read from weston's log), Wayland
clients to `wayland_display`, a socket in the desktop's own XDG_RUNTIME_DIR.
The program starts as in a Wayland session: WAYLAND_DISPLAY and DISPLAY set,
XDG_SESSION_TYPE=wayland and no QT_QPA_PLATFORM, unless start_program is
given a qt_platform.

The headless backend has no input devices, so Xwayland has no seat, and X
requests that read or warp the pointer (xdotool's mousemove and
getmouselocation) crash Xwayland 22. Clicks go in as XTEST motion and button
events (xte), which Xwayland delivers to the X window under its pointer.
Xwayland is rootless: the root window holds no picture, each window its own.

NestedWestonDesktop: weston's X11 backend filling an Xvfb screen, for native
Wayland clients (QT_QPA_PLATFORM=wayland). Weston's output lies exactly over
the screen, so a picture of the screen is a picture of the output, and clicks
made on Xvfb reach weston's seat and, through it, the Wayland client under the
pointer. Wayland tells clients nothing of where their windows are: tests find
them on the screen by their pixels.
"""

import os
import re

from harness import Desktop, HarnessError, Picture, wait_until

SOCKET = 'wayland-zax'


class _WaylandSession:
    """What both weston desktops share: weston started with its socket in
    the desktop's runtime folder, and a Wayland session's environment."""

    wayland_display = None

    def _start_weston(self, backend_args, ready, what):
        """Start weston with `backend_args`; wait until `ready(log)` (weston's
        log so far) returns something and its socket exists; return that."""
        width, height = self.screen.split('x')[:2]
        self._spawn('weston', ['weston', *backend_args, f'--socket={SOCKET}', f'--width={width}',
                               f'--height={height}', '--idle-time=0'])
        socket = os.path.join(self.env()['XDG_RUNTIME_DIR'], SOCKET)

        def look():
            if self._helpers['weston'].poll() is not None:
                raise HarnessError('weston exited: ' + self.helper_log('weston'))
            return os.path.exists(socket) and ready(self.helper_log('weston'))
        try:
            found = wait_until(look, 20, what=what)
        except TimeoutError as e:
            raise HarnessError(f'{e}: {self.helper_log("weston")}') from e
        self.wayland_display = SOCKET
        return found

    def env(self):
        env = super().env()
        if self.wayland_display is not None:
            env['WAYLAND_DISPLAY'] = self.wayland_display
            env['XDG_SESSION_TYPE'] = 'wayland'
        return env


class WestonDesktop(_WaylandSession, Desktop):
    """See the module documentation."""

    qt_platform = None

    def __init__(self, name='weston', accessibility=True, lang='C.UTF-8', screen='1024x768x24',
                 output_dir=None):
        super().__init__(name=name, tray=None, accessibility=accessibility, lang=lang,
                         screen=screen, output_dir=output_dir)

    def _start_display(self):
        def xwayland_display(log):
            m = re.search(r'xserver listening on display (:\d+)', log)
            return m.group(1) if m else None
        self.display = self._start_weston(['--backend=headless-backend.so', '--xwayland'], xwayland_display,
                                          'weston and its Xwayland')

    def _start_window_manager(self):
        # Weston manages the X windows itself.
        pass

    # -- the pointer, through XTEST only -------------------------------------

    def click(self, win, x, y, button=1, repeat=1):
        left, top, _, _ = self.geometry(win)
        self._run(['xte', f'mousemove {left + x} {top + y}'] + [f'mouseclick {button}'] * repeat)

    def hover(self, win, x, y):
        left, top, _, _ = self.geometry(win)
        self._run(['xte', f'mousemove {left + x} {top + y}'])

    def park_pointer(self):
        height = int(self.screen.split('x')[1])
        self._run(['xte', f'mousemove 0 {height - 1}'])

    # -- pictures: of a window only ------------------------------------------

    def grab(self, name=None, win=None, rect=None):
        if win is None or rect is not None:
            raise HarnessError('rootless Xwayland: only a window can be grabbed')
        picture = Picture.from_ppm(self._run_bytes(['import', '-display', self.display, '-window', str(win),
                                                    '-depth', '8', 'ppm:-']))
        if name:
            picture.save_png(os.path.join(self.output_dir, name if name.endswith('.png') else name + '.png'))
        return picture

    def screenshot(self, name, win=None):
        return self.grab(name, win).path


class NestedWestonDesktop(_WaylandSession, Desktop):
    """See the module documentation."""

    qt_platform = 'wayland'

    def __init__(self, name='nested-weston', accessibility=True, lang='C.UTF-8', screen='1024x768x24',
                 output_dir=None):
        super().__init__(name=name, tray=None, accessibility=accessibility, lang=lang,
                         screen=screen, output_dir=output_dir)

    def _start_window_manager(self):
        # No X window manager: weston's window stays where it asks to be, at
        # the top left, as large as the screen.
        def output_shown(log):
            m = re.search(r'x11 output \d+x\d+, window id (\d+)', log)
            return m and self.is_viewable(int(m.group(1)))
        self._start_weston(['--backend=x11-backend.so'], output_shown, "weston's output window")
