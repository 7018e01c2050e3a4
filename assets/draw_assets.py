#!/usr/bin/python3
"""Draws every picture and icon of ZAX定时关机 into the folder of this script:
each at its own size and at twice that ("name@2x.ext", for high-DPI screens),
and the program's icon for the hicolor theme (hicolor/<N>x<N>/apps/).

Run with Debian's interpreter, which has python3-pil:

    /usr/bin/python3 assets/draw_assets.py

The output is the same, byte for byte, on every run: nothing depends on the
clock or on chance, the JPEG and GIF settings are pinned, and the icon files
are laid out by hand with struct (Pillow's ICO writer stores PNG entries,
which older resource compilers reject).
"""

import math
import os
import struct
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))

NOTO = "/usr/share/fonts/opentype/noto/"
LIBERATION = "/usr/share/fonts/truetype/liberation2/"
CJK_SC = 2  # face index of the Simplified Chinese forms inside the Noto .ttc files

JPEG_QUALITY = 92
# The round title-bar buttons must melt into the background around them; at
# 92 the ringing of their bright discs tints the corners by up to 10 levels.
JPEG_QUALITY_BLEND = 100
SS = 8  # supersampling factor for anti-aliased shapes


def font(path, size, index=0):
    return ImageFont.truetype(path, size, index=index)


def clamp8(v):
    return max(0, min(255, int(round(v))))


def mix(a, b, t):
    """Colour a blended toward b by t (0..1)."""
    return tuple(clamp8(x + (y - x) * t) for x, y in zip(a, b))


def smoothstep(t):
    t = max(0.0, min(1.0, t))
    return t * t * (3.0 - 2.0 * t)


def save_jpeg(img, name, quality=JPEG_QUALITY):
    # 4:4:4 keeps the 1-pixel edges of the small buttons from bleeding colour.
    img.convert("RGB").save(os.path.join(HERE, name), "JPEG", quality=quality,
                            subsampling=0, optimize=False, progressive=False)


def coverage(size, draw_fn, ss=SS, k=1):
    """Anti-aliased 'L' coverage mask, k times the logical `size`:
    draw_fn(draw, s) paints in logical units times s."""
    w, h = size
    big = Image.new("L", (w * k * ss, h * k * ss), 0)
    draw_fn(ImageDraw.Draw(big), ss * k)
    return big.reduce(ss)


# ---------------------------------------------------------------------------
# Scale: every picture is drawn once at its own size (k = 1) and once at twice
# that (k = 2, "name@2x.ext") for high-DPI screens. Drawing code works in
# logical pixels; these helpers map them onto the k-times-finer grid, so that
# k = 1 is exactly the classic drawing.
# ---------------------------------------------------------------------------

def span(i, k):
    """The physical pixels of logical pixel i."""
    return range(i * k, (i + 1) * k)


def centre(p, k):
    """The logical coordinate of the centre of physical pixel p."""
    return (p + 0.5) / k - 0.5


def box(x0, y0, x1, y1, k):
    """An inclusive logical rectangle as an inclusive physical one."""
    return (x0 * k, y0 * k, (x1 + 1) * k - 1, (y1 + 1) * k - 1)


def at2x(name):
    stem, ext = os.path.splitext(name)
    return stem + "@2x" + ext


def scaled(points, ss):
    return [(x * ss, y * ss) for x, y in points]


def vertical_gradient(size, stops):
    """RGB image whose rows follow piecewise-linear colour stops [(t, rgb), ...]."""
    w, h = size
    img = Image.new("RGB", size)
    px = img.load()
    for y in range(h):
        t = (y + 0.5) / h
        for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
            if t <= t1 or (t1, c1) == stops[-1]:
                row = mix(c0, c1, 0.0 if t1 == t0 else (t - t0) / (t1 - t0))
                break
        for x in range(w):
            px[x, y] = row
    return img


def solid(size, rgb):
    return Image.new("RGB", size, rgb)


# ---------------------------------------------------------------------------
# The monogram: a big "Z" with a small "AX" tucked under its right half.
# ---------------------------------------------------------------------------

# At 16 px every pixel is placed by hand; shapes drawn by geometry go soft there.
MONOGRAM_16 = [
    "................",
    "................",
    "..##########....",
    "..##########....",
    ".......####.....",
    ".....####.......",
    "...####.........",
    "..##########....",
    "..##########....",
    "................",
    "......##..#..#..",
    ".....#..#.#..#..",
    ".....####..##...",
    ".....#..#.#..#..",
    ".....#..#.#..#..",
    "................",
]

