#!/usr/bin/env python3
"""Draws the art of the Windows programs and of the setup program, from Brindlemox's own art
(shell/resources/make-art.py, whose shapes and colours it uses), and writes it next to this script.

    brindlemox.ico   the icon of brindlemox.exe, brindlemox-cli.exe, the setup program and the
                     uninstaller: the main window's icon (shell/resources/Brindlemox.ico, 32 x 32,
                     16 colours), taken over byte for byte as the 32 x 32 image, and beside it the
                     emblem drawn afresh at 16, 20, 24, 40, 48 and 64 pixels in 32-bit colour with
                     transparency, and at 256 pixels the desktop entry's icon
                     (shell/resources/brindlemox.png), PNG-compressed as Windows Vista and later
                     read it. Windows picks the size that a view and a screen's scale ask for.
    wizard.bmp       the picture on the left of the setup program's welcome and finish pages,
                     164 x 314 pixels (the size NSIS's Modern UI lays out at 96 dpi), 24-bit: the
                     start-up screen's key-stream field with the product's emblem and name;
    wizard-125.bmp, wizard-150.bmp, wizard-200.bmp
                     the same drawn for screens at 125%, 150% and 200% (120, 144, 192 dpi);
    header.ico       the icon at the right of the setup program's page header: the emblem drawn
                     at 16 to 64 pixels in 32-bit colour, 32 x 32 included, so that the header shows
                     the full-colour emblem at every scale (from brindlemox.ico Windows would take
                     the main window's 16-colour image at 100%).

The generated files are committed; the build never runs this script. Nothing but the standard
library is used, so the output is the same on every machine.
Run it from anywhere:  python3 packaging/windows/make-windows-art.py
"""

import importlib.util
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ART = os.path.join(HERE, '..', '..', 'shell', 'resources')

_spec = importlib.util.spec_from_file_location('make_art', os.path.join(ART, 'make-art.py'))
art = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(art)

# The sizes beside the main window's 32 x 32 image, drawn in true colour.
DRAWN_SIZES = (16, 20, 24, 40, 48, 64)


# ---------------------------------------------------------------------------------------------
# The program icon.


def read_icon(path):
    """The images of an .ico file: (directory entry of 16 bytes, image bytes) for each."""
    with open(path, 'rb') as f:
        data = f.read()
    reserved, kind, count = struct.unpack_from('<HHH', data, 0)
    if reserved != 0 or kind != 1:
        raise SystemExit(f'{path} is not an icon')
    images = []
    for i in range(count):
        entry = data[6 + 16 * i:6 + 16 * (i + 1)]
        size, offset = struct.unpack_from('<II', entry, 8)
        images.append((entry, data[offset:offset + size]))
    return images


