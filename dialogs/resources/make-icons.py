#!/usr/bin/env python3
"""Draws the transform dialogs' icons and writes them as Windows .ico files, byte by byte.

    dialog.ico          the Encode and Decode dialogs' window icon:
                        32 x 32 and 16 x 16 pixels, 16 colours (4 bits per pixel)
    filenamebox-drag.ico
                        the Decode dialog's drag icon for its file-name box:
                        16 x 16, 32 x 32 and 48 x 48 pixels, 256 colours (8 bits per pixel)

The pictures are drawn from a few shapes in a unit square, so every size is drawn afresh
rather than scaled. The generated files are committed; the build never runs this script.
Run it from anywhere:  python3 dialogs/resources/make-icons.py
"""

import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# --- shapes in the unit square ------------------------------------------------------------


def in_polygon(x, y, pts):
    inside = False
    n = len(pts)
    for i in range(n):
        x1, y1 = pts[i]
        x2, y2 = pts[(i + 1) % n]
        if (y1 > y) != (y2 > y):
            xc = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
            if x < xc:
                inside = not inside
    return inside


def polygon(pts):
    return lambda x, y: in_polygon(x, y, pts)


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def ring(cx, cy, r_out, r_in, below=None):
    def test(x, y):
        d = math.hypot(x - cx, y - cy)
        return r_in <= d <= r_out and (below is None or y <= below)
    return test


def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) <= r


# --- the dialogs' icon: a page with a padlock, in the 16 standard colours -------------------

VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_RED, NAVY, GREY, SILVER, YELLOW, BLUE, WHITE, OLIVE = 0, 1, 4, 8, 7, 11, 12, 15, 3

PAGE = [(0.12, 0.02), (0.58, 0.02), (0.80, 0.24), (0.80, 0.98), (0.12, 0.98)]
FOLD = [(0.58, 0.02), (0.58, 0.24), (0.80, 0.24)]


def dialog_icon_layers(size):
    """(shape, fill index, outline index or None), painted in order."""
    line_h = max(1.0 / size, 0.05)
    layers = [
        (polygon(PAGE), WHITE, BLACK),
        (polygon(FOLD), SILVER, BLACK),
    ]
    for y in (0.34, 0.46) if size < 32 else (0.32, 0.42, 0.52):
        layers.append((rect(0.22, y, 0.70, y + line_h), NAVY, None))
    layers += [
        (ring(0.70, 0.62, 0.17, 0.09, below=0.66), GREY, BLACK),
        (rect(0.46, 0.60, 0.95, 0.97), YELLOW, BLACK),
        (disc(0.705, 0.73, 0.06 if size >= 32 else 0.07), BLACK, None),
        (rect(0.68, 0.73, 0.73, 0.88), BLACK, None),
    ]
    return layers


def paint_indexed(size, layers):
    """Pixel-sampled painting with 1-pixel outlines. Returns rows of palette indices (None for
    transparent), top row first."""
    img = [[None] * size for _ in range(size)]
    for shape, fill, outline in layers:
        cover = [[shape((i + 0.5) / size, (j + 0.5) / size) for i in range(size)]
                 for j in range(size)]
        for j in range(size):
            for i in range(size):
                if not cover[j][i]:
                    continue
                edge = False
                for di, dj in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                    ni, nj = i + di, j + dj
                    if not (0 <= ni < size and 0 <= nj < size) or not cover[nj][ni]:
                        edge = True
                img[j][i] = outline if (edge and outline is not None) else fill
    return img


# --- the drag icon: a page with a grip arrow, shaded, in 256 colours ------------------------

def palette256():
    pal = list(VGA16)
    for r in range(6):                      # the 6 x 6 x 6 colour cube
        for g in range(6):
            for b in range(6):
                pal.append((r * 51, g * 51, b * 51))
    while len(pal) < 256:                   # then greys
        v = int(round((len(pal) - 232) * 255 / 23))
        pal.append((v, v, v))
    return pal[:256]


def nearest(pal, rgb):
    best, best_d = 0, None
    for k, c in enumerate(pal):
        d = (c[0] - rgb[0]) ** 2 + (c[1] - rgb[1]) ** 2 + (c[2] - rgb[2]) ** 2
        if best_d is None or d < best_d:
            best, best_d = k, d
    return best