# 24 px is still too small for clean anti-aliased diagonals, so it is hand-set too.
MONOGRAM_24 = [
    "........................",
    "........................",
    "........................",
    "...###############......",
    "...###############......",
    "...###############......",
    "...........#####........",
    ".........#####..........",
    ".......#####............",
    ".....#####..............",
    "...###############......",
    "...###############......",
    "...###############......",
    "........................",
    "........................",
    "..........###...##..##..",
    ".........##.##..##..##..",
    ".........##.##...####...",
    ".........#####....##....",
    ".........##.##...####...",
    ".........##.##..##..##..",
    ".........##.##..##..##..",
    "........................",
    "........................",
]


def monogram_shapes(u, ox=0.0, oy=0.0):
    """Polygons of the monogram on a 16-unit grid, in pixels (u pixels per unit).

    Horizontal edges land on whole pixels so the bars stay crisp; only the
    diagonals are left to anti-aliasing.
    """
    def px(v, o):
        return round(v * u + o)

    zl, zr = px(2, ox), px(12.4, ox)
    zt, zb = px(2, oy), px(8.8, oy)
    bar = max(2, round(2 * u))
    diag = 4.4 * u  # horizontal width of the Z's slanted stroke
    polys = [
        [(zl, zt), (zr, zt), (zr, zt + bar), (zl, zt + bar)],
        [(zl, zb - bar), (zr, zb - bar), (zr, zb), (zl, zb)],
        [(zr - diag, zt + bar), (zr, zt + bar), (zl + diag, zb - bar), (zl, zb - bar)],
    ]

    at, ab = px(10, oy), px(14.5, oy)
    stroke = max(1.0, 1.2 * u)  # horizontal width of the small letters' legs
    # "A": two legs meeting in a flat apex, with a crossbar.
    al, ar = px(4.9, ox), px(9.6, ox)
    cx = (al + ar) / 2.0
    apex = 0.6 * u
    polys.append([(cx - apex, at), (cx + apex, at), (al + stroke, ab), (al, ab)])
    polys.append([(cx - apex, at), (cx + apex, at), (ar, ab), (ar - stroke, ab)])
    bar_t = at + round((ab - at) * 0.62)
    bar_h = max(1, round(0.85 * u))

    def a_edge(y):
        k = (y - at) / float(ab - at)
        return (cx - apex) + (al - (cx - apex)) * k, (cx + apex) + (ar - (cx + apex)) * k

    l0, r0 = a_edge(bar_t)
    l1, r1 = a_edge(bar_t + bar_h)
    polys.append([(l0, bar_t), (r0, bar_t), (r1, bar_t + bar_h), (l1, bar_t + bar_h)])
    # "X": two crossing strokes.
    xl, xr = px(10.1, ox), px(14.1, ox)
    polys.append([(xl, at), (xl + stroke, at), (xr, ab), (xr - stroke, ab)])
    polys.append([(xr - stroke, at), (xr, at), (xl + stroke, ab), (xl, ab)])
    return polys


HAND_SET = {16: MONOGRAM_16, 24: MONOGRAM_24}


def monogram_mask(size, u, ox=0.0, oy=0.0):
    """'L' coverage of the monogram letters drawn from monogram_shapes()."""
    def draw(d, ss):
        for poly in monogram_shapes(u, ox, oy):
            d.polygon(scaled(poly, ss), fill=255)
    return coverage(size, draw)


def hand_set_mask(rows):
    mask = Image.new("L", (len(rows[0]), len(rows)), 0)
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            if ch == "#":
                mask.putpixel((x, y), 255)
    return mask


class Scheme:
    def __init__(self, edge, top, mid, bottom, letter, letter_low, shadow):
        self.edge, self.top, self.mid, self.bottom = edge, top, mid, bottom
        self.letter, self.letter_low, self.shadow = letter, letter_low, shadow


# Idle: calm blue.  Armed (a shutdown is scheduled): warning orange.
BLUE = Scheme(edge=(18, 58, 132), top=(104, 176, 246), mid=(58, 132, 226),
              bottom=(26, 88, 194), letter=(246, 250, 255), letter_low=(214, 232, 252),
              shadow=(8, 34, 96))
ORANGE = Scheme(edge=(140, 58, 4), top=(255, 196, 104), mid=(250, 146, 40),
                bottom=(226, 104, 12), letter=(255, 251, 242), letter_low=(255, 236, 208),
                shadow=(104, 40, 0))


