"""The tray icon and the main window's presentation on the test desktop
(harness.py): clicks on the icon, the tray menu's items and their order, the
armed window and icon, a tray host that goes away while the window is hidden
in it, and a desktop without a tray host, where hiding the main window
minimises it instead.

The same cases run on both kinds of tray host: trayer, an XEmbed tray that
passes every click to the program, and xfce4-panel, a StatusNotifier host that
draws the icon and shows the program's exported menu itself."""

import unittest

import positions as pos
from colours import is_blue, is_dark, is_orange, is_red
from harness import (MAIN_TITLE, MANAGER_PATH, SESSION_PATH, DesktopTestCase, holds_for, wait_until)
from tray_hosts import MENU_IFACE, TRAYER, XFCE4_PANEL

START = '@2026-12-13 21:05:09'
NO_CALLS = {MANAGER_PATH: [], SESSION_PATH: []}
ARMED_TOOLTIP = 'ZAX定时关机已启动'     # a timed restart shows the shutdown's tooltip
LEFT, RIGHT = 1, 3

# The tray menu top to bottom, each item with what choosing it does: 'show'
# the main window, a request on logind's (path, method, args), 'nothing', or
# 'exit'. Captions name the items only here: Qt keeps menus out of the
# accessibility tree, so the order is checked through the effects.
TRAY_MENU = (
    ('定时关机', 'show'),
    ('定时休眠', 'show'),
    ('立即关机', (MANAGER_PATH, 'PowerOff', [True])),
    ('重新启动', (MANAGER_PATH, 'Reboot', [True])),
    ('注消', (SESSION_PATH, 'Terminate', [])),
    ('休眠', (MANAGER_PATH, 'Hibernate', [True])),
    ('取消', 'nothing'),
    ('退出', 'exit'),
)


def is_highlight(rgb):
    # The selected menu item's blue bar.
    r, g, b = rgb
    return b >= 150 and r <= 120 and b - r >= 80