def dib_true_colour(canvas):
    """A 32-bit icon image: BITMAPINFOHEADER, BGRA rows bottom up, and the AND mask (1 where the
    pixel is fully transparent) that Windows still reads for the icon's outline."""
    w, h = canvas.w, canvas.h
    info = struct.pack('<IiiHHIIiiII', 40, w, h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    and_row = ((w + 31) // 32) * 4
    pixels, mask = bytearray(), bytearray()
    for y in range(h - 1, -1, -1):
        mline = bytearray(and_row)
        for x in range(w):
            r, g, b = art.to_bytes(canvas.px[y][x])
            a = max(0, min(255, int(round(canvas.a[y][x] * 255))))
            pixels += bytes((b, g, r, a))
            if a == 0:
                mline[x // 8] |= 0x80 >> (x % 8)
        mask += mline
    return info + bytes(pixels) + bytes(mask)


def write_program_icon():
    window_icon = read_icon(os.path.join(ART, 'Brindlemox.ico'))
    if len(window_icon) != 1 or window_icon[0][0][:2] != b'\x20\x20':
        raise SystemExit('the main window\'s icon is no longer one 32 x 32 image')
    with open(os.path.join(ART, 'brindlemox.png'), 'rb') as f:
        png = f.read()
    if png[:8] != b'\x89PNG\r\n\x1a\n' or struct.unpack('>II', png[16:24]) != (256, 256):
        raise SystemExit('brindlemox.png is not a 256 x 256 PNG image')

    # (directory entry, image bytes), smallest first; the 32 x 32 image keeps the main window's
    # own entry (16 colours, 4 bits per pixel).
    images = []
    for size in DRAWN_SIZES:
        images.append((struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, 0, 0),
                       dib_true_colour(art.program_icon(size))))
    images.insert(DRAWN_SIZES.index(40), window_icon[0])
    images.append((struct.pack('<BBBBHHII', 0, 0, 0, 0, 1, 32, 0, 0), png))   # 0 is 256

    with open(os.path.join(HERE, 'brindlemox.ico'), 'wb') as f:
        f.write(icon_file(images))


def icon_file(images):
    """An .ico file of (directory entry, image bytes) pairs."""
    header = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b'', b''
    for entry, blob in images:
        entries += entry[:8] + struct.pack('<II', len(blob), offset)
        blobs += blob
        offset += len(blob)
    return header + entries + blobs


def write_header_icon():
    images = [(struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, 0, 0), dib_true_colour(art.program_icon(size)))
              for size in sorted(DRAWN_SIZES + (32,))]
    with open(os.path.join(HERE, 'header.ico'), 'wb') as f:
        f.write(icon_file(images))


# ---------------------------------------------------------------------------------------------
# The setup program's picture.


# The picture's size at 100%, and the scales a screen may have: the setup program takes the one
# of the screen's scale, which it then only has to stretch a little where the dialog's font makes
# the picture's box a little larger or smaller.
WIZARD_SIZE = (164, 314)
WIZARD_SCALES = {100: 'wizard.bmp', 125: 'wizard-125.bmp', 150: 'wizard-150.bmp', 200: 'wizard-200.bmp'}


def wizard(percent):
    """The key stream's field of hex digits (as on the start-up screen's large picture) between two
    brindled bands, the emblem, and the product's name; drawn afresh at each scale, the letters in
    whole pixels of the block font."""
    f = percent / 100
    w, h = round(WIZARD_SIZE[0] * f), round(WIZARD_SIZE[1] * f)
    c = art.Canvas(w, h)
    c.shade(0, 0, w, h, lambda x, y: art.mix(art.mix((36, 60, 130), art.DEEP, y / h), (70, 40, 90),
                                              0.35 * art.smooth_noise(x / f, y / f, 120, 4)))
    digit = max(1, round(2 * f))
    for row in range(11):
        for col in range(7):
            ch = "0123456789ABCDEF"[int(art.noise(col, row, 11) * 16)]
            c.text(round((8 + col * 22) * f), round((14 + row * 27) * f), ch, digit, (120, 150, 210))
    c.rect(0, 0, w, h, art.DEEP, 0.55)
    band = round(6 * f)
    c.shade(0, 0, w, band, lambda x, y: art.brindle(x / f, y / f, art.AMBER, art.RUST, 8))
    c.shade(0, h - band, w, h, lambda x, y: art.brindle(x / f, y / f, art.AMBER, art.RUST, 8))

    art.emblem(c, w / 2, 104 * f, 122 * f)

    letters = max(1, round(2 * f))
    name = "BRINDLEMOX"
    top = round(196 * f)
    name_width = art.Canvas.text_width(name, letters)
    c.text((w - name_width) // 2, top, name, letters,
           lambda x, y: art.mix(art.GOLD, art.AMBER, (y - top) / (7 * letters)),
           shadow=(letters, letters, art.BLACK, 0.7))
    rule = top + 11 * letters
    c.line((w - name_width) / 2, rule, (w + name_width) / 2, rule, letters, art.AMBER)
    for i, words in enumerate(("ENCODE", "DECODE")):
        c.text((w - art.Canvas.text_width(words, letters)) // 2, rule + (7 + i * 11) * letters, words,
               letters, art.CREAM)
    return c


def main():
    write_program_icon()
    write_header_icon()
    # write_bmp24 writes next to make-art.py; the pictures belong here.
    art.HERE = HERE
    for percent, name in WIZARD_SCALES.items():
        art.write_bmp24(wizard(percent), name)


if __name__ == '__main__':
    main()
