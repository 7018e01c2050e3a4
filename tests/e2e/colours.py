"""Colour tests for screenshots: what counts as the red, dark and blue the
program draws, once antialiased against its backgrounds."""


def is_red(rgb):
    r, g, b = rgb
    return r >= 180 and g <= 90 and b <= 90


def is_dark(rgb):
    return max(rgb) < 100
