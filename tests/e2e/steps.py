"""What a user does with the main window, shared by the end-to-end tests:
choosing a mode and typing into its fields, and finding the windows and
message boxes the program opens. Widgets are found by their place in the
window (positions.py), never by what a screen reader announces."""

import positions as pos
from harness import MAIN_TITLE, HarnessError, wait_until

# The countdown and the hibernation notice, alerts read whole as they open,
# by their accessible names.
COUNTDOWN_NAME = '关机倒计时'
NOTICE_NAME = '定时休眠'
ALERT_WINDOWS = (COUNTDOWN_NAME, NOTICE_NAME)


class ProgramSteps:
    """A mixin for DesktopTestCase."""

    def fill_field(self, win, rect, value):
        """Click into the edit box at `rect`, select all and type `value`
        ('' clears it); waits until the field reads it."""
        d = self.desktop
        d.click(win, *pos.centre(rect))
        # Typed only once the field has the focus: on a busy machine the keys
        # could otherwise go to the control focused before.
        wait_until(lambda: 'focused' in d.accessible_at(MAIN_TITLE, rect)['states'], 10,
                   what=f'the field at {rect} to take the focus')
        d.key('ctrl+a')
        if value:
            d.type_text(value)
        else:
            d.key('BackSpace')
        wait_until(lambda: d.accessible_at(MAIN_TITLE, rect)['text'] == value, 10,
                   what=f'the field at {rect} to read {value!r}')

    def choose_mode(self, win, radio, fields):
        d = self.desktop
        d.click(win, *radio)
        wait_until(lambda: 'enabled' in d.accessible_at(MAIN_TITLE, fields[0])['states'], 10,
                   what='the fields of the chosen mode to be enabled')

    def set_delay(self, win, hours, minutes):
        """Select Delay mode and type the delay into its two fields."""
        self.choose_mode(win, pos.RADIO_DELAY, pos.DELAY_FIELD_RECTS)
        for rect, value in zip(pos.DELAY_FIELD_RECTS, (hours, minutes)):
            self.fill_field(win, rect, value)

    def set_absolute(self, win, *parts):
        """Select Absolute mode and type year, month, day, hour and minute."""
        self.choose_mode(win, pos.RADIO_ABSOLUTE, pos.ABSOLUTE_FIELD_RECTS)
        for rect, value in zip(pos.ABSOLUTE_FIELD_RECTS, parts):
            self.fill_field(win, rect, value)

    def window_of_size(self, size):
        """The program's shown window whose client area is `size`, or None."""
        for win in self.desktop.program_windows():
            try:
                if self.desktop.geometry(win)[2:] == size:
                    return win
            except HarnessError:
                continue    # gone between the search and the look
        return None

    def countdown_window(self):
        """The open countdown window (the program's 366 x 166 window), or None."""
        return self.window_of_size(pos.COUNTDOWN_SIZE)

    def notice_window(self):
        """The open hibernation notice (the program's 450 x 166 window), or None."""
        return self.window_of_size(pos.NOTICE_SIZE)

    def wait_countdown(self, program, timeout):
        def look():
            if not program.running():
                self.fail(f'the program ended ({program.returncode}) before the countdown')
            return self.countdown_window()
        return wait_until(look, timeout, interval=0.05, what='the countdown window')

    def message_boxes(self):
        """The open message boxes: the alerts other than the program's own
        windows that are alerts too."""
        return [top for app in self.desktop.accessible_tree() for top in app['children']
                if top['role'] == 'alert' and top['name'] not in ALERT_WINDOWS]

    def message_texts(self):
        """The texts of the open message boxes."""
        return [kid['name'] for box in self.message_boxes() for kid in box['children']
                if kid['role'] == 'label']

    def message_box_window(self):
        """The X window of the message box: the program's dialog."""
        d = self.desktop
        found = [w for w in d.program_windows()
                 if '_NET_WM_WINDOW_TYPE_DIALOG' in d.window_types(w)]
        return found[0] if found else None

    def dismiss_message_box(self):
        self.desktop.key('Return')
        wait_until(lambda: not self.message_boxes(), 10, what='the message box to close')
