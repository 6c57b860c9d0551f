#!/usr/bin/env python3
"""Draws Brindlemox's own art and writes it next to this script.

The windows' pictures, icons and pointer are compiled in through shell/shell.qrc; the program
file's icon (app/version.rc.in) and the desktop entry's icon (installed by packaging/) are
taken from here as well.

Run it by hand after changing a picture (python3 make-art.py); the build never runs it, the
generated files are committed. Nothing but the standard library is used, so the output is the
same on every machine.

Writes:
  picture-a.bmp ... picture-d.bmp  the start-up screen's pictures, 24-bit uncompressed BMP at
                                   96 dpi (3790 x 3780 pixels per metre)
  Brindlemox.ico                   the main window's icon, 32 x 32, 16 colours; also the program
                                   file's icon
  frmAbout.ico                     the start-up screen's icon, 16 x 16 and 32 x 32, 256 colours
  hand.cur                         the link label's pointing hand, 32 x 32, 16 colours, hot spot
                                   at the tip of the index finger (13, 5)
  brindlemox.png                   the desktop entry's icon, 256 x 256; the build scales it down to
                                   the smaller sizes of the icon theme
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# ---------------------------------------------------------------------------------------------
# A small floating-point canvas with anti-aliased shapes (coverage by supersampling).


class Canvas:
    def __init__(self, w, h, colour=(0, 0, 0), alpha=1.0):
        self.w, self.h = w, h
        self.px = [[list(colour) for _ in range(w)] for _ in range(h)]
        self.a = [[alpha] * w for _ in range(h)]

    def blend(self, x, y, colour, a):
        if 0 <= x < self.w and 0 <= y < self.h and a > 0:
            p = self.px[y][x]
            for i in range(3):
                p[i] = p[i] * (1 - a) + colour[i] * a
            self.a[y][x] = self.a[y][x] * (1 - a) + a

    def shade(self, x0, y0, x1, y1, fn):
        """Sets every pixel of a box to fn(x, y) (a colour)."""
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[y][x] = list(fn(x, y))
                self.a[y][x] = 1.0

    def shape(self, inside, box, colour, alpha=1.0, ss=3):
        """Fills where inside(x, y) holds for a point in pixel coordinates, inside box."""
        x0, y0, x1, y1 = (int(math.floor(box[0])), int(math.floor(box[1])),
                          int(math.ceil(box[2])), int(math.ceil(box[3])))
        n = ss * ss
        for y in range(max(0, y0), min(self.h, y1 + 1)):
            for x in range(max(0, x0), min(self.w, x1 + 1)):
                hits = 0
                for j in range(ss):
                    for i in range(ss):
                        if inside(x + (i + 0.5) / ss, y + (j + 0.5) / ss):
                            hits += 1
                if hits:
                    c = colour(x, y) if callable(colour) else colour
                    self.blend(x, y, c, alpha * hits / n)

    def rect(self, x, y, w, h, colour, alpha=1.0):
        self.shape(lambda px, py: x <= px < x + w and y <= py < y + h,
                   (x, y, x + w, y + h), colour, alpha, ss=1)

    def rounded(self, x, y, w, h, r, colour, alpha=1.0):
        def inside(px, py):
            cx = min(max(px, x + r), x + w - r)
            cy = min(max(py, y + r), y + h - r)
            return (px - cx) ** 2 + (py - cy) ** 2 <= r * r and x <= px <= x + w and y <= py <= y + h
        self.shape(inside, (x, y, x + w, y + h), colour, alpha)

    def circle(self, cx, cy, r, colour, alpha=1.0):
        self.shape(lambda px, py: (px - cx) ** 2 + (py - cy) ** 2 <= r * r,
                   (cx - r, cy - r, cx + r, cy + r), colour, alpha)

    def ring(self, cx, cy, r0, r1, colour, alpha=1.0):
        self.shape(lambda px, py: r0 * r0 <= (px - cx) ** 2 + (py - cy) ** 2 <= r1 * r1,
                   (cx - r1, cy - r1, cx + r1, cy + r1), colour, alpha)

    def line(self, xa, ya, xb, yb, width, colour, alpha=1.0):
        dx, dy = xb - xa, yb - ya
        ll = dx * dx + dy * dy or 1.0
        half = width / 2.0

        def inside(px, py):
            t = max(0.0, min(1.0, ((px - xa) * dx + (py - ya) * dy) / ll))
            qx, qy = xa + t * dx - px, ya + t * dy - py
            return qx * qx + qy * qy <= half * half
        self.shape(inside, (min(xa, xb) - half, min(ya, yb) - half,
                            max(xa, xb) + half, max(ya, yb) + half), colour, alpha)

    def polygon(self, pts, colour, alpha=1.0):
        def inside(px, py):
            c = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                    c = not c
                j = i
            return c
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        self.shape(inside, (min(xs), min(ys), max(xs), max(ys)), colour, alpha)

    def text(self, x, y, s, scale, colour, shadow=None, spacing=1):
        """Block letters from the 5 x 7 font below, each font pixel a scale x scale square."""
        for ch in s:
            glyph = FONT.get(ch.upper(), FONT['?'])
            if shadow:
                for r, row in enumerate(glyph):
                    for c, bit in enumerate(row):
                        if bit == '#':
                            self.rect(x + c * scale + shadow[0], y + r * scale + shadow[1],
                                      scale, scale, shadow[2], shadow[3])
            for r, row in enumerate(glyph):
                for c, bit in enumerate(row):
                    if bit == '#':
                        col = colour(x + c * scale, y + r * scale) if callable(colour) else colour
                        self.rect(x + c * scale, y + r * scale, scale, scale, col)
            x += (5 + spacing) * scale

    @staticmethod
    def text_width(s, scale, spacing=1):
        return len(s) * (5 + spacing) * scale - spacing * scale


def mix(c0, c1, t):
    t = max(0.0, min(1.0, t))
    return tuple(c0[i] + (c1[i] - c0[i]) * t for i in range(3))


def noise(x, y, seed=0):
    """Cheap deterministic value noise in [0, 1)."""
    n = (int(x) * 374761393 + int(y) * 668265263 + seed * 982451653) & 0xFFFFFFFF
    n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((n ^ (n >> 16)) & 0xFFFF) / 65536.0


def smooth_noise(x, y, cell, seed=0):
    gx, gy = x / cell, y / cell
    ix, iy = math.floor(gx), math.floor(gy)
    fx, fy = gx - ix, gy - iy
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    a = noise(ix, iy, seed)
    b = noise(ix + 1, iy, seed)
    c = noise(ix, iy + 1, seed)
    d = noise(ix + 1, iy + 1, seed)
    return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy


def brindle(x, y, c0, c1, period=9.0, seed=1):
    """The product's mark: wavy diagonal streaks, like a brindled coat."""
    wobble = smooth_noise(x, y, 23, seed) * 9 + smooth_noise(x, y, 7, seed + 5) * 2.5
    s = 0.5 + 0.5 * math.sin((x * 0.8 + y + wobble) * 2 * math.pi / period)
    return mix(c0, c1, s ** 3)