DRAG_PAGE = [(0.10, 0.04), (0.56, 0.04), (0.76, 0.24), (0.76, 0.80), (0.10, 0.80)]
DRAG_FOLD = [(0.56, 0.04), (0.56, 0.24), (0.76, 0.24)]
ARROW = [(0.44, 0.44), (0.96, 0.70), (0.74, 0.76), (0.90, 0.94), (0.80, 1.00),
         (0.64, 0.82), (0.50, 0.96)]


def drag_colour(x, y):
    """The colour at (x, y) or None where the icon is transparent."""
    if in_polygon(x, y, ARROW):
        # the arrow: orange shaded to red, with a dark rim
        t = min(1.0, max(0.0, (y - 0.44) / 0.56))
        return (255, int(170 - 110 * t), 0)
    if in_polygon(x, y, DRAG_FOLD):
        return (176, 196, 222)
    if in_polygon(x, y, DRAG_PAGE):
        for ly in (0.30, 0.42, 0.54):
            if 0.20 <= x <= 0.62 and ly <= y <= ly + 0.05:
                return (0, 0, 128)
        t = (x - 0.10) / 0.66 * 0.5 + (y - 0.04) / 0.76 * 0.5
        return (int(255 - 60 * t), int(255 - 40 * t), 255)
    return None


def drag_outline(x, y, d):
    """Dark outline where a shape's edge lies within d."""
    for pts in (ARROW, DRAG_PAGE):
        here = in_polygon(x, y, pts)
        for dx, dy in ((d, 0), (-d, 0), (0, d), (0, -d)):
            if in_polygon(x + dx, y + dy, pts) != here and here:
                return (96, 32, 0) if pts is ARROW else (0, 0, 96)
    return None


def paint_shaded(size, pal):
    ss = 4
    img = [[None] * size for _ in range(size)]
    for j in range(size):
        for i in range(size):
            acc, n = [0, 0, 0], 0
            for sj in range(ss):
                for si in range(ss):
                    x = (i + (si + 0.5) / ss) / size
                    y = (j + (sj + 0.5) / ss) / size
                    c = drag_outline(x, y, 1.0 / size) or drag_colour(x, y)
                    if c is not None:
                        acc = [a + b for a, b in zip(acc, c)]
                        n += 1
            if n * 2 >= ss * ss:
                img[j][i] = nearest(pal, tuple(a // n for a in acc))
    return img


# --- the .ico container ----------------------------------------------------------------------

def row_bytes(bits_per_row):
    return ((bits_per_row + 31) // 32) * 4


def dib(size, img, bpp, pal):
    """One icon image: BITMAPINFOHEADER, palette, XOR bitmap, AND mask; rows bottom-up."""
    colours = 1 << bpp
    xor_row, and_row = row_bytes(size * bpp), row_bytes(size)
    xor, mask = bytearray(), bytearray()
    for j in reversed(range(size)):
        bits = []
        mbits = []
        for i in range(size):
            k = img[j][i]
            bits.append(0 if k is None else k)
            mbits.append(1 if k is None else 0)
        line = bytearray()
        if bpp == 4:
            for i in range(0, size, 2):
                line.append((bits[i] << 4) | (bits[i + 1] if i + 1 < size else 0))
        else:
            line.extend(bits)
        line.extend(b"\0" * (xor_row - len(line)))
        xor.extend(line)
        mline = bytearray(and_row)
        for i, m in enumerate(mbits):
            if m:
                mline[i // 8] |= 0x80 >> (i % 8)
        mask.extend(mline)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bpp, 0,
                         len(xor) + len(mask), 0, 0, colours, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in pal[:colours])
    palette += b"\0" * (4 * colours - len(palette))
    return header + palette + bytes(xor) + bytes(mask)


def write_ico(path, images):
    """images: list of (size, bpp, dib bytes)."""
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, bpp, data in images:
        colour_count = (1 << bpp) if bpp < 8 else 0
        out += struct.pack("<BBBBHHII", size % 256, size % 256, colour_count, 0, 1, bpp,
                           len(data), offset)
        offset += len(data)
    for _, _, data in images:
        out += data
    with open(path, "wb") as f:
        f.write(out)


def main():
    write_ico(os.path.join(HERE, "dialog.ico"),
              [(s, 4, dib(s, paint_indexed(s, dialog_icon_layers(s)), 4, VGA16)) for s in (32, 16)])
    pal = palette256()
    write_ico(os.path.join(HERE, "filenamebox-drag.ico"),
              [(s, 8, dib(s, paint_shaded(s, pal), 8, pal)) for s in (16, 32, 48)])


if __name__ == "__main__":
    main()
