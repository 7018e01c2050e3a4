"""The tray hosts of the test desktop (harness.Desktop(tray=...)).

Two kinds, the two ways a Linux desktop shows tray icons:

  * 'trayer': an XEmbed tray. The program's icon is an X window of its own
    embedded in trayer's panel, and every click on it reaches the program.
  * 'xfce4-panel': a StatusNotifier host. The program registers an item with
    org.kde.StatusNotifierWatcher on the session bus; the panel's systray
    plugin draws the item's pixmap itself, calls Activate on a left click and
    shows the item's exported menu (com.canonical.dbusmenu) on a right click,
    which the program is never told about.

Both offer the same questions to the harness: the host's window, the icons in
it as (id, program name), an icon's place on the screen, a click on it and
its tooltip.
"""

import os
import re
import sys

import dbus

from basics import wait_until
from private_bus import close_bus

TRAYER = 'trayer'
XFCE4_PANEL = 'xfce4-panel'
KINDS = (TRAYER, XFCE4_PANEL)

XFCONFD = '/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd'

WATCHER_NAME = 'org.kde.StatusNotifierWatcher'
WATCHER_PATH = '/StatusNotifierWatcher'
ITEM_IFACE = 'org.kde.StatusNotifierItem'
MENU_IFACE = 'com.canonical.dbusmenu'
PROPERTIES_IFACE = 'org.freedesktop.DBus.Properties'

# One panel at the top right of the screen (snap position 2: north-east), as
# wide as its content, with nothing on it but the systray plugin.
PANEL_CHANNEL = '''<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=2;x=0;y=0"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="mode" type="uint" value="0"/>
      <property name="size" type="uint" value="24"/>
      <property name="length" type="uint" value="1"/>
      <property name="length-adjust" type="bool" value="true"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
'''


class TrayHostError(RuntimeError):
    pass


def is_colourful(rgb):
    """Not a shade of grey: the icons are blue or orange, the panels grey."""
    return max(rgb) - min(rgb) >= 64


def make_host(kind, desktop):
    if kind == TRAYER:
        return XEmbedHost(desktop)
    if kind == XFCE4_PANEL:
        return StatusNotifierHost(desktop)
    raise ValueError(f'unknown tray host {kind!r} (known: {", ".join(KINDS)})')