FONT_ROWS = {
    'A': ".###.#...##...#######...##...##...#", 'B': "####.#...##...#####.#...##...#####.",
    'C': ".###.#...##....#....#....#...#.###.", 'D': "####.#...##...##...##...##...#####.",
    'E': "######....#....####.#....#....#####", 'F': "######....#....####.#....#....#....",
    'G': ".###.#...##....#.####...##...#.####", 'H': "#...##...##...#######...##...##...#",
    'I': ".###...#....#....#....#....#...###.", 'J': "..###...#....#....#....#.#..#..##..",
    'K': "#...##..#.#.#..##...#.#..#..#.#...#", 'L': "#....#....#....#....#....#....#####",
    'M': "#...###.###.#.##...##...##...##...#", 'N': "#...###..##.#.##..###...##...##...#",
    'O': ".###.#...##...##...##...##...#.###.", 'P': "####.#...##...#####.#....#....#....",
    'Q': ".###.#...##...##...##.#.##..#..##.#", 'R': "####.#...##...#####.#.#..#..#.#...#",
    'S': ".#####....#.....###.....#....#####.", 'T': "#####..#....#....#....#....#....#..",
    'U': "#...##...##...##...##...##...#.###.", 'V': "#...##...##...##...##...#.#.#...#..",
    'W': "#...##...##...##.#.##.#.##.#.#.#.#.", 'X': "#...##...#.#.#...#...#.#.#...##...#",
    'Y': "#...##...#.#.#...#....#....#....#..", 'Z': "#####....#...#...#...#...#....#####",
    '0': ".###.#...##..###.#.###..##...#.###.", '1': "..#...##....#....#....#....#...###.",
    '2': ".###.#...#....#...#...#...#...#####", '3': "#####...#...#.....#.....##...#.###.",
    '4': "...#...##..#.#.#..#.#####...#....#.", '5': "######....####.....#....##...#.###.",
    '6': "..##..#...#....####.#...##...#.###.", '7': "#####....#...#...#...#....#....#...",
    '8': ".###.#...##...#.###.#...##...#.###.", '9': ".###.#...##...#.####....#...#..##..",
    ' ': "...................................", '.': "..............................##...",
    '-': "................###................", '?': ".###.#...#....#...#...#.........#..",
    '&': ".##..#..#.#.#...#...#.#.##..#..##.#", ':': ".....##...##.........##...##.......",
    '/': "....#....#...#...#...#...#....#....",
}
assert all(len(v) == 35 for v in FONT_ROWS.values())
FONT = {k: [v[i * 5:i * 5 + 5] for i in range(7)] for k, v in FONT_ROWS.items()}

