"""The X side of the test desktop: Xvfb (divided into screens by RandR
monitors), openbox, and what a test does with windows: find them, read their
place and the window manager's properties, click and type (xdotool),
popups, pictures and the clipboard. XMixin is that part of harness.Desktop."""

import os
import re
import select
import struct
import subprocess
import time
import zlib
from typing import NamedTuple

from basics import HarnessError, wait_until
from private_bus import die_with_parent


class Picture:
    """An RGB picture of the screen or of part of it (Desktop.grab)."""

    def __init__(self, width, height, data, path=None):
        if len(data) != width * height * 3:
            raise HarnessError(f'{len(data)} bytes are no {width}x{height} RGB picture')
        self.width = width
        self.height = height
        self.data = bytes(data)
        self.path = path

    @classmethod
    def from_ppm(cls, raw):
        # P6: magic, width, height, maximum, each followed by white space
        # (comments allowed in between), then the pixels.
        tokens, pos = [], 0
        while len(tokens) < 4:
            while raw[pos:pos + 1].isspace():
                pos += 1
            if raw[pos:pos + 1] == b'#':
                pos = raw.index(b'\n', pos) + 1
                continue
            end = pos
            while not raw[end:end + 1].isspace():
                end += 1
            tokens.append(raw[pos:end])
            pos = end
        if tokens[0] != b'P6' or int(tokens[3]) != 255:
            raise HarnessError(f'not an 8-bit PPM picture: {tokens!r}')
        width, height = int(tokens[1]), int(tokens[2])
        return cls(width, height, raw[pos + 1:pos + 1 + width * height * 3])

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def crop(self, rect):
        """The part (left, top, width, height) of this picture."""
        left, top, width, height = rect
        if left < 0 or top < 0 or left + width > self.width or top + height > self.height:
            raise HarnessError(f'{rect} lies outside a {self.width}x{self.height} picture')
        rows = [self.data[((top + y) * self.width + left) * 3:((top + y) * self.width + left + width) * 3]
                for y in range(height)]
        return Picture(width, height, b''.join(rows))

    def pixels(self):
        data = self.data
        return (tuple(data[i:i + 3]) for i in range(0, len(data), 3))

    def count(self, predicate):
        """How many pixels (r, g, b) satisfy `predicate`."""
        return sum(1 for p in self.pixels() if predicate(p))

    def differing(self, other):
        """How many pixels differ from those of `other`, a picture of the same size."""
        if (self.width, self.height) != (other.width, other.height):
            raise HarnessError('pictures of different sizes')
        a, b = self.data, other.data
        return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])

    def save_png(self, path):
        stride = self.width * 3
        raw = b''.join(b'\x00' + self.data[y * stride:(y + 1) * stride] for y in range(self.height))

        def chunk(tag, body):
            return (struct.pack('>I', len(body)) + tag + body
                    + struct.pack('>I', zlib.crc32(tag + body) & 0xffffffff))
        with open(path, 'wb') as f:
            f.write(b'\x89PNG\r\n\x1a\n'
                    + chunk(b'IHDR', struct.pack('>IIBBBBB', self.width, self.height, 8, 2, 0, 0, 0))
                    + chunk(b'IDAT', zlib.compress(raw, 6)) + chunk(b'IEND', b''))
        self.path = path
        return path


class Monitor(NamedTuple):
    """One screen of a desktop divided into several (Desktop(monitors=...)):
    a RandR monitor, which Qt and openbox take for a screen of its own. The
    primary one carries the display's output; the others none."""
    name: str
    x: int
    y: int
    width: int
    height: int
    primary: bool = False

    @property
    def rect(self):
        return (self.x, self.y, self.width, self.height)


def lies_within(rect, area):
    """Whether the rectangle (x, y, width, height) lies whole within `area`."""
    x, y, w, h = rect
    ax, ay, aw, ah = area
    return ax <= x and ay <= y and x + w <= ax + aw and y + h <= ay + ah