class XEmbedHost:
    """trayer: each icon is an X window embedded in trayer's panel."""

    kind = TRAYER
    # Every click on the icon reaches the program.
    reports_right_click = True

    def __init__(self, desktop):
        self.desktop = desktop

    def start(self):
        d = self.desktop
        d.spawn_helper('trayer', ['trayer', '--edge', 'top', '--align', 'right',
                                  '--widthtype', 'request', '--height', '24',
                                  '--SetDockType', 'true', '--expand', 'true'])
        wait_until(self.window, 10, what='the tray host')

    def stop(self):
        pass

    def quit(self):
        """The host exits, as a crashing or restarting panel does."""
        self.desktop.stop_helper('trayer')
        wait_until(lambda: self.window() is None, 10, what='trayer to go')

    def window(self):
        """trayer's panel window, into which tray icons are embedded."""
        d = self.desktop
        found = d.xdotool('search', '--classname', '^panel$', check=False)
        for win in (int(v) for v in found.split()):
            if d.wm_class(win) == ('panel', 'trayer'):
                return win
        return None

    def icons(self):
        """[(window id, WM_CLASS instance)] of the icons embedded in trayer."""
        host = self.window()
        if host is None:
            return []
        out = self.desktop.run(['xwininfo', '-tree', '-id', str(host)], check=False)
        icons = []
        for m in re.finditer(r'^\s+(0x[0-9a-f]+) (?:"[^"]*"|\(has no name\)): \(("[^"]*")? ?("[^"]*")?\)',
                             out, re.M):
            win = int(m.group(1), 16)
            if win == host or not m.group(2):
                continue
            instance = m.group(2).strip('"')
            if instance in ('panel', 'trayer'):
                continue
            icons.append((win, instance))
        return icons

    def icon_rect(self, icon, timeout=5.0):
        del timeout
        return self.desktop.geometry(icon)

    def click(self, icon, button):
        _, _, width, height = self.desktop.geometry(icon)
        self.desktop.click(icon, width // 2, height // 2, button)

    def tooltip(self, icon, timeout=5.0):
        """Hover over the icon and read the tooltip the program shows (AT-SPI)."""
        d = self.desktop
        _, _, width, height = d.geometry(icon)
        # Start from elsewhere: without a motion event there is no tooltip.
        # Qt also drops a motion that ends where it last saw the pointer (it
        # does not see the pointer away from its windows): the pointer comes
        # in through another point of the icon, as a hand's would.
        d.park_pointer()
        d.hover(icon, width // 2 - 1, height // 2 - 1)
        d.hover(icon, width // 2, height // 2)

        def look():
            names = [name for role, name in d.accessible_windows() if role == 'tool tip']
            return names[0] if names else None
        try:
            return wait_until(look, timeout, what='a tooltip')
        finally:
            # Gone before the next hover: Qt leaves a tip that is still up
            # (or fading) as it is, and then hides it.
            d.park_pointer()
            wait_until(lambda: not look(), 15, what='the tooltip to go')


class StatusNotifierHost:
    """xfce4-panel with only its systray plugin, configured by an xfconf
    channel file, with xfconfd, on the desktop's private session bus."""

    kind = XFCE4_PANEL
    # The panel shows the exported menu on a right click and calls nothing on
    # the item: the program never learns of it.
    reports_right_click = False

    def __init__(self, desktop):
        self.desktop = desktop
        self._bus = None

    def start(self):
        d = self.desktop
        channels = os.path.join(d.env()['XDG_CONFIG_HOME'], 'xfce4', 'xfconf', 'xfce-perchannel-xml')
        os.makedirs(channels, exist_ok=True)
        with open(os.path.join(channels, 'xfce4-panel.xml'), 'w', encoding='utf-8') as f:
            f.write(PANEL_CHANNEL)
        # The private session bus activates nothing: xfconfd is started here,
        # once (a restarted panel finds it running).
        if not self.bus().name_has_owner('org.xfce.Xfconf'):
            d.spawn_helper('xfconfd', [XFCONFD])
        wait_until(lambda: self.bus().name_has_owner('org.xfce.Xfconf'), 10, what='xfconfd')
        # Now and then (about one start in ten on a busy machine) the panel
        # registers its host but never maps its window; a second start shows
        # it. PANEL_DEBUG puts the panel's account of its start
        # in its log.
        for attempt in (1, 2):
            # openbox is no xfwm4: without the flag the panel asks whether to wait for one.
            d.spawn_helper('xfce4-panel', ['xfce4-panel', '--disable-wm-check'],
                           env=dict(d.env(), PANEL_DEBUG='1'))
            try:
                wait_until(self._host_registered, 20, what='the panel to register a StatusNotifier host')
                wait_until(self.window, 10, what='the panel window')
                return
            except TimeoutError as e:
                if attempt == 2:
                    raise TrayHostError(f'{e}; xfce4-panel said:\n{d.helper_log("xfce4-panel")}') from e
                sys.stderr.write(f'tray_hosts: {e}; starting xfce4-panel again. It said:\n'
                                 f'{d.helper_log("xfce4-panel")}\n')
                d.stop_helper('xfce4-panel')
                wait_until(lambda: not self.bus().name_has_owner(WATCHER_NAME), 10,
                           what='the first panel to leave the bus')

    def quit(self):
        """The host exits, as a crashing or restarting panel does."""
        self.desktop.stop_helper('xfce4-panel')
        wait_until(lambda: not self.bus().name_has_owner(WATCHER_NAME), 10, what='the panel to leave the bus')

    def stop(self):
        close_bus(self._bus)
        self._bus = None

    def bus(self):
        if self._bus is None:
            self._bus = dbus.bus.BusConnection(self.desktop.session_bus.address)
        return self._bus

    def _watcher_property(self, name):
        watcher = self.bus().get_object(WATCHER_NAME, WATCHER_PATH, introspect=False)
        return watcher.Get(WATCHER_NAME, name, dbus_interface=PROPERTIES_IFACE)

    def _host_registered(self):
        if not self.bus().name_has_owner(WATCHER_NAME):
            return False
        return bool(self._watcher_property('IsStatusNotifierHostRegistered'))

    def registered_items(self):
        """The watcher's RegisteredStatusNotifierItems ('bus name/object path')."""
        try:
            return [str(v) for v in self._watcher_property('RegisteredStatusNotifierItems')]
        except dbus.exceptions.DBusException:
            return []

    def window(self):
        """The panel's window (a dock window of class xfce4-panel)."""
        d = self.desktop
        found = d.xdotool('search', '--onlyvisible', '--classname', '^xfce4-panel$', check=False)
        for win in (int(v) for v in found.split()):
            if '_NET_WM_WINDOW_TYPE_DOCK' in d.window_types(win):
                return win
        return None

    @staticmethod
    def _split(item):
        name, _, path = item.partition('/')
        return name, '/' + path

    def _owner_program(self, name):
        """The executable's name of the process that owns bus name `name`."""
        try:
            daemon = self.bus().get_object('org.freedesktop.DBus', '/org/freedesktop/DBus',
                                           introspect=False)
            pid = int(daemon.GetConnectionUnixProcessID(name, dbus_interface='org.freedesktop.DBus'))
            return os.path.basename(os.readlink(f'/proc/{pid}/exe'))
        except (dbus.exceptions.DBusException, OSError):
            return None

    def icons(self):
        """[('bus name/object path', program name)] of the registered items."""
        icons = []
        for item in self.registered_items():
            program = self._owner_program(self._split(item)[0])
            if program:
                icons.append((item, program))
        return icons

    def item_object(self, item):
        name, path = self._split(item)
        return self.bus().get_object(name, path, introspect=False)

    def item_property(self, item, prop):
        return self.item_object(item).Get(ITEM_IFACE, prop, dbus_interface=PROPERTIES_IFACE)

    def menu_object(self, item):
        name, _ = self._split(item)
        return self.bus().get_object(name, str(self.item_property(item, 'Menu')), introspect=False)

    def drawn_icon_rect(self):
        """Where the panel draws an icon, on the screen: the box around its
        colourful pixels (None when it draws none)."""
        d = self.desktop
        panel = self.window()
        if panel is None:
            return None
        picture = d.grab(win=panel)
        xs, ys = [], []
        for y in range(picture.height):
            for x in range(picture.width):
                if is_colourful(picture.pixel(x, y)):
                    xs.append(x)
                    ys.append(y)
        if len(xs) < 20:
            return None
        left, top, _, _ = d.geometry(panel)
        return left + min(xs), top + min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1

    def icon_rect(self, icon, timeout=5.0):
        # The panel draws every item alike, so an icon is told apart only
        # while it is the only one.
        items = self.registered_items()
        if items != [icon]:
            raise TrayHostError(f'cannot tell where the panel draws {icon}: registered are {items}')
        return wait_until(self.drawn_icon_rect, timeout, what='the panel to draw the icon')

    def click(self, icon, button):
        left, top, width, height = self.icon_rect(icon)
        self.desktop.move_pointer(left + width // 2, top + height // 2)
        self.desktop.xdotool('click', button)

    def tooltip(self, icon, timeout=5.0):
        """The item's ToolTip (icon name, pixmaps, title, text): its title,
        and the text on a line of its own when there is one."""
        del timeout
        _, _, title, text = self.item_property(icon, 'ToolTip')
        return str(title) + (f'\n{text}' if text else '')


class TrayMixin:
    """harness.Desktop's tray host (self.tray names its kind) and the icons in it."""

    def start_tray_host(self):
        self.tray_driver = make_host(self.tray, self)
        self.tray_driver.start()

    def stop_tray_host(self):
        """The tray host exits (a panel crashes or restarts)."""
        self.tray_driver.quit()
        self.tray_driver.stop()
        self.tray_driver = None

    @property
    def tray_reports_right_click(self):
        """Whether a right click on the icon reaches the program (an XEmbed
        tray) or only opens the host's own menu (a StatusNotifier host)."""
        return self.tray_driver is not None and self.tray_driver.reports_right_click

    def tray_host(self):
        """The tray host's window: trayer's panel, or xfce4-panel's."""
        return self.tray_driver.window() if self.tray_driver is not None else None

    def tray_icons(self):
        """[(id, program name)] of the icons in the tray host: embedded windows
        and their WM_CLASS instance under trayer, registered StatusNotifier
        items ('bus name/object path') and their owner's executable under
        xfce4-panel."""
        return self.tray_driver.icons() if self.tray_driver is not None else []

    def tray_icon(self, wm_class=None, timeout=10.0):
        """The id (see tray_icons) of the program's icon (that of `wm_class`,
        default: the program's), waiting for it."""
        wm_class = wm_class or os.path.basename(os.environ.get('ZAX_BIN', 'zax'))
        return wait_until(lambda: next((w for w, c in self.tray_icons() if c == wm_class), None),
                          timeout, what=f'tray icon of {wm_class!r}')

    def tray_icon_rect(self, wm_class=None, timeout=5.0):
        """(x, y, width, height) on the screen of the icon as the host draws it."""
        return self.tray_driver.icon_rect(self.tray_icon(wm_class), timeout)

    def click_tray_icon(self, button=1, wm_class=None):
        icon = self.tray_icon(wm_class)
        self.tray_driver.click(icon, button)
        return icon

    def tray_tooltip(self, wm_class=None, timeout=5.0):
        """The icon's tooltip: the one the program shows on hovering under
        trayer (read over AT-SPI), the item's ToolTip under xfce4-panel."""
        return self.tray_driver.tooltip(self.tray_icon(wm_class), timeout)