def highlight_rows(picture):
    """The rows of a menu picture that cross the selection bar."""
    return [y for y in range(picture.height)
            if picture.crop((0, y, picture.width, 1)).count(is_highlight) >= picture.width // 2]


def control_states(d, rect):
    """The states of the main window's widget at `rect` (positions.py); a
    hidden widget has no place on the screen, and so no states."""
    try:
        return d.accessible_at(MAIN_TITLE, rect, timeout=0.5)['states']
    except TimeoutError:
        return []


NO_RIGHT_CLICK = ('a StatusNotifier host shows the exported menu on a right click and never '
                  'reports the click, so the program cannot act on it')


class TrayCases:
    """The tray's cases, for a DesktopTestCase with a tray host."""

    def hide_main(self, win):
        d = self.desktop
        d.click(win, *pos.MINIMIZE_TO_TRAY)
        wait_until(lambda: not d.is_viewable(win), 10, what='the main window to hide')

    def open_tray_menu(self):
        d = self.desktop
        # Off the icon first, so that no tooltip stands in for the menu.
        d.park_pointer()
        d.click_tray_icon(RIGHT)
        return wait_until(lambda: next(iter(d.menu_popups()), None), 10, what='the tray menu')

    def grab_menu(self, menu, name):
        """The menu's picture once it is drawn and has stopped changing (the
        keys sent before may still be on their way)."""
        previous = []

        def look():
            picture = self.grab(name, menu)
            if picture.count(is_dark) < 200:
                return None     # not drawn yet
            if previous and previous[-1].data == picture.data:
                return picture
            previous.append(picture)
            return None
        return wait_until(look, 10, interval=0.15, what=f'the menu to settle ({name})')

    def test_left_click_shows_and_next_click_hides(self):
        d = self.desktop
        program = self.start_program(faketime=START)
        win = d.find_window(MAIN_TITLE)
        self.hide_main(win)
        # Hidden, not gone: the icon and its idle tooltip stay.
        self.assertEqual(d.tray_tooltip(), MAIN_TITLE)

        for button, label in ((LEFT, 'left'), (RIGHT, 'right')):
            with self.subTest(hiding_click=label):
                if button == RIGHT and not d.tray_reports_right_click:
                    self.skipTest(NO_RIGHT_CLICK)
                d.click_tray_icon(LEFT)
                wait_until(lambda: d.is_viewable(win), 10, what='the main window to show')
                d.park_pointer()
                # The left click opens no menu of its own.
                self.assertTrue(holds_for(lambda: not d.menu_popups(), 1.0), 'a menu popped up')
                d.click_tray_icon(button)
                d.park_pointer()
                wait_until(lambda: not d.is_viewable(win), 10, what='the next click to hide the window')
                self.assertTrue(holds_for(lambda: not d.menu_popups() and not d.is_viewable(win), 1.0),
                                'a menu popped up, or the window came back')

        self.assertTrue(program.running())
        self.assertEqual(d.all_logind_calls(), NO_CALLS)

    def test_right_click_while_shown_hides_without_menu(self):
        d = self.desktop
        if not d.tray_reports_right_click:
            self.skipTest(NO_RIGHT_CLICK)
        program = self.start_program(faketime=START)
        win = d.find_window(MAIN_TITLE)
        d.park_pointer()
        d.click_tray_icon(RIGHT)
        d.park_pointer()
        wait_until(lambda: not d.is_viewable(win), 10, what='the right click to hide the window')
        self.assertTrue(holds_for(lambda: not d.menu_popups(), 1.5), 'a menu popped up')

        # The second right click, with the window hidden, does open the menu.
        menu = self.open_tray_menu()
        d.key('Escape')
        wait_until(lambda: menu not in d.menu_popups(), 10, what='the menu to close')
        self.assertFalse(d.is_viewable(win))
        self.assertTrue(program.running())
        self.assertEqual(d.all_logind_calls(), NO_CALLS)

    def test_tray_menu_items_in_order(self):
        d = self.desktop
        program = self.start_program(faketime=START)
        win = d.find_window(MAIN_TITLE)
        # The tray menu is offered only while the window is hidden.
        self.hide_main(win)
        menu = self.open_tray_menu()
        # Nothing is selected when the menu opens: the first Down selects the first item.
        self.assertEqual(highlight_rows(self.grab_menu(menu, 'tray-menu')), [])
        d.key('Escape')
        wait_until(lambda: menu not in d.menu_popups(), 10, what='the menu to close')

        bars = []
        for position, (caption, effect) in enumerate(TRAY_MENU, start=1):
            with self.subTest(item=caption, position=position):
                if not program.running():
                    self.fail(f'the program ended before {caption}')
                if d.is_viewable(win):
                    self.hide_main(win)
                d.logind.reset()
                menu = self.open_tray_menu()
                d.key(*['Down'] * position)
                picture = self.grab_menu(menu, f'tray-menu-item{position}')
                rows = highlight_rows(picture)
                # Each further Down moves the selection one item lower.
                self.assertTrue(rows, 'no item is selected')
                self.assertTrue(not bars or rows[0] > bars[-1][-1], f'{rows} not below {bars[-1:]}')
                bars.append(rows)
                # A click on the item the keys selected, where the host drew it.
                d.click(menu, picture.width // 2, (rows[0] + rows[-1]) // 2)
                wait_until(lambda m=menu: m not in d.menu_popups(), 10, what='the menu to close')
                self.check_effect(program, win, caption, effect)

    def check_effect(self, program, win, caption, effect):
        d = self.desktop
        if effect == 'exit':
            self.assertEqual(program.wait(20), 0, program.log())
            self.wait_icon_gone()
            self.assertEqual(d.all_logind_calls(), NO_CALLS)
        elif effect == 'show':
            wait_until(lambda: d.is_viewable(win), 10, what=f'{caption} to show the window')
            self.assertTrue(holds_for(lambda: d.is_viewable(win), 1.0))
            self.assertEqual(d.all_logind_calls(), NO_CALLS)
        elif effect == 'nothing':
            self.assertTrue(holds_for(lambda: program.running() and not d.is_viewable(win)
                                      and d.all_logind_calls() == NO_CALLS, 1.5),
                            f'{caption} did something: {d.all_logind_calls()}')
        else:
            path, method, args = effect
            expected = dict(NO_CALLS)
            expected[path] = [(method, args)]
            wait_until(lambda: d.logind_calls(path), 10, what=f'the request of {caption}')
            # One request; the program goes on with its window still hidden.
            self.assertTrue(holds_for(lambda: program.running() and not d.is_viewable(win)
                                      and d.all_logind_calls() == expected, 1.0),
                            f'after {caption}: {d.all_logind_calls()}, running {program.running()}')

    def wait_icon_gone(self):
        d = self.desktop
        wait_until(lambda: not [c for _, c in d.tray_icons() if c == 'zax'], 10,
                   what='the tray icon to go away')

    def icon_picture(self, name):
        """The icon as the host shows it."""
        return self.grab(name, rect=self.desktop.tray_icon_rect())

    def wait_icon_colour(self, name, colour, other):
        """Wait until the icon shows mostly `colour` and none of `other`."""
        def look():
            icon = self.icon_picture(name)
            return icon.count(colour) >= 20 and icon.count(other) == 0
        wait_until(look, 10, interval=0.3, what=f'the icon to turn {colour.__name__[3:]}')

    def test_armed_window_shown_from_the_tray(self):
        d = self.desktop
        self.start_program(faketime=START)
        win = d.find_window(MAIN_TITLE)
        self.wait_icon_colour('icon-idle', is_blue, is_orange)
        # Delay mode with its designed 1 hour 0 minutes.
        d.click(win, *pos.ARM_RESTART)
        wait_until(lambda: not d.is_viewable(win), 10, what='arming to hide the window')
        self.assertEqual(d.tray_tooltip(), ARMED_TOOLTIP)
        self.wait_icon_colour('icon-armed', is_orange, is_blue)

        d.click_tray_icon(LEFT)
        wait_until(lambda: d.is_viewable(win), 10, what='the window to show')
        d.park_pointer()
        self.assertTrue(holds_for(lambda: d.is_viewable(win), 1.2), 'the shown window did not stay')
        armed = self.grab('armed', win)
        with self.subTest('armed presentation'):
            self.assertGreater(armed.crop(pos.STATUS_LINE_RECT).count(is_red), 100,
                               'the status line is not red')
            self.assertIn('showing', control_states(d, pos.CANCEL_RECT))
            self.assertNotIn('showing', control_states(d, pos.LINK_BANNER_RECT))
            for rect in (pos.ARM_SHUTDOWN_RECT, pos.ARM_RESTART_RECT, pos.ARM_HIBERNATE_RECT,
                         pos.QUICK_SHUTDOWN_RECT, pos.QUICK_RESTART_RECT, pos.LOG_OFF_RECT,
                         pos.RADIO_ABSOLUTE_RECT, pos.RADIO_DELAY_RECT):
                self.assertNotIn('enabled', control_states(d, rect), f'{rect} is enabled while armed')

        d.click(win, *pos.CANCEL)
        wait_until(lambda: 'showing' in control_states(d, pos.LINK_BANNER_RECT), 10,
                   what='the cancel button to disarm')
        d.park_pointer()
        idle = self.grab('cancelled', win)
        with self.subTest('idle again'):
            self.assertNotIn('showing', control_states(d, pos.CANCEL_RECT))
            self.assertEqual(idle.crop(pos.STATUS_LINE_RECT).count(is_red), 0)
            self.assertIn('enabled', control_states(d, pos.ARM_RESTART_RECT))
            self.assertEqual(d.tray_tooltip(), MAIN_TITLE)
            self.wait_icon_colour('icon-cancelled', is_blue, is_orange)
        self.assertEqual(d.all_logind_calls(), NO_CALLS)

    def test_the_window_stays_reachable_when_the_tray_host_goes(self):
        d = self.desktop
        program = self.start_program(faketime=START)
        win = d.find_window(MAIN_TITLE)
        # Armed and hidden in the tray, the program rests: the host's going
        # must reach it as an event, not on a beat.
        d.click(win, *pos.ARM_RESTART)
        wait_until(lambda: not d.is_viewable(win), 10, what='arming to hide the window')
        d.stop_tray_host()
        try:
            # Minimised: the task bar (the window manager's client list) has it.
            wait_until(lambda: d.wm_state(win) == 'Iconic', 10, what='the window to be minimised')
            self.assertIn('_NET_WM_STATE_HIDDEN', d.net_wm_state(win))
            self.assertIn(win, d.client_list())
        finally:
            d.start_tray_host()
        d.tray_icon()       # the icon comes back with the host
        self.assertTrue(program.running())
        self.assertEqual(d.all_logind_calls(), NO_CALLS)


class XEmbedTrayTest(TrayCases, DesktopTestCase):
    """trayer: the icon is the program's own window, every click reaches it."""

    tray = TRAYER


class StatusNotifierTrayTest(TrayCases, DesktopTestCase):
    """xfce4-panel: the program registers a StatusNotifier item and exports
    its menu; the panel draws the icon and shows the menu."""

    tray = XFCE4_PANEL

    def wait_icon_gone(self):
        super().wait_icon_gone()
        # Unregistered, and no longer drawn.
        wait_until(lambda: self.desktop.tray_driver.drawn_icon_rect() is None, 10,
                   what='the panel to stop drawing the icon')

    def test_item_registered_with_its_menu(self):
        d = self.desktop
        host = d.tray_driver
        self.start_program(faketime=START)
        item = d.tray_icon()
        self.assertEqual(host.registered_items(), [item])
        self.assertEqual(host.item_property(item, 'Status'), 'Active')
        self.assertEqual(host.item_property(item, 'Id'), MAIN_TITLE)
        self.assertTrue(host.item_property(item, 'IconPixmap'), 'the item has no pixmap')
        # The exported menu: the tray menu's items, in order, shown and enabled.
        _, (_, _, children) = host.menu_object(item).GetLayout(
            0, -1, ['label', 'visible', 'enabled'], dbus_interface=MENU_IFACE)
        items = [(str(props.get('label', '')), bool(props.get('visible', True)),
                  bool(props.get('enabled', True))) for _, props, _ in children]
        self.assertEqual(items, [(caption, True, True) for caption, _ in TRAY_MENU])
        self.assertEqual(d.all_logind_calls(), NO_CALLS)


class NoTrayHostTest(DesktopTestCase):
    """Without a tray host, hiding the main window would lose it: it is
    minimised instead and stays reachable."""

    tray = None

    def assert_minimised_then_restore(self, win):
        d = self.desktop
        wait_until(lambda: d.wm_state(win) == 'Iconic', 10, what='the window to be minimised')
        self.assertIn('_NET_WM_STATE_HIDDEN', d.net_wm_state(win))
        # Still in the task bar.
        self.assertNotIn('_NET_WM_STATE_SKIP_TASKBAR', d.net_wm_state(win))
        d.xdotool('windowactivate', win, check=False)
        wait_until(lambda: d.is_viewable(win) and d.wm_state(win) == 'Normal', 10,
                   what='the window to be restored')
        # It stays restored (and the clock has ticked since, for the screenshot).
        self.assertTrue(holds_for(lambda: d.is_viewable(win) and d.wm_state(win) == 'Normal', 1.2),
                        'the restored window did not stay')

    def test_hiding_minimises_instead(self):
        d = self.desktop
        program = self.start_program(faketime=START)
        win = d.find_window(MAIN_TITLE)
        self.assertEqual(d.wm_state(win), 'Normal')

        with self.subTest('最小化至托盘'):
            d.click(win, *pos.MINIMIZE_TO_TRAY)
            self.assert_minimised_then_restore(win)

        with self.subTest('arming a timed restart'):
            d.click(win, *pos.ARM_RESTART)
            self.assert_minimised_then_restore(win)
            armed = self.grab('armed-restored', win)
            self.assertGreater(armed.crop(pos.STATUS_LINE_RECT).count(is_red), 100,
                               'the restored window does not show the armed status')
            self.assertIn('showing', control_states(d, pos.CANCEL_RECT))

        self.assertTrue(program.running())
        self.assertEqual(d.all_logind_calls(), NO_CALLS)


if __name__ == '__main__':
    unittest.main()
