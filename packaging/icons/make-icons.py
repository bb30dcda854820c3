#!/usr/bin/env python3
"""Draws the program's icon and writes every image the build installs.

The motif is a blue speech bubble, outlined in navy, with a bold yellow "K".
Everything is drawn from one small set of shapes laid out on a 16 x 16 grid,
so that at 16 and 32 pixels the straight edges fall on whole pixels and the
letter's arms step cleanly.

Outputs, beside this script unless --output-dir says otherwise:
  kvt-name-zurazazivar.ico  the classic images, 32x32 in 2 colours, 32x32 and
                            16x16 in 16 colours, then true colour with alpha at
                            16, 24, 32 and 48 pixels, each a BMP image with an
                            AND mask, and at 256 pixels as a PNG image (what
                            large views and the desktop show)
  hicolor/NxN/apps/kvt-name-zurazazivar.png  for N = 16, 32, 48, 256,
                            true colour with alpha, anti-aliased from 24 up

Only the standard library is used, so anyone can rerun it:
    python3 packaging/icons/make-icons.py
"""

import argparse
import math
import os
import struct
import zlib

NAME = "kvt-name-zurazazivar"
PNG_SIZES = (16, 32, 48, 256)
ICO_TRUE_COLOUR_SIZES = (16, 24, 32, 48)
ICO_PNG_SIZE = 256

# --- The drawing, in grid units (0..16 across and down) ---------------------

BODY = (1.0, 1.0, 15.0, 12.0)  # left, top, right, bottom of the bubble
BODY_RADIUS = 3.0
# The tail starts well inside the body so the fill flows into it without a seam.
TAIL = ((3.0, 8.0), (10.0, 8.0), (3.0, 15.0))
OUTLINE = 1.0  # width of the navy rim, measured inward from the edge

# The letter: a two-unit stem and two diagonal arms 2.6 units across. The arms'
# centre lines pass through whole grid points at the pixel-centre rows of the
# 16-pixel image, so there each arm is exactly two pixels wide and steps one
# pixel per row; larger sizes get arms as heavy as the stem.
K_STEM = ((4.0, 3.0), (6.0, 3.0), (6.0, 10.0), (4.0, 10.0))
K_UPPER_ARM = ((9.2, 3.0), (11.8, 3.0), (7.8, 7.0), (6.0, 7.0), (6.0, 6.2))
K_LOWER_ARM = ((7.0, 5.2), (11.8, 10.0), (9.2, 10.0), (6.0, 6.8))

# True colours, RGB.
NAVY = (0x1A, 0x24, 0x70)
BLUE_TOP = (0x4A, 0x86, 0xF5)
BLUE_BOTTOM = (0x1F, 0x4E, 0xD6)
YELLOW = (0xFF, 0xD2, 0x3F)

# The classic 16-colour palette, in the order the system uses it.
VGA16 = (
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
)
VGA_NAVY, VGA_YELLOW, VGA_BLUE = 4, 11, 12
MONO = ((0x00, 0x00, 0x00), (0xFF, 0xFF, 0xFF))
MONO_BLACK, MONO_WHITE = 0, 1


# --- Signed distances: negative inside, positive outside --------------------

def sd_round_rect(x, y, rect, r):
    x0, y0, x1, y1 = rect
    qx = abs(x - (x0 + x1) / 2) - ((x1 - x0) / 2 - r)
    qy = abs(y - (y0 + y1) / 2) - ((y1 - y0) / 2 - r)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def sd_polygon(x, y, pts):
    # Distance to the nearest edge, signed by the even-odd rule.
    best = float("inf")
    inside = False
    n = len(pts)
    for i in range(n):
        ax, ay = pts[i]
        bx, by = pts[i - 1]
        ex, ey = bx - ax, by - ay
        wx, wy = x - ax, y - ay
        t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
        best = min(best, math.hypot(wx - ex * t, wy - ey * t))
        if (ay > y) != (by > y) and x < ax + (y - ay) * ex / ey:
            inside = not inside
    return -best if inside else best


def sd_bubble(x, y):
    return min(sd_round_rect(x, y, BODY, BODY_RADIUS), sd_polygon(x, y, TAIL))


def sd_letter(x, y):
    return min(sd_polygon(x, y, K_STEM), sd_polygon(x, y, K_UPPER_ARM),
               sd_polygon(x, y, K_LOWER_ARM))


# --- Rendering --------------------------------------------------------------

def coverage(sd, cx, cy, unit, offset=0.0, smooth=True):
    """Share of the pixel centred on (cx, cy), `unit` grid units wide, where
    sd(x, y) + offset < 0. Distances are exact or underestimates, so pixels
    far from an edge are settled by one sample. Without `smooth`, the centre
    alone decides."""
    d = sd(cx, cy) + offset
    if not smooth:
        return 1.0 if d < 0 else 0.0
    if d > unit * 0.75:
        return 0.0
    if d < -unit * 0.75:
        return 1.0
    n = 8
    hits = 0
    for j in range(n):
        sy = cy + ((j + 0.5) / n - 0.5) * unit
        for i in range(n):
            sx = cx + ((i + 0.5) / n - 0.5) * unit
            if sd(sx, sy) + offset < 0:
                hits += 1
    return hits / (n * n)


def mix(a, b, t):
    return tuple(a[k] + (b[k] - a[k]) * t for k in range(3))