def badge_icon(s, scheme):
    """The monogram on a rounded, glossy tile, s x s pixels, RGBA."""
    size = (s, s)
    radius = max(3.0, s * 0.2)

    def rounded(inset):
        def draw(d, ss):
            d.rounded_rectangle((inset * ss, inset * ss, (s - inset) * ss - 1, (s - inset) * ss - 1),
                                radius=(radius - inset) * ss, fill=255)
        return draw

    shape = coverage(size, rounded(0))
    inner = coverage(size, rounded(1))
    border = ImageChops.subtract(shape, inner)

    img = vertical_gradient(size, [(0.0, scheme.top), (0.5, scheme.mid), (1.0, scheme.bottom)])
    if s >= 24:
        # Gloss: the upper part of the tile catches light, cut by a soft curve.
        def gloss_draw(d, ss):
            d.ellipse((-0.45 * s * ss, -0.95 * s * ss, 1.45 * s * ss, 0.5 * s * ss), fill=255)
        gloss = ImageChops.multiply(coverage(size, gloss_draw), inner)
        gloss = gloss.point(lambda v: v * 28 // 100)
        img = Image.composite(solid(size, (255, 255, 255)), img, gloss)
        # A hairline of light just inside the top edge.
        rim = ImageChops.subtract(inner, coverage(size, rounded(2)))
        rim_top = Image.new("L", size, 0)
        rim_top.paste(rim.crop((0, 0, s, s // 2)), (0, 0))
        img = Image.composite(solid(size, mix(scheme.top, (255, 255, 255), 0.45)), img,
                              rim_top.point(lambda v: v * 60 // 100))
    img = Image.composite(solid(size, scheme.edge), img, border)

    letters = hand_set_mask(HAND_SET[s]) if s in HAND_SET else monogram_mask(size, s / 16.0)
    if s >= 24:
        # A drop shadow lifts the letters; kept faint on small tiles, where a
        # one-pixel offset would read as a second, dark outline.
        if s < 48:
            shadow = ImageChops.offset(letters, 1, 1).point(lambda v: v * 30 // 100)
        else:
            shadow = ImageChops.offset(letters, 1, 2).filter(ImageFilter.BoxBlur(0.6))
            shadow = shadow.point(lambda v: v * 55 // 100)
        shadow = ImageChops.multiply(shadow, inner)
        img = Image.composite(solid(size, scheme.shadow), img, shadow)
        fill = vertical_gradient(size, [(0.0, scheme.letter), (1.0, scheme.letter_low)])
    else:
        fill = solid(size, scheme.letter)
    img = Image.composite(fill, img, letters)

    out = img.convert("RGBA")
    out.putalpha(shape)
    return out


# ---------------------------------------------------------------------------
# ICO files, written by hand: 32-bit DIB entries with an AND mask.
# ---------------------------------------------------------------------------

def dib_entry(img):
    """BITMAPINFOHEADER + BGRA rows (bottom first) + 1-bit AND mask.

    biSizeImage holds the true size of colour plus mask data.
    """
    w, h = img.size
    px = img.load()
    colour = bytearray()
    for y in range(h - 1, -1, -1):
        for x in range(w):
            r, g, b, a = px[x, y]
            colour += bytes((b, g, r, a)) if a else b"\0\0\0\0"
    stride = (w + 31) // 32 * 4
    mask = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray(stride)
        for x in range(w):
            if px[x, y][3] == 0:  # the mask only hides what is fully transparent
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    header = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 32, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    return header + bytes(colour) + bytes(mask)


def write_ico(name, images):
    entries = [dib_entry(img) for img in images]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for img, data in zip(images, entries):
        w, h = img.size
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for data in entries:
        out += data
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(out)
    return len(out)


# ---------------------------------------------------------------------------
# Main window background.  Window coordinates are picture coordinates + 1.
# ---------------------------------------------------------------------------

MAIN_SIZE = (380, 109)
RADIO1_GREY = 211  # behind the first radio button, window y 27..43
RADIO2_GREY = 216  # behind the second radio button, window y 47..63

# (window y, grey) control points of the panel, eased between them.
PANEL_PROFILE = [(0, 238), (20, 216), (27, RADIO1_GREY), (43, RADIO1_GREY),
                 (47, RADIO2_GREY), (63, RADIO2_GREY), (110, 226)]


def panel_grey(wy):
    for (y0, g0), (y1, g1) in zip(PANEL_PROFILE, PANEL_PROFILE[1:]):
        if y0 <= wy <= y1:
            return clamp8(g0 + (g1 - g0) * smoothstep((wy - y0) / float(y1 - y0)))
    return PANEL_PROFILE[-1][1]


def draw_main_background(k=1):
    w, h = MAIN_SIZE
    size = (w * k, h * k)
    img = Image.new("RGB", size)
    px = img.load()
    for py in range(h * k):
        g = panel_grey(centre(py, k) + 1)
        for x in range(w * k):
            px[x, py] = (g, g, g)

    d = ImageDraw.Draw(img)
    # Bevel: light inner top/left, dark outer outline.
    for x in range(1 * k, (w - 1) * k):
        for y in span(1, k):
            px[x, y] = mix(px[x, y], (255, 255, 255), 0.55)
    for y in range(1 * k, (h - 1) * k):
        for x in span(1, k):
            px[x, y] = mix(px[x, y], (255, 255, 255), 0.45)
        for x in span(w - 2, k):
            px[x, y] = mix(px[x, y], (150, 150, 150), 0.35)
    for x in range(1 * k, (w - 1) * k):
        for y in span(h - 2, k):
            px[x, y] = mix(px[x, y], (150, 150, 150), 0.35)
    d.rectangle(box(0, 0, w - 1, h - 1, k), outline=(92, 96, 104), width=k)

    # Calendar tile with a soft drop shadow; body at window x 6..66, y 16..82,
    # the shadow reaching x 68 / y 84 so it stays off the status line and buttons.
    tx0, ty0, tx1, ty1 = 6 - 1, 16 - 1, 66 - 1, 82 - 1
    shadow = Image.new("L", size, 0)
    ImageDraw.Draw(shadow).rounded_rectangle(box(tx0 + 2, ty0 + 2, tx1 + 2, ty1 + 2, k), radius=4 * k, fill=120)
    shadow = shadow.filter(ImageFilter.GaussianBlur(1.2 * k))
    clip = Image.new("L", size, 0)
    ImageDraw.Draw(clip).rectangle(box(tx0 - 2, ty0 - 2, 68 - 1, 84 - 1, k), fill=255)
    shadow = ImageChops.multiply(shadow, clip)
    img = Image.composite(solid(size, (70, 72, 78)), img, shadow)

    tw, th = tx1 - tx0 + 1, ty1 - ty0 + 1
    tile_size = (tw * k, th * k)

    def tile_shape(inset):
        def draw(dd, ss):
            dd.rounded_rectangle((inset * ss, inset * ss, (tw - inset) * ss - 1, (th - inset) * ss - 1),
                                 radius=(4 - inset) * ss, fill=255)
        return draw

    outer = coverage((tw, th), tile_shape(0), k=k)
    inner = coverage((tw, th), tile_shape(1), k=k)
    tile = vertical_gradient(tile_size, [(0.0, (255, 255, 255)), (1.0, (240, 241, 243))])
    # Pale header band behind the year-month line (window y 17..34).
    band_h = 34 - 16
    band = Image.new("L", tile_size, 0)
    ImageDraw.Draw(band).rectangle(box(0, 0, tw - 1, band_h - 1, k), fill=255)
    band = ImageChops.multiply(band, inner)
    tile = Image.composite(vertical_gradient(tile_size, [(0.0, (232, 241, 252)), (0.27, (214, 229, 248)),
                                                         (1.0, (214, 229, 248))]), tile, band)
    td = ImageDraw.Draw(tile)
    td.rectangle(box(1, band_h, tw - 2, band_h, k), fill=(184, 204, 230))
    # A faint rule between the day number and the weekday (window y 66).
    td.rectangle(box(8, 66 - 16, tw - 9, 66 - 16, k), fill=(226, 228, 232))
    tile = Image.composite(solid(tile_size, (150, 154, 162)), tile, ImageChops.subtract(outer, inner))
    img.paste(tile, (tx0 * k, ty0 * k), outer)

    # Program name and version, top left (window x 8..110, y 2..15).
    d = ImageDraw.Draw(img)
    title_font = font(NOTO + "NotoSansCJK-Bold.ttc", 12 * k, CJK_SC)
    d.text(((8 - 1) * k, (14 - 1) * k), "ZAX定时关机 3.0", font=title_font, fill=(60, 62, 66), anchor="ls")

    # An etched rule under the title line, right of the tile.
    px = img.load()
    for x in range((72 - 1) * k, (w - 4) * k):
        for y in span(22 - 1, k):
            px[x, y] = mix(px[x, y], (120, 124, 130), 0.35)
        for y in span(23 - 1, k):
            px[x, y] = mix(px[x, y], (255, 255, 255), 0.6)
    return img


# ---------------------------------------------------------------------------
# Buttons
# ---------------------------------------------------------------------------

def glossy_bar(size, edge, top_hi, top_lo, bot_lo, bot_hi, outside, k=1):
    """A 1-px edged bar with a bright upper half; corners softened toward 'outside'."""
    w, h = size
    img = Image.new("RGB", (w * k, h * k))
    px = img.load()
    half = h // 2
    for py in range(h * k):
        y = centre(py, k)
        if y < half:
            c = mix(top_hi, top_lo, max(0.0, y / float(max(1, half - 1))))
        else:
            c = mix(bot_lo, bot_hi, min(1.0, (y - half) / float(max(1, h - 1 - half))))
        for x in range(w * k):
            px[x, py] = c
    # Light rim just inside the top edge, fading down the sides.
    for x in range(1 * k, (w - 1) * k):
        for y in span(1, k):
            px[x, y] = mix(px[x, y], (255, 255, 255), 0.65)
    for py in range(1 * k, (h - 1) * k):
        fade = 0.45 * (1.0 - centre(py, k) / float(h))
        for x in list(span(1, k)) + list(span(w - 2, k)):
            px[x, py] = mix(px[x, py], (255, 255, 255), fade)
    for x in range(w * k):
        for y in list(span(0, k)) + list(span(h - 1, k)):
            px[x, y] = edge
    for y in range(h * k):
        for x in list(span(0, k)) + list(span(w - 1, k)):
            px[x, y] = edge
    # Rounded look: corner pixels fade out, the ones diagonally inside take some edge.
    for cx, cy, ix, iy in ((0, 0, 1, 1), (w - 1, 0, w - 2, 1), (0, h - 1, 1, h - 2), (w - 1, h - 1, w - 2, h - 2)):
        for x in span(cx, k):
            for y in span(cy, k):
                px[x, y] = mix(edge, outside, 0.7)
        for x in span(ix, k):
            for y in span(iy, k):
                px[x, y] = mix(px[x, y], edge, 0.45)
    return img


GREY_LOOK = dict(edge=(124, 126, 130), top_hi=(252, 252, 252), top_lo=(238, 238, 239),
                 bot_lo=(219, 220, 222), bot_hi=(229, 230, 232))
BLUE_LOOK = dict(edge=(38, 92, 172), top_hi=(240, 248, 255), top_lo=(210, 232, 253),
                 bot_lo=(176, 212, 247), bot_hi=(194, 225, 252))
ORANGE_LOOK = dict(edge=(186, 92, 12), top_hi=(255, 232, 192), top_lo=(255, 200, 122),
                   bot_lo=(250, 164, 56), bot_hi=(253, 184, 88))


def round_button(bg, fill_top, fill_bottom, ring, glyph, glyph_colour, k=1):
    """14x13 round button over the given background crop (k times that size)."""
    size = bg.size
    w, h = size[0] // k, size[1] // k
    cx, cy, r = w / 2.0, h / 2.0, 6.0

    def disc(rad):
        def draw(d, ss):
            d.ellipse(((cx - rad) * ss, (cy - rad) * ss, (cx + rad) * ss, (cy + rad) * ss), fill=255)
        return draw

    outer = coverage((w, h), disc(r), k=k)
    inner = coverage((w, h), disc(r - 1.0), k=k)
    body = vertical_gradient(size, [(0.0, fill_top), (1.0, fill_bottom)])
    # Specular spot in the upper left.
    spot = coverage((w, h), lambda d, ss: d.ellipse(((cx - 4.2) * ss, (cy - 5.2) * ss,
                                                     (cx + 2.6) * ss, (cy - 0.6) * ss), fill=255), k=k)
    spot = ImageChops.multiply(spot, inner).point(lambda v: v * 45 // 100)
    body = Image.composite(solid(size, (255, 255, 255)), body, spot)
    body = Image.composite(solid(size, ring), body, ImageChops.subtract(outer, inner))
    g = coverage((w, h), glyph, k=k)
    body = Image.composite(solid(size, glyph_colour), body, g)
    return Image.composite(body, bg.convert("RGB"), outer)


def cross_glyph(d, ss):
    cx, cy, a, t = 7.0, 6.5, 2.6, 0.85
    for sx in (1, -1):
        d.polygon(scaled([(cx - a - t * 0.7, cy - sx * (a - t * 0.7)), (cx - a + t * 0.7, cy - sx * (a + t * 0.7)),
                          (cx + a + t * 0.7, cy + sx * (a - t * 0.7)), (cx + a - t * 0.7, cy + sx * (a + t * 0.7))],
                         ss), fill=255)


def bar_glyph(d, ss):
    d.rectangle((3.5 * ss, 5.75 * ss, 10.5 * ss - 1, 7.75 * ss - 1), fill=255)


def draw_round_buttons(main_bg, k=1):
    # Window x 364..377 / 350..363, y 3..15 -> picture x-1, y-1.
    close_bg = main_bg.crop((363 * k, 2 * k, 377 * k, 15 * k))
    min_bg = main_bg.crop((349 * k, 2 * k, 363 * k, 15 * k))
    out = {}
    for hover, lift in ((False, 0.0), (True, 0.22)):
        suffix = "_hover" if hover else ""
        white = (255, 255, 255)
        out["close" + suffix] = round_button(
            close_bg, mix((255, 176, 84), white, lift), mix((228, 96, 14), white, lift),
            mix((164, 66, 8), white, lift * 0.5), cross_glyph, (74, 26, 4), k)
        out["minimize" + suffix] = round_button(
            min_bg, mix((156, 226, 108), white, lift), mix((48, 150, 44), white, lift),
            mix((32, 104, 30), white, lift * 0.5), bar_glyph, (18, 58, 14), k)
    return out


# A tiny hand-set pixel face for the banner's web address: at this size any
# anti-aliased outline font turns to mush, and 17 characters must fit 68 px.
# Rows: 2 ascender, 5 x-height, 1 descender.
TINY_GLYPHS = {
    "w": ["", "", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#.", ""],
    ".": ["", "", "", "", "", "", "#", ""],
    "l": ["#", "#", "#", "#", "#", "#", "#", ""],
    "a": ["", "", "##.", "..#", ".##", "#.#", ".##", ""],
    "n": ["", "", "##.", "#.#", "#.#", "#.#", "#.#", ""],
    "v": ["", "", "#.#", "#.#", "#.#", ".#.", ".#.", ""],
    "o": ["", "", ".#.", "#.#", "#.#", "#.#", ".#.", ""],
    "e": ["", "", ".#.", "#.#", "###", "#..", ".##", ""],
    "x": ["", "", "#.#", "#.#", ".#.", "#.#", "#.#", ""],
    "m": ["", "", "####.", "#.#.#", "#.#.#", "#.#.#", "#.#.#", ""],
    "p": ["", "", "##.", "#.#", "#.#", "##.", "#..", "#.."],
}


def tiny_width(text):
    return sum(max(len(r) for r in TINY_GLYPHS[ch]) for ch in text) + len(text) - 1


def draw_tiny(img, x, y, text, colour):
    px = img.load()
    for ch in text:
        rows = TINY_GLYPHS[ch]
        for dy, row in enumerate(rows):
            for dx, bit in enumerate(row):
                if bit == "#":
                    px[x + dx, y + dy] = colour
        x += max(len(r) for r in rows) + 1


def draw_lanvo_banner(k=1):
    size = (68 * k, 41 * k)
    img = Image.new("RGB", size, (255, 255, 255))
    d = ImageDraw.Draw(img)
    big = font(LIBERATION + "LiberationSans-Bold.ttf", 20 * k)
    blue, orange = (24, 88, 196), (242, 124, 18)
    wl = d.textlength("Lan", font=big)
    wv = d.textlength("vo", font=big)
    x0 = round((size[0] - (wl + wv)) / 2.0)
    d.text((x0, 20 * k), "Lan", font=big, fill=blue, anchor="ls")
    d.text((x0 + wl, 20 * k), "vo", font=big, fill=orange, anchor="ls")
    # Swoosh under the name, blue running into orange: a stroke one logical
    # pixel thick, anti-aliased at its top and bottom.
    px = img.load()
    for x in range(5 * k, 63 * k):
        t = (centre(x, k) - 5) / 57.0
        top = (24.0 - 1.8 * math.sin(math.pi * t)) * k
        c = mix(blue, orange, smoothstep(t))
        yi = int(top)
        frac = top - yi
        px[x, yi] = mix(px[x, yi], c, 1.0 - frac)
        for y in range(yi + 1, yi + k):
            px[x, y] = c
        px[x, yi + k] = mix(px[x, yi + k], c, frac)
    url = "lanvo.example"
    if k == 1:
        draw_tiny(img, (size[0] - tiny_width(url)) // 2, 28, url, (74, 78, 88))
    else:
        # With twice the pixels an outline face reads well: the same place,
        # baseline and x-height (5 logical pixels) as the pixel face.
        small = font(LIBERATION + "LiberationSans-Regular.ttf", round(9.5 * k))
        d.text((size[0] / 2.0, 35 * k), url, font=small, fill=(74, 78, 88), anchor="ms")
    return img


# ---------------------------------------------------------------------------
# Countdown window background
# ---------------------------------------------------------------------------

COUNTDOWN_SIZE = (366, 166)


def draw_countdown_background(k=1):
    w, h = COUNTDOWN_SIZE
    size = (w * k, h * k)
    img = Image.new("RGB", size)
    px = img.load()
    green = (92, 196, 104)
    reach = 13.0  # the glow is gone well before the buttons at y 151
    for py in range(h * k):
        y = centre(py, k)
        for px_x in range(w * k):
            x = centre(px_x, k)
            dist = max(0.0, min(x, y, w - 1 - x, h - 1 - y))
            glow = max(0.0, 1.0 - dist / reach)
            px[px_x, py] = mix((255, 255, 255), green, 0.75 * glow * glow)
    ImageDraw.Draw(img).rectangle(box(0, 0, w - 1, h - 1, k), outline=(62, 150, 74), width=k)

    heading = "关机倒计时"
    f = font(NOTO + "NotoSerifCJK-Bold.ttc", 32 * k, CJK_SC)
    mask = Image.new("L", size, 0)
    md = ImageDraw.Draw(mask)
    tw = md.textlength(heading, font=f)
    md.text(((w * k - tw) / 2.0, 34 * k), heading, font=f, fill=255, anchor="ls")
    shadow = ImageChops.offset(mask, 2 * k, 2 * k).filter(ImageFilter.GaussianBlur(0.7 * k))
    img = Image.composite(solid(size, (26, 30, 54)), img, shadow.point(lambda v: v * 70 // 100))
    fill = vertical_gradient(size, [(0.0, (70, 140, 240)), (0.13, (36, 96, 214)),
                                    (0.25, (16, 62, 176)), (1.0, (16, 62, 176))])
    img = Image.composite(fill, img, mask)
    return img


# ---------------------------------------------------------------------------
# logo.gif: yellow monogram, dark outline, on window silver
# ---------------------------------------------------------------------------

SILVER = (192, 192, 192)
LOGO_PALETTE = [
    SILVER,            # index 0, also the GIF background colour
    (170, 170, 170), (146, 146, 146),               # shadow and its edge
    (40, 30, 6), (92, 82, 58), (142, 136, 118),     # outline and its blends into silver
    (112, 88, 18), (184, 148, 30),                  # outline to yellow
    (255, 250, 206), (255, 240, 120), (255, 226, 70),
    (250, 206, 36), (238, 182, 20), (220, 156, 14),  # yellow ramp
    (255, 255, 255), (120, 120, 120),               # spare, fill the table to 16
]


def draw_logo(k=1):
    size = (64 * k, 56 * k)
    u = 3.4
    ox = (64 - 16 * u) / 2.0 - 1.0
    oy = (56 - 16 * u) / 2.0 - 1.5
    letters = monogram_mask(size, u * k, ox * k, oy * k)
    outline = letters.filter(ImageFilter.MaxFilter(2 * k + 1))
    outline_soft = outline.filter(ImageFilter.BoxBlur(0.5 * k))
    shadow = ImageChops.offset(outline, 2 * k, 2 * k)
    img = solid(size, SILVER)
    img = Image.composite(solid(size, (146, 146, 146)), img, shadow)
    img = Image.composite(solid(size, (40, 30, 6)), img, outline_soft)
    fill = vertical_gradient(size, [(0.0, (255, 248, 170)), (0.3, (255, 228, 70)),
                                    (0.75, (244, 190, 24)), (1.0, (226, 160, 14))])
    img = Image.composite(fill, img, letters)
    pal = Image.new("P", (1, 1))
    flat = []
    for c in LOGO_PALETTE:
        flat.extend(c)
    pal.putpalette(flat + [0] * (768 - len(flat)))
    q = img.quantize(palette=pal, dither=Image.Dither.NONE)
    q.putpalette(flat)  # keep the colour table at exactly 16 entries
    q.save(os.path.join(HERE, "logo.gif" if k == 1 else at2x("logo.gif")), "GIF", optimize=False, background=0)
    return q


# ---------------------------------------------------------------------------

# The pictures the program loads, each also drawn at twice its size as
# "name@2x.ext" (Qt loads those on high-DPI screens).
FILES = [
    "tray_idle.ico", "tray_armed.ico", "app.ico", "about.ico",
    "button_wide.jpg", "button_wide_hover.jpg", "button_narrow.jpg", "button_narrow_hover.jpg",
    "countdown_button.jpg", "close.jpg", "close_hover.jpg", "minimize.jpg", "minimize_hover.jpg",
    "lanvo_banner.jpg", "main_background.jpg", "countdown_background.jpg", "logo.gif",
]

# The program's icon in the desktop's icon theme, named by its application id
# (the desktop entry and the metainfo use the same id).
APP_ID = "io.example.zax"
THEME_SIZES = (16, 24, 32, 48, 64, 128, 256)


def theme_icon_path(s):
    return os.path.join(HERE, "hicolor", "%dx%d" % (s, s), "apps", APP_ID + ".png")


def write_qrc():
    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '<qresource prefix="/assets">']
    lines += ["    <file>%s</file>" % name for name in FILES]
    lines += ["    <file>%s</file>" % at2x(name) for name in FILES]
    lines += ["</qresource>", "</RCC>", ""]
    with open(os.path.join(HERE, "assets.qrc"), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines))


def write_theme_icons():
    for s in THEME_SIZES:
        path = theme_icon_path(s)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        badge_icon(s, BLUE).save(path, "PNG", optimize=False)


def check(cond, what):
    if not cond:
        sys.exit("draw_assets.py: check failed: " + what)


def suffix(k):
    return "" if k == 1 else "@%dx" % k


def self_check(main_src, k):
    """Re-read what was written at scale k and check what JPEG could have spoiled."""
    def physical(x0, x1, y0, y1):
        """Physical pixels of the inclusive logical rectangle."""
        for py in range(y0 * k, (y1 + 1) * k):
            for px_x in range(x0 * k, (x1 + 1) * k):
                yield px_x, py

    def picture(name):
        stem, ext = os.path.splitext(name)
        return Image.open(os.path.join(HERE, stem + suffix(k) + ext)).convert("RGB")

    main = picture("main_background.jpg")
    for (x0, x1, y0, y1, grey) in ((74, 304, 27, 43, RADIO1_GREY), (74, 274, 47, 63, RADIO2_GREY)):
        for x, y in physical(x0 - 1, x1 - 1, y0 - 1, y1 - 1):
            src = main_src.getpixel((x, y))
            check(src == (grey, grey, grey), "@%dx: source grey at (%d,%d) is %s" % (k, x, y, src))
            got = main.getpixel((x, y))
            check(all(abs(c - grey) <= 2 for c in got),
                  "@%dx: JPEG grey at (%d,%d) is %s, want %d" % (k, x, y, got, grey))
    # Areas the program paints over stay bare panel (window coordinates, inclusive).
    for (x0, x1, y0, y1) in ((69, 377, 66, 82), (69, 377, 85, 107), (300, 378, 3, 20)):
        for x, y in physical(x0 - 1, x1 - 1, y0 - 1, y1 - 1):
            g = panel_grey(centre(y, k) + 1)
            check(main_src.getpixel((x, y)) == (g, g, g),
                  "@%dx: main background is not plain at (%d,%d)" % (k, x, y))
    countdown = picture("countdown_background.jpg")
    for (x0, x1, y0, y1) in ((134, 232, 45, 125), (107, 167, 128, 151), (203, 263, 128, 151)):
        for x, y in physical(x0, x1, y0, y1):
            check(min(countdown.getpixel((x, y))) >= 250,
                  "@%dx: countdown background is not white at (%d,%d)" % (k, x, y))
    for name, wx in (("close", 364), ("close_hover", 364), ("minimize", 350), ("minimize_hover", 350)):
        btn = picture(name + ".jpg")
        w, h = btn.size
        for bx, by in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
            want = main.getpixel(((wx - 1) * k + bx, (3 - 1) * k + by))
            got = btn.getpixel((bx, by))
            check(all(abs(a - b) <= 4 for a, b in zip(got, want)),
                  "%s%s corner (%d,%d) %s does not blend with %s" % (name, suffix(k), bx, by, got, want))


def draw_all(k):
    idle = badge_icon(16 * k, BLUE)
    armed = badge_icon(16 * k, ORANGE)
    tray_bytes = 6 + 16 + 40 + (16 * k) ** 2 * 4 + 4 * 16 * k  # one entry with its mask
    check(write_ico("tray_idle.ico" if k == 1 else at2x("tray_idle.ico"), [idle]) == tray_bytes,
          "tray_idle.ico size")
    check(write_ico("tray_armed.ico" if k == 1 else at2x("tray_armed.ico"), [armed]) == tray_bytes,
          "tray_armed.ico size")
    write_ico("app.ico" if k == 1 else at2x("app.ico"), [badge_icon(s * k, BLUE) for s in (72, 64, 48, 32, 24, 16)])
    write_ico("about.ico" if k == 1 else at2x("about.ico"), [badge_icon(s * k, BLUE) for s in (32, 16)])

    def save(img, name, quality=JPEG_QUALITY):
        save_jpeg(img, name if k == 1 else at2x(name), quality)

    panel_under_buttons = (panel_grey(97),) * 3
    for name, size, look, outside in (
            ("button_wide", (60, 23), GREY_LOOK, panel_under_buttons),
            ("button_wide_hover", (60, 23), BLUE_LOOK, panel_under_buttons),
            ("button_narrow", (40, 23), GREY_LOOK, panel_under_buttons),
            ("button_narrow_hover", (40, 23), BLUE_LOOK, panel_under_buttons),
            ("countdown_button", (60, 23), ORANGE_LOOK, (255, 255, 255))):
        save(glossy_bar(size, outside=outside, k=k, **look), name + ".jpg")

    main_bg = draw_main_background(k)
    save(main_bg, "main_background.jpg")
    for name, img in draw_round_buttons(main_bg, k).items():
        save(img, name + ".jpg", JPEG_QUALITY_BLEND)
    save(draw_lanvo_banner(k), "lanvo_banner.jpg")
    save(draw_countdown_background(k), "countdown_background.jpg")
    draw_logo(k)
    self_check(main_bg, k)


def main():
    for k in (1, 2):
        draw_all(k)
    write_theme_icons()
    write_qrc()


if __name__ == "__main__":
    main()
