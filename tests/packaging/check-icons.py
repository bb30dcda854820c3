#!/usr/bin/env python3
"""Checks the committed icon images: the .ico holds exactly the three classic
images (32x32 in 2 colours, 32x32 and 16x16 in 16 colours, each with an AND
mask), true-colour images with alpha at 16, 24, 32 and 48 pixels (BMP, with
an AND mask that clears exactly the see-through pixels) and at 256 pixels
(PNG); every PNG is true colour with alpha at the size its folder names; the
.ico's true-colour images are the PNGs' pictures where both have a size; and
all of them are what make-icons.py draws today.

Usage: check-icons.py ICONS_DIR
"""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

NAME = "kvt-name-zurazazivar"
PNG_SIZES = (16, 32, 48, 256)
# size, colours, bits per pixel
ICO_IMAGES = ((32, 2, 1), (32, 16, 4), (16, 16, 4),
              (16, 0, 32), (24, 0, 32), (32, 0, 32), (48, 0, 32), (256, 0, 32))
ICO_PNG_SIZES = (256,)  # stored as PNG inside the .ico, as large icons are
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
    return ok


def row_bytes(width, bits):
    return (width * bits + 31) // 32 * 4


def read_ico(path):
    """Returns, per image, (size, colours, bits, picture): for a palette image
    (xor rows, and rows), both lists of bytes objects from the top row down;
    for a true-colour image its RGBA pixel bytes from the top row down."""
    data = open(path, "rb").read()
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    check((reserved, kind) == (0, 1), "%s: not an icon file" % path)
    images = []
    for i in range(count):
        w, h, colours, _, planes, bits, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        size = w or 256
        check(w == h, "%s: image %d is not square" % (path, i))
        blob = data[offset:offset + length]
        check(len(blob) == length, "%s: image %d runs past the end of the file" % (path, i))
        if blob.startswith(PNG_SIGNATURE):
            png = decode_png(blob, "%s image %d" % (path, i))
            if png is not None:
                check(png[:4] == (size, size, 6, 8), "%s: image %d is a PNG of %s, not %dx%d RGBA"
                      % (path, i, png[:4], size, size))
                images.append((size, colours, bits, png[4]))
            continue
        (hsize, bw, bh, bplanes, bbits, compression) = struct.unpack_from("<IiiHHI", blob, 0)
        check(hsize == 40, "%s: image %d is neither a BMP nor a PNG" % (path, i))
        check((bw, bh) == (size, 2 * size), "%s: image %d header is %dx%d" % (path, i, bw, bh))
        check((bplanes, bbits, compression) == (1, bits, 0),
              "%s: image %d header disagrees with its directory entry" % (path, i))
        xor_stride, and_stride = row_bytes(size, bits), row_bytes(size, 1)
        table = 4 * (1 << bits) if bits <= 8 else 0
        check(length == 40 + table + (xor_stride + and_stride) * size,
              "%s: image %d is %d bytes, not what %dx%d at %d bits needs" % (path, i, length, size, size, bits))
        pixels = blob[40 + table:]
        xor = [pixels[r * xor_stride:(r + 1) * xor_stride] for r in range(size)][::-1]
        base = xor_stride * size
        mask = [pixels[base + r * and_stride:base + (r + 1) * and_stride] for r in range(size)][::-1]
        if bits == 32:
            check_true_colour_mask(size, xor, mask)
            rgba = b"".join(bytes(c for x in range(size) for c in (row[4 * x + 2], row[4 * x + 1], row[4 * x],
                                                                    row[4 * x + 3])) for row in xor)
            images.append((size, colours, bits, rgba))
        else:
            images.append((size, colours, bits, (xor, mask)))
    return images