def render_rgba(size, smooth):
    """True-colour picture as rows of (r, g, b, a) tuples, 0..255."""
    unit = 16.0 / size
    rows = []
    for py in range(size):
        cy = (py + 0.5) * unit
        fill = mix(BLUE_TOP, BLUE_BOTTOM, min(1.0, max(0.0, (cy - BODY[1]) / (BODY[3] - BODY[1]))))
        row = []
        for px in range(size):
            cx = (px + 0.5) * unit
            # Premultiplied "over", layer by layer: rim, fill, letter.
            r = g = b = a = 0.0
            for colour, cov in ((NAVY, coverage(sd_bubble, cx, cy, unit, 0.0, smooth)),
                                (fill, coverage(sd_bubble, cx, cy, unit, OUTLINE, smooth)),
                                (YELLOW, coverage(sd_letter, cx, cy, unit, 0.0, smooth))):
                if cov > 0.0:
                    r = colour[0] * cov + r * (1 - cov)
                    g = colour[1] * cov + g * (1 - cov)
                    b = colour[2] * cov + b * (1 - cov)
                    a = cov + a * (1 - cov)
            if a > 0.0:
                pixel = (round(r / a), round(g / a), round(b / a), round(a * 255))
            else:
                pixel = (0, 0, 0, 0)
            row.append(pixel)
        rows.append(row)
    return rows


def render_indexed(size, rim, fill, letter):
    """Hard-edged picture for the palette images: each pixel takes the colour
    of the topmost shape under its centre. Returns rows of palette indices
    and rows of transparency flags (True outside the bubble)."""
    unit = 16.0 / size
    indices, clear = [], []
    for py in range(size):
        cy = (py + 0.5) * unit
        irow, crow = [], []
        for px in range(size):
            cx = (px + 0.5) * unit
            d = sd_bubble(cx, cy)
            if d >= 0:
                irow.append(0)
                crow.append(True)
                continue
            crow.append(False)
            if sd_letter(cx, cy) < 0:
                irow.append(letter)
            elif d < -OUTLINE:
                irow.append(fill)
            else:
                irow.append(rim)
        indices.append(irow)
        clear.append(crow)
    return indices, clear


# --- File formats -----------------------------------------------------------

def png_bytes(rows):
    height, width = len(rows), len(rows[0])
    raw = bytearray()
    for row in rows:
        raw.append(0)  # filter: none
        for pixel in row:
            raw.extend(pixel)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def pack_bits(values, bits):
    """One bitmap row, most significant bits first, padded to 4 bytes."""
    per_byte = 8 // bits
    out = bytearray()
    for i in range(0, len(values), per_byte):
        byte = 0
        for k in range(per_byte):
            v = values[i + k] if i + k < len(values) else 0
            byte |= v << (8 - bits * (k + 1))
        out.append(byte)
    while len(out) % 4:
        out.append(0)
    return bytes(out)


def ico_image(indices, clear, palette, bits):
    """BITMAPINFOHEADER, colour table, XOR bitmap and AND mask, rows bottom-up.
    The header's height counts both bitmaps."""
    size = len(indices)
    xor = b"".join(pack_bits(row, bits) for row in reversed(indices))
    mask = b"".join(pack_bits([1 if c else 0 for c in row], 1) for row in reversed(clear))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0,
                         len(xor) + len(mask), 0, 0, 0, 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return header + table + xor + mask


def ico_true_colour_image(rows):
    """A 32-bit BMP image: blue, green, red, alpha per pixel, rows bottom-up,
    then the AND mask, set where the pixel is wholly transparent, for
    whatever draws icons without alpha."""
    size = len(rows)
    xor = b"".join(bytes(c for r, g, b, a in row for c in (b, g, r, a)) for row in reversed(rows))
    mask = b"".join(pack_bits([1 if p[3] == 0 else 0 for p in row], 1) for row in reversed(rows))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         len(xor) + len(mask), 0, 0, 0, 0)
    return header + xor + mask


def ico_bytes(images):
    """images: (size, colour count, bits per pixel, image bytes)."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, colours, bits, data in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, colours % 256, 0,
                               1, bits, len(data), offset)
        blobs += data
        offset += len(data)
    return out + entries + blobs


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output-dir", default=os.path.dirname(os.path.abspath(__file__)),
                        help="where to write the images (default: beside this script)")
    out = parser.parse_args().output_dir

    # Each size is drawn once. At 16 pixels, half-covered pixels only blur
    # the letter: keep it crisp.
    true_colour = {size: render_rgba(size, smooth=size > 16)
                   for size in sorted(set(PNG_SIZES + ICO_TRUE_COLOUR_SIZES + (ICO_PNG_SIZE,)))}

    images = []
    for size, palette, bits, colours in ((32, MONO, 1, (MONO_BLACK, MONO_WHITE, MONO_BLACK)),
                                         (32, VGA16, 4, (VGA_NAVY, VGA_BLUE, VGA_YELLOW)),
                                         (16, VGA16, 4, (VGA_NAVY, VGA_BLUE, VGA_YELLOW))):
        indices, clear = render_indexed(size, *colours)
        images.append((size, len(palette), bits, ico_image(indices, clear, palette, bits)))
    for size in ICO_TRUE_COLOUR_SIZES:
        images.append((size, 0, 32, ico_true_colour_image(true_colour[size])))
    images.append((ICO_PNG_SIZE, 0, 32, png_bytes(true_colour[ICO_PNG_SIZE])))
    write(os.path.join(out, NAME + ".ico"), ico_bytes(images))

    for size in PNG_SIZES:
        path = os.path.join(out, "hicolor", "%dx%d" % (size, size), "apps", NAME + ".png")
        write(path, png_bytes(true_colour[size]))


if __name__ == "__main__":
    main()
