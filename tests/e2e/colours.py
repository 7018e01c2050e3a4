"""Colour tests for screenshots: what counts as the red, dark and blue the
program draws, once antialiased against its backgrounds, and the tray icon's
two badges."""


def is_red(rgb):
    r, g, b = rgb
    return r >= 180 and g <= 90 and b <= 90


def is_dark(rgb):
    return max(rgb) < 100


# The tray icon's badge: idle blue, armed orange.
def is_blue(rgb):
    r, _, b = rgb
    return b - r >= 100


def is_orange(rgb):
    r, _, b = rgb
    return r - b >= 100