def mask_bit(row, x):
    return (row[x // 8] >> (7 - x % 8)) & 1


def check_true_colour_mask(size, xor, mask):
    """What draws icons without alpha uses the AND mask: it must clear exactly
    the wholly transparent pixels."""
    for y in range(size):
        for x in range(size):
            clear = xor[y][4 * x + 3] == 0
            if not check(mask_bit(mask[y], x) == clear, "%dx%d 32-bit: AND mask bit at (%d, %d) is %d, alpha %d"
                         % (size, size, x, y, mask_bit(mask[y], x), xor[y][4 * x + 3])):
                return


def check_ico(path, pngs):
    images = read_ico(path)
    check([(s, c, b) for s, c, b, _ in images] == list(ICO_IMAGES),
          "%s holds %s, expected %s" % (path, [(s, c, b) for s, c, b, _ in images], list(ICO_IMAGES)))
    for size, _, bits, picture in images:
        if bits == 32:
            alpha = lambda x, y: picture[(y * size + x) * 4 + 3]
            check(alpha(0, 0) == 0 and alpha(size - 1, 0) == 0,
                  "%dx%d 32-bit: top corners are not transparent" % (size, size))
            check(alpha(size // 2, size // 2) == 255, "%dx%d 32-bit: centre is not opaque" % (size, size))
            # One drawing: where a PNG of the same size is installed, the
            # icon's picture is that PNG's.
            if size in pngs:
                check(picture == pixels_of(pngs[size]),
                      "%dx%d 32-bit: not the picture of %s" % (size, size, pngs[size]))
            continue
        xor, mask = picture
        bits_of = [[mask_bit(row, x) for x in range(size)] for row in mask]
        # The corners are see-through, the middle is drawn, and every
        # see-through pixel is black in the colour bitmap so the screen shows
        # through unchanged.
        check(bits_of[0][0] == 1 and bits_of[0][size - 1] == 1,
              "%dx%d %d-bit: top corners are not transparent" % (size, size, bits))
        check(bits_of[size // 2][size // 2] == 0, "%dx%d %d-bit: centre is transparent" % (size, size, bits))
        per_byte = 8 // bits
        for y in range(size):
            for x in range(size):
                if bits_of[y][x]:
                    value = (xor[y][x // per_byte] >> (8 - bits * (x % per_byte + 1))) & ((1 << bits) - 1)
                    if not check(value == 0, "%dx%d %d-bit: transparent pixel (%d, %d) is not black"
                                 % (size, size, bits, x, y)):
                        return


def read_png(path):
    return decode_png(open(path, "rb").read(), path)


def decode_png(data, path):
    """Returns (width, height, colour type, bit depth, pixel bytes); the
    pixels are unfiltered for 8-bit RGBA."""
    if not check(data[:8] == PNG_SIGNATURE, "%s: not a PNG" % path):
        return None
    pos, idat, header = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack_from(">I", data, pos)
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        check(zlib.crc32(kind + body) & 0xFFFFFFFF == struct.unpack_from(">I", data, pos + 8 + length)[0],
              "%s: bad CRC in %s" % (path, kind))
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour_type = header[:4]
    raw = zlib.decompress(idat)
    if (colour_type, depth) != (6, 8):
        return width, height, colour_type, depth, raw
    return width, height, colour_type, depth, unfilter(raw, width, height, 4)


def unfilter(raw, width, height, bpp):
    """Undoes the PNG row filters; returns the pixel bytes without the filter
    bytes."""
    stride = width * bpp
    out = bytearray()
    prev = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                row[i] = (row[i] + a) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + b) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        out += row
        prev = row
    return bytes(out)


def check_png(path, size):
    png = read_png(path)
    if png is None:
        return
    width, height, colour_type, depth, raw = png
    check((width, height) == (size, size), "%s is %dx%d" % (path, width, height))
    check((colour_type, depth) == (6, 8), "%s is not 8-bit RGBA" % path)
    if (colour_type, depth) == (6, 8) and width == size:
        alpha = lambda x, y: raw[(y * size + x) * 4 + 3]
        check(alpha(0, 0) == 0 and alpha(size - 1, 0) == 0, "%s: top corners are not transparent" % path)
        check(alpha(size // 2, size // 2) == 255, "%s: centre is not opaque" % path)


def pixels_of(path):
    png = read_png(path)
    return None if png is None else png[4]


def main():
    icons = sys.argv[1]
    ico = os.path.join(icons, NAME + ".ico")
    pngs = {s: os.path.join(icons, "hicolor", "%dx%d" % (s, s), "apps", NAME + ".png") for s in PNG_SIZES}

    check_ico(ico, pngs)
    for size, path in pngs.items():
        check_png(path, size)

    # Compare pixels rather than PNG bytes: another zlib may compress differently.
    with tempfile.TemporaryDirectory() as fresh:
        subprocess.run([sys.executable, os.path.join(icons, "make-icons.py"), "--output-dir", fresh], check=True)
        check(read_ico(ico) == read_ico(os.path.join(fresh, NAME + ".ico")),
              "%s differs from what make-icons.py draws: rerun it" % ico)
        for size, path in pngs.items():
            redrawn = os.path.join(fresh, os.path.relpath(path, icons))
            check(pixels_of(path) == pixels_of(redrawn),
                  "%s differs from what make-icons.py draws: rerun it" % path)

    for message in failures:
        print("FAIL:", message, file=sys.stderr)
    if failures:
        return 1
    print("icons OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