# ---------------------------------------------------------------------------------------------
# Palette and colours.

NAVY = (20, 34, 92)
DEEP = (10, 18, 48)
TEAL = (0, 128, 128)
AMBER = (232, 160, 40)
GOLD = (250, 204, 64)
CREAM = (250, 244, 226)
RUST = (150, 72, 30)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
FACE = (212, 208, 200)

VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
         (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
         (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def palette256():
    pal = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
    pal += [(v, v, v) for v in range(8, 248, 6)][:40]
    return pal


def nearest(pal, c):
    best, bi = None, 0
    for i, p in enumerate(pal):
        d = (p[0] - c[0]) ** 2 * 3 + (p[1] - c[1]) ** 2 * 4 + (p[2] - c[2]) ** 2 * 2
        if best is None or d < best:
            best, bi = d, i
    return bi


# ---------------------------------------------------------------------------------------------
# Writers.


def to_bytes(c):
    return tuple(max(0, min(255, int(round(v)))) for v in c)


def write_bmp24(canvas, name):
    """24-bit uncompressed BMP, bottom-up rows padded to four bytes, 96 dpi."""
    row = (canvas.w * 3 + 3) & ~3
    size = row * canvas.h
    data = bytearray()
    for y in range(canvas.h - 1, -1, -1):
        line = bytearray()
        for x in range(canvas.w):
            r, g, b = to_bytes(canvas.px[y][x])
            line += bytes((b, g, r))
        line += b'\0' * (row - len(line))
        data += line
    header = struct.pack('<2sIHHI', b'BM', 14 + 40 + size, 0, 0, 14 + 40)
    info = struct.pack('<IiiHHIIiiII', 40, canvas.w, canvas.h, 1, 24, 0, size, 3790, 3780, 0, 0)
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(header + info + data)


def dib_indexed(canvas, pal, bpp):
    """An icon image: BITMAPINFOHEADER, palette, XOR bitmap, AND mask (1 = transparent)."""
    w, h = canvas.w, canvas.h
    colours = 1 << bpp
    info = struct.pack('<IiiHHIIiiII', 40, w, h * 2, 1, bpp, 0, 0, 0, 0, colours, 0)
    table = b''.join(struct.pack('<BBBB', p[2], p[1], p[0], 0) for p in pal)
    table += b'\0\0\0\0' * (colours - len(pal))
    xor_row = ((w * bpp + 31) // 32) * 4
    and_row = ((w + 31) // 32) * 4
    xor, mask = bytearray(), bytearray()
    for y in range(h - 1, -1, -1):
        bits = []
        mbits = []
        for x in range(w):
            transparent = canvas.a[y][x] < 0.5
            bits.append(0 if transparent else nearest(pal, canvas.px[y][x]))
            mbits.append(1 if transparent else 0)
        line = bytearray()
        if bpp == 8:
            line += bytes(bits)
        else:
            for i in range(0, w, 2):
                line.append((bits[i] << 4) | (bits[i + 1] if i + 1 < w else 0))
        line += b'\0' * (xor_row - len(line))
        xor += line
        mline = bytearray(and_row)
        for x, m in enumerate(mbits):
            if m:
                mline[x // 8] |= 0x80 >> (x % 8)
        mask += mline
    return info + table + bytes(xor) + bytes(mask)


def write_icon(images, name, kind=1, hotspot=(0, 0)):
    """ICO (kind 1) or CUR (kind 2) file from (canvas, palette, bits per pixel) entries."""
    header = struct.pack('<HHH', 0, kind, len(images))
    entries, blobs = b'', b''
    offset = 6 + 16 * len(images)
    for canvas, pal, bpp in images:
        blob = dib_indexed(canvas, pal, bpp)
        colour_count = (1 << bpp) if bpp < 8 else 0
        if kind == 1:
            f1, f2 = 1, bpp
        else:
            f1, f2 = hotspot
        entries += struct.pack('<BBBBHHII', canvas.w % 256, canvas.h % 256, colour_count, 0,
                               f1, f2, len(blob), offset)
        blobs += blob
        offset += len(blob)
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(header + entries + blobs)


def write_png(canvas, name):
    raw = bytearray()
    for y in range(canvas.h):
        raw.append(0)
        for x in range(canvas.w):
            r, g, b = to_bytes(canvas.px[y][x])
            raw += bytes((r, g, b, max(0, min(255, int(round(canvas.a[y][x] * 255))))))

    def chunk(tag, data):
        return (struct.pack('>I', len(data)) + tag + data +
                struct.pack('>I', zlib.crc32(tag + data) & 0xFFFFFFFF))
    png = b'\x89PNG\r\n\x1a\n'
    png += chunk(b'IHDR', struct.pack('>IIBBBBB', canvas.w, canvas.h, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(bytes(raw), 9))
    png += chunk(b'IEND', b'')
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(png)


# ---------------------------------------------------------------------------------------------
# The pictures.


def emblem(c, cx, cy, s, stripes=(AMBER, RUST), key=GOLD):
    """The product's emblem: a page whose lower half is streaked (encoded), a gold key across.
    s is the emblem's size in pixels; (cx, cy) its centre."""
    pw, ph = s * 0.62, s * 0.82
    x0, y0 = cx - pw / 2, cy - ph / 2
    fold = pw * 0.3
    page = [(x0, y0), (x0 + pw - fold, y0), (x0 + pw, y0 + fold), (x0 + pw, y0 + ph), (x0, y0 + ph)]
    c.polygon([(x + s * 0.03, y + s * 0.03) for x, y in page], BLACK, 0.35)
    c.polygon(page, CREAM)
    c.polygon([(x0 + pw - fold, y0), (x0 + pw, y0 + fold), (x0 + pw - fold, y0 + fold)], (200, 190, 170))
    mid = y0 + ph * 0.5
    c.polygon([(x0, mid), (x0 + pw, mid), (x0 + pw, y0 + ph), (x0, y0 + ph)],
              lambda x, y: brindle(x * 40 / s, y * 40 / s, stripes[0], stripes[1], 7))
    for i in range(3):
        ly = y0 + ph * (0.2 + i * 0.1)
        c.line(x0 + pw * 0.15, ly, x0 + pw * (0.62 if i == 0 else 0.82), ly, max(1.0, s * 0.035), NAVY)
    # the key
    kx, ky = cx - s * 0.05, cy + s * 0.12
    c.ring(kx - s * 0.22, ky, s * 0.07, s * 0.15, key)
    c.ring(kx - s * 0.22, ky, s * 0.07, s * 0.15, (120, 80, 0), 0.25)
    c.line(kx - s * 0.08, ky, kx + s * 0.38, ky, s * 0.08, key)
    c.rect(kx + s * 0.24, ky, s * 0.05, s * 0.12, key)
    c.rect(kx + s * 0.33, ky, s * 0.05, s * 0.09, key)


def program_icon(size, sixteen_colours=False):
    """The emblem as an icon. With 16 colours the streaks are red on maroon and the key pure
    yellow, colours the 16-colour palette holds, so nothing turns muddy."""
    c = Canvas(size, size, BLACK, 0.0)
    if sixteen_colours:
        emblem(c, size / 2, size / 2, size * 1.02, stripes=((255, 0, 0), (128, 0, 0)), key=(255, 255, 0))
    else:
        emblem(c, size / 2, size / 2, size * 1.02)
    return c


def picture_a():
    """210 x 63: the maker's badge."""
    c = Canvas(210, 63)
    c.shade(0, 0, 210, 63, lambda x, y: mix(NAVY, DEEP, y / 63))
    c.shade(0, 0, 210, 5, lambda x, y: brindle(x, y, AMBER, RUST, 8))
    c.shade(0, 58, 210, 63, lambda x, y: brindle(x, y, AMBER, RUST, 8))
    label = "ORVANE"
    c.text((210 - Canvas.text_width(label, 4)) // 2, 9, label, 4,
           lambda x, y: mix(GOLD, AMBER, (y - 9) / 28), shadow=(2, 2, BLACK, 0.6))
    sub = "SYSTEMS CORP."
    c.text((210 - Canvas.text_width(sub, 2)) // 2, 42, sub, 2, CREAM)
    return c


def picture_b():
    """177 x 87: a padlock with a streaked body."""
    c = Canvas(177, 87)
    c.shade(0, 0, 177, 87, lambda x, y: mix((60, 150, 160), TEAL, (x + y) / 264))
    for i in range(9):
        c.circle(noise(i, 1, 3) * 177, noise(i, 2, 3) * 87, 3 + noise(i, 3, 3) * 14, WHITE, 0.08)
    cx = 88
    c.ring(cx, 34, 15, 23, (70, 70, 80))
    c.ring(cx, 34, 16, 21, (190, 196, 206))
    c.rect(cx - 23, 34, 8, 12, (190, 196, 206))
    c.rect(cx + 15, 34, 8, 12, (190, 196, 206))
    c.rounded(cx - 34 + 3, 42 + 3, 68, 40, 6, BLACK, 0.35)
    c.rounded(cx - 34, 42, 68, 40, 6, lambda x, y: brindle(x, y, GOLD, AMBER, 10, 7))
    c.circle(cx, 57, 6, DEEP)
    c.polygon([(cx - 3, 58), (cx + 3, 58), (cx + 5, 73), (cx - 5, 73)], DEEP)
    return c


def picture_c():
    """671 x 381: the main picture, a file going through the key stream and coming out streaked."""
    w, h = 671, 381
    c = Canvas(w, h)
    c.shade(0, 0, w, h, lambda x, y: mix(mix((36, 60, 130), DEEP, y / h), (70, 40, 90),
                                          0.35 * smooth_noise(x, y, 120, 4)))
    # a field of faint hex digits, the bytes of the key stream
    for row in range(14):
        for col in range(28):
            v = int(noise(col, row, 11) * 16)
            ch = "0123456789ABCDEF"[v]
            c.text(8 + col * 24, 8 + row * 27, ch, 2, (120, 150, 210), spacing=1)
    c.rect(0, 0, w, h, DEEP, 0.55)

    # the plain page on the left
    def page(x0, y0, pw, ph, encoded):
        fold = 34
        pts = [(x0, y0), (x0 + pw - fold, y0), (x0 + pw, y0 + fold), (x0 + pw, y0 + ph), (x0, y0 + ph)]
        c.polygon([(x + 8, y + 8) for x, y in pts], BLACK, 0.45)
        if encoded:
            c.polygon(pts, lambda x, y: brindle(x, y, AMBER, RUST, 14, 2))
        else:
            c.polygon(pts, CREAM)
        c.polygon([(x0 + pw - fold, y0), (x0 + pw, y0 + fold), (x0 + pw - fold, y0 + fold)],
                  (200, 190, 170) if not encoded else (120, 60, 20))
        for i in range(9):
            ly = y0 + 52 + i * 20
            length = pw * (0.5 + 0.3 * noise(i, 7, 9)) if not encoded else pw * 0.7
            colour = NAVY if not encoded else (90, 40, 10)
            if encoded:
                for k in range(int(length // 12)):
                    c.rect(x0 + 18 + k * 12, ly - 3, 8, 6, colour, 0.3 + 0.6 * noise(k, i, 5))
            else:
                c.line(x0 + 20, ly, x0 + 20 + length, ly, 5, colour)

    page(60, 70, 170, 230, False)
    page(441, 70, 170, 230, True)

    # the wheel of the key stream in the middle, with arrows
    cx, cy = 335, 185
    c.circle(cx + 6, cy + 6, 62, BLACK, 0.4)
    c.circle(cx, cy, 62, lambda x, y: mix(GOLD, AMBER, (y - cy + 62) / 124))
    c.ring(cx, cy, 50, 55, RUST)
    for k in range(12):
        ang = k * math.pi / 6
        c.line(cx + math.cos(ang) * 56, cy + math.sin(ang) * 56,
               cx + math.cos(ang) * 70, cy + math.sin(ang) * 70, 9, AMBER)
    # the exclusive-or sign
    c.ring(cx, cy, 24, 30, DEEP)
    c.line(cx - 27, cy, cx + 27, cy, 6, DEEP)
    c.line(cx, cy - 27, cx, cy + 27, 6, DEEP)
    for y in (cy,):
        c.line(250, y, 262, y, 8, CREAM)
        c.polygon([(262, y - 12), (276, y), (262, y + 12)], CREAM)
        c.line(408, y, 420, y, 8, CREAM)
        c.polygon([(420, y - 12), (434, y), (420, y + 12)], CREAM)

    title = "ENCODE  -  DECODE"
    c.text((w - Canvas.text_width(title, 4)) // 2, 326, title, 4, GOLD, shadow=(3, 3, BLACK, 0.6))
    return c


def picture_d():
    """266 x 99: the product's name with its emblem."""
    w, h = 266, 99
    c = Canvas(w, h)
    c.shade(0, 0, w, h, lambda x, y: brindle(x, y, (40, 62, 130), (16, 26, 70), 16, 3))
    c.rect(0, 0, w, h, DEEP, 0.25)
    emblem(c, 42, 50, 74)
    name = "BRINDLEMOX"
    c.text(84, 22, name, 3, lambda x, y: mix(GOLD, AMBER, (y - 22) / 21), shadow=(2, 2, BLACK, 0.7))
    c.line(84, 54, 84 + Canvas.text_width(name, 3), 54, 2, AMBER)
    c.text(84, 64, "ENCODE FILES", 2, CREAM)
    return c


def pointing_hand():
    """32 x 32: a white hand with a black outline, index finger up; its tip is at (13, 5)."""
    inside = set()

    def box(x0, y0, x1, y1, round_top=False):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                if round_top and y == y0 and x in (x0, x1):
                    continue
                inside.add((x, y))

    box(11, 5, 16, 20, round_top=True)       # index finger; (13, 5) is on its tip
    box(16, 12, 20, 22, round_top=True)      # the three folded fingers
    box(20, 13, 24, 22, round_top=True)
    box(24, 14, 27, 22, round_top=True)
    box(6, 16, 11, 20, round_top=True)       # thumb
    box(9, 19, 11, 23)
    box(11, 17, 27, 26)                      # palm
    box(12, 26, 26, 30)                      # wrist
    c = Canvas(32, 32, BLACK, 0.0)
    for (x, y) in inside:
        edge = any((x + dx, y + dy) not in inside for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
        c.px[y][x] = list(BLACK if edge else WHITE)
        c.a[y][x] = 1.0
    for x, y0, y1 in ((20, 13, 16), (24, 14, 17)):  # creases between the folded fingers
        for y in range(y0, y1 + 1):
            c.px[y][x] = list(BLACK)
    for x in range(12, 27):                          # the cuff of the sleeve
        c.px[27][x] = list(BLACK)
    return c


def main():
    write_bmp24(picture_a(), 'picture-a.bmp')
    write_bmp24(picture_b(), 'picture-b.bmp')
    write_bmp24(picture_c(), 'picture-c.bmp')
    write_bmp24(picture_d(), 'picture-d.bmp')
    write_icon([(program_icon(32, sixteen_colours=True), VGA16, 4)], 'Brindlemox.ico')
    pal = palette256()
    write_icon([(program_icon(16), pal, 8), (program_icon(32), pal, 8)], 'frmAbout.ico')
    write_icon([(pointing_hand(), VGA16, 4)], 'hand.cur', kind=2, hotspot=(13, 5))
    write_png(program_icon(256), 'brindlemox.png')


if __name__ == '__main__':
    main()