class XMixin:
    """harness.Desktop's display, window manager and windows."""

    # The display and its window manager; another kind of desktop
    # (weston_desktop.py) brings its own.
    # The display and its window manager; another kind of desktop
    # (weston_desktop.py) brings its own.
    def _start_display(self):
        self._start_xvfb()
        if self.monitors:
            for monitor in self.monitors:
                self.plug_monitor(monitor)

    def _start_window_manager(self):
        self._spawn('openbox', ['openbox', '--sm-disable'])
        wait_until(self._wm_running, 10, what='openbox')

    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        try:
            # pylint: disable=consider-using-with
            with open(self._log('xvfb'), 'ab') as log:
                process = subprocess.Popen(
                    ['Xvfb', '-displayfd', str(write_fd), '-screen', '0', self.screen,
                     '-nolisten', 'tcp', '-noreset'],
                    stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                    pass_fds=(write_fd,), start_new_session=True, preexec_fn=die_with_parent)
            self._helpers['xvfb'] = process
            os.close(write_fd)
            write_fd = None
            number = b''
            deadline = time.monotonic() + 20
            while not number.endswith(b'\n'):
                if time.monotonic() > deadline or process.poll() is not None:
                    raise HarnessError('Xvfb did not start: ' + self.helper_log('xvfb'))
                if not select.select([read_fd], [], [], 0.2)[0]:
                    continue
                chunk = os.read(read_fd, 16)
                if not chunk:
                    raise HarnessError('Xvfb did not start: ' + self.helper_log('xvfb'))
                number += chunk
            self.display = ':' + number.decode().strip()
        finally:
            os.close(read_fd)
            if write_fd is not None:
                os.close(write_fd)

    def _wm_running(self):
        out = self._run(['xprop', '-root', '_NET_SUPPORTING_WM_CHECK'], check=False)
        return 'window id #' in out

    # -- screens: RandR monitors --------------------------------------------------

    def _output(self):
        """The name of the display's one output (Xvfb's 'screen')."""
        m = re.search(r'^(\S+) connected', self._run(['xrandr', '--query']), re.M)
        if not m:
            raise HarnessError('xrandr shows no connected output')
        return m.group(1)

    def plug_monitor(self, monitor):
        """Add a screen (a Monitor); the primary one takes the display's output."""
        millimetres = [round(v * 25.4 / 96) for v in (monitor.width, monitor.height)]
        geometry = (f'{monitor.width}/{millimetres[0]}x{monitor.height}/{millimetres[1]}'
                    f'+{monitor.x}+{monitor.y}')
        output = self._output() if monitor.primary else 'none'
        self._run(['xrandr', '--setmonitor', monitor.name, geometry, output])
        if monitor.primary:
            self._run(['xrandr', '--output', output, '--primary'])
        wait_until(lambda: monitor.rect in self.monitor_rects(), 5, what=f'monitor {monitor.name}')

    def unplug_monitor(self, name):
        """Remove the screen `name`, as when a monitor is unplugged."""
        self._run(['xrandr', '--delmonitor', name])
        wait_until(lambda: name not in self._monitor_list(), 5, what=f'monitor {name} to go')

    def _monitor_list(self):
        # ' 0: +*RIGHT 1920/508x1200/318+1280+0  screen'
        found = {}
        for m in re.finditer(r'^\s*\d+: [+*]*(\S+) (\d+)/\d+x(\d+)/\d+\+(-?\d+)\+(-?\d+)',
                             self._run(['xrandr', '--listmonitors']), re.M):
            found[m.group(1)] = (int(m.group(4)), int(m.group(5)), int(m.group(2)), int(m.group(3)))
        return found

    def monitor_rects(self):
        """(x, y, width, height) of each screen, as the display has them now."""
        return list(self._monitor_list().values())

    def screen_of(self, rect):
        """The screen (x, y, width, height) on which `rect` lies whole, None if
        it lies whole on none."""
        return next((area for area in self.monitor_rects() if lies_within(rect, area)), None)

    # -- windows --------------------------------------------------------------

    def xdotool(self, *args, check=True):
        return self._run(['xdotool', *[str(a) for a in args]], check=check)

    def find_windows(self, title=None, wm_class=None, visible=True):
        """Window ids (ints) whose title (or WM_CLASS) matches exactly."""
        args = ['search']
        if visible:
            args.append('--onlyvisible')
        if title is not None:
            args += ['--name', '^' + re.escape(title) + '$']
        elif wm_class is not None:
            args += ['--class', '^' + re.escape(wm_class) + '$']
        else:
            args += ['--name', '.*']
        out = self.xdotool(*args, check=False)
        return [int(line) for line in out.split() if line.strip().isdigit()]

    def find_window(self, title, timeout=10.0, program=None):
        """The id of the visible window titled `title`, waiting for it."""
        def look():
            if program is not None and not program.running():
                raise HarnessError(f'the program exited ({program.returncode}) before showing '
                                   f'{title!r}:\n{program.log()}')
            found = self.find_windows(title)
            return found[0] if found else None
        return wait_until(look, timeout, what=f'window {title!r}')

    def wait_window_gone(self, title, timeout=10.0):
        wait_until(lambda: not self.find_windows(title), timeout,
                   what=f'window {title!r} to go away')

    def window_info(self, win):
        """xwininfo's facts: x, y (on the screen), width, height, map_state,
        override_redirect, top_level (a child of the root window)."""
        # xwininfo also asks about the window manager's frame, which goes away
        # while a window is being hidden: asked again then, the answer is
        # about the window as it is now.
        for attempt in range(5):
            try:
                out = self._run(['xwininfo', '-stats', '-children', '-id', str(win)])
                break
            except HarnessError as e:
                if attempt == 4 or "Can't get frame geometry" not in str(e):
                    raise
                time.sleep(0.05)

        def field(label):
            m = re.search(r'^\s*' + re.escape(label) + r':\s*(.+)$', out, re.M)
            return m.group(1).strip() if m else None
        return {
            'x': int(field('Absolute upper-left X')),
            'y': int(field('Absolute upper-left Y')),
            'width': int(field('Width')),
            'height': int(field('Height')),
            'map_state': field('Map State'),
            'override_redirect': field('Override Redirect State') == 'yes',
            'top_level': '(the root window)' in (field('Parent window id') or ''),
        }

    def geometry(self, win):
        """(x, y, width, height) of the client area on the screen."""
        info = self.window_info(win)
        return info['x'], info['y'], info['width'], info['height']

    def outer_geometry(self, win):
        """(x, y, width, height) of the window with the window manager's frame."""
        x, y, w, h = self.geometry(win)
        left, right, top, bottom = self.frame_extents(win) or (0, 0, 0, 0)
        return x - left, y - top, w + left + right, h + top + bottom

    def is_viewable(self, win):
        return self.window_info(win)['map_state'] == 'IsViewable'

    def prop(self, win, name):
        """xprop's text for one property, or None when it is not set."""
        out = self._run(['xprop', '-id', str(win), name], check=False)
        if 'not found' in out or 'no such atom' in out or '=' not in out:
            return None
        return out.split('=', 1)[1].strip()

    def frame_extents(self, win):
        """(left, right, top, bottom) of the WM's frame, None if it set none."""
        value = self.prop(win, '_NET_FRAME_EXTENTS')
        if value is None:
            return None
        return tuple(int(v) for v in value.split(','))

    def has_frame(self, win):
        """Whether the window manager decorates the window."""
        extents = self.frame_extents(win)
        return extents is not None and any(extents)

    def motif_hints(self, win):
        value = self.prop(win, '_MOTIF_WM_HINTS')
        return None if value is None else tuple(int(v, 0) for v in value.split(','))

    def wm_class(self, win):
        value = self.prop(win, 'WM_CLASS')
        return None if value is None else tuple(re.findall(r'"([^"]*)"', value))

    def wm_state(self, win):
        """ICCCM WM_STATE: 'Normal', 'Iconic', 'Withdrawn', or None when unset."""
        out = self._run(['xprop', '-id', str(win), 'WM_STATE'], check=False)
        m = re.search(r'window state:\s*(\w+)', out)
        return m.group(1) if m else None

    def net_wm_state(self, win):
        """The atoms of _NET_WM_STATE, e.g. {'_NET_WM_STATE_HIDDEN'}."""
        value = self.prop(win, '_NET_WM_STATE')
        return {v.strip() for v in value.split(',') if v.strip()} if value else set()

    def client_list(self):
        """The window manager's list of managed windows (what task bars show)."""
        out = self._run(['xprop', '-root', '_NET_CLIENT_LIST'], check=False)
        return [int(v, 16) for v in re.findall(r'0x[0-9a-fA-F]+', out)]

    def window_types(self, win):
        """The atoms of _NET_WM_WINDOW_TYPE."""
        value = self.prop(win, '_NET_WM_WINDOW_TYPE')
        return [v.strip() for v in value.split(',') if v.strip()] if value else []

    def program_windows(self, instance=None, visible=True):
        """Client windows whose WM_CLASS instance is `instance` (default: the
        program's, from $ZAX_BIN), also those without a title."""
        instance = instance or os.path.basename(os.environ.get('ZAX_BIN', 'zax'))
        args = ['search']
        if visible:
            args.append('--onlyvisible')
        out = self.xdotool(*args, '--classname', '^' + re.escape(instance) + '$', check=False)
        return [int(line) for line in out.split() if line.strip().isdigit()]

    # -- the pointer and the keyboard -------------------------------------------

    def move_pointer(self, x, y):
        """Move the pointer to (x, y) on the screen; return once X has it there.
        (xdotool's own --sync waits for the pointer to leave where it was, and
        so stalls for 15 s when it is there already.)"""
        if self.pointer() == (x, y):
            return
        self.xdotool('mousemove', x, y)
        wait_until(lambda: self.pointer() == (x, y), 5, interval=0.02, what=f'the pointer to reach {(x, y)}')

    def click(self, win, x, y, button=1, repeat=1):
        """Click at (x, y) relative to the window's client area."""
        self.hover(win, x, y)
        self.xdotool('click', '--repeat', repeat, button)

    def hover(self, win, x, y):
        left, top = self.geometry(win)[:2]
        self.move_pointer(left + x, top + y)

    def park_pointer(self):
        """Move the pointer to the bottom left corner, away from every window."""
        height = int(self.screen.split('x')[1])
        self.move_pointer(0, height - 1)

    def pointer(self):
        """(x, y) of the pointer on the screen."""
        out = self.xdotool('getmouselocation', '--shell')
        return tuple(int(re.search(rf'^{axis}=(-?\d+)', out, re.M).group(1)) for axis in ('X', 'Y'))

    def type_text(self, text, delay_ms=30):
        """Type into whatever has the keyboard focus."""
        self.xdotool('type', '--delay', delay_ms, '--', text)

    def key(self, *keys):
        """Press keys such as 'ctrl+a', 'Return', 'BackSpace'."""
        self.xdotool('key', '--', *keys)

    # -- popups and other windows ------------------------------------------

    def popup_windows(self, wm_class=None):
        """Visible override-redirect windows (menus, tooltips), newest last."""
        args = ['search', '--onlyvisible']
        args += ['--class', '^' + re.escape(wm_class) + '$'] if wm_class else ['--name', '.*']
        found = [int(v) for v in self.xdotool(*args, check=False).split()]
        popups = []
        for win in found:
            try:
                info = self.window_info(win)
            except HarnessError:
                continue
            # Embedded tray icons are override-redirect too, but not top-level;
            # GTK keeps a small one mapped off the screen.
            on_screen = info['x'] + info['width'] > 0 and info['y'] + info['height'] > 0
            if info['override_redirect'] and info['top_level'] and on_screen \
                    and info['map_state'] == 'IsViewable' and info['width'] > 1 and info['height'] > 1:
                popups.append(win)
        return popups

    def menu_popups(self, wm_class=None):
        """The visible popups that are not tooltips (menus)."""
        return [w for w in self.popup_windows(wm_class)
                if '_NET_WM_WINDOW_TYPE_TOOLTIP' not in self.window_types(w)]

    # Qt leaves popups (menus) out of its accessibility tree, so a menu's
    # items are seen on a screenshot of the popup, not read as text.
    def wait_popup(self, wm_class=None, timeout=5.0, exclude=()):
        return wait_until(lambda: next((w for w in self.popup_windows(wm_class)
                                        if w not in exclude), None),
                          timeout, what='a popup window')

    # -- screenshots --------------------------------------------------------

    def screenshot(self, name, win=None):
        """Save the screen (or one window's area) as <output>/<name>.png."""
        path = os.path.join(self.output_dir, name if name.endswith('.png') else name + '.png')
        argv = ['import', '-display', self.display, '-window', 'root']
        if win is not None:
            x, y, w, h = self.geometry(win)
            argv += ['-crop', f'{w}x{h}+{x}+{y}', '+repage']
        self._run(argv + [path])
        return path

    def grab(self, name=None, win=None, rect=None):
        """A Picture of the screen (or of one window's client area, or of the
        screen's `rect` (x, y, width, height)); with `name`, also kept as
        <output>/<name>.png. One capture serves both, so what a test measures
        is what the kept file shows."""
        argv = ['import', '-display', self.display, '-window', 'root']
        if win is not None:
            rect = self.geometry(win)
        if rect is not None:
            x, y, w, h = rect
            argv += ['-crop', f'{w}x{h}+{x}+{y}', '+repage']
        argv += ['-depth', '8', 'ppm:-']
        picture = Picture.from_ppm(self._run_bytes(argv))
        if name:
            picture.save_png(os.path.join(self.output_dir,
                                          name if name.endswith('.png') else name + '.png'))
        return picture

    # -- reading texts: the clipboard ---------------------------------------

    def clipboard(self):
        """The CLIPBOARD selection's text ('' when nobody owns it)."""
        return self._run(['xsel', '--clipboard', '--output'], check=False)

    def copy_field_text(self, win, x, y, timeout=3.0):
        """Click into an edit box at (x, y), select all, copy; return the
        clipboard (the field must be enabled)."""
        # xsel --clear gives up the selection without leaving a process behind
        # to serve it (xclip -i would).
        self._run(['xsel', '--clipboard', '--clear'], check=False)
        self.click(win, x, y)
        self.key('ctrl+a', 'ctrl+c')
        try:
            return wait_until(self.clipboard, timeout, interval=0.1, what='the clipboard')
        except TimeoutError:
            return ''
