#!/usr/bin/python3
"""Draws the program's icon and writes it as a Windows .ico file.

The drawing: a blue rounded tile holding a white sheet (the registration file) and a green
disc with a white arrow pointing down into it (the download). Images of 16, 32 and 48 pixels
at 4, 8 and 32 bits per pixel, and one of 256 pixels stored as PNG, as Windows expects of a
program icon. Pure Python (no imaging library), so the build needs only python3.

usage: make_icon.py OUTPUT.ico
"""
import struct
import sys
import zlib

BLUE_TOP = (58, 120, 214)
BLUE_BOTTOM = (24, 70, 150)
SHEET = (255, 255, 255)
FOLD = (200, 210, 225)
LINE = (150, 165, 190)
GREEN = (40, 160, 60)
WHITE = (255, 255, 255)


def rounded_rect(x, y, x0, y0, x1, y1, r):
    if not (x0 <= x <= x1 and y0 <= y <= y1):
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def sample(x, y):
    """The colour at a point of the unit square, as (r, g, b, a), painted back to front."""
    colour = None
    if rounded_rect(x, y, 0.04, 0.04, 0.96, 0.96, 0.18):
        t = (y - 0.04) / 0.92
        colour = tuple(round(a + (b - a) * t) for a, b in zip(BLUE_TOP, BLUE_BOTTOM))
    # The sheet with its top-right corner folded over.
    if 0.22 <= x <= 0.66 and 0.12 <= y <= 0.82:
        if x - 0.54 > y - 0.12:
            pass  # cut away by the fold
        elif x >= 0.54 and y <= 0.24:
            colour = FOLD
        elif 0.30 <= x <= 0.58 and any(abs(y - ly) <= 0.025 for ly in (0.34, 0.45, 0.56)):
            colour = LINE
        else:
            colour = SHEET
    # The download disc and its arrow.
    dx, dy = x - 0.70, y - 0.70
    if dx * dx + dy * dy <= 0.24 * 0.24:
        colour = GREEN
        shaft = abs(dx) <= 0.05 and -0.15 <= dy <= 0.04
        head = 0.0 <= dy <= 0.15 and abs(dx) <= 0.14 - dy * 0.93
        if shaft or head:
            colour = WHITE
    return (colour + (255,)) if colour else (0, 0, 0, 0)


def render(size):
    """RGBA rows, top first, supersampled for smooth edges."""
    n = 4 if size > 48 else 6
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    r, g, b, a = sample((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / (n * n)
            if acc[3]:
                row.append(tuple(round(c / acc[3]) for c in acc[:3]) + (round(alpha),))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
         (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
         (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def palette256():
    cube = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
    greys = [(v, v, v) for v in range(8, 248, 6)][:40]
    return cube + greys


def nearest(palette, rgb):
    return min(range(len(palette)), key=lambda i: sum((p - c) ** 2 for p, c in zip(palette[i], rgb)))


def row_bytes(bits):
    return ((bits + 31) // 32) * 4


def and_mask(rows):
    size = len(rows)
    out = bytearray()
    for row in reversed(rows):
        line = bytearray(row_bytes(size))
        for x, px in enumerate(row):
            if px[3] < 128:
                line[x // 8] |= 0x80 >> (x % 8)
        out += line
    return bytes(out)


def bmp_image(rows, bpp):
    size = len(rows)
    palette = {4: VGA16, 8: palette256()}.get(bpp, [])
    pal_bytes = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    if bpp == 8:
        pal_bytes += b"\0" * (4 * (256 - len(palette)))
    xor = bytearray()
    for row in reversed(rows):
        line = bytearray()
        if bpp == 32:
            for r, g, b, a in row:
                line += bytes((b, g, r, a))
        else:
            idx = [nearest(palette, px[:3]) if px[3] >= 128 else 0 for px in row]
            if bpp == 8:
                line += bytes(idx)
            else:
                for i in range(0, size, 2):
                    line.append((idx[i] << 4) | (idx[i + 1] if i + 1 < size else 0))
        line += b"\0" * (row_bytes(size * bpp) - len(line))
        xor += line
    mask = and_mask(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bpp, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + pal_bytes + bytes(xor) + mask


def png_image(rows):
    size = len(rows)
    raw = b"".join(b"\0" + b"".join(bytes(px) for px in row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main(out_path):
    images = []  # (size, bpp, data)
    for size in (16, 32, 48):
        rows = render(size)
        for bpp in (4, 8, 32):
            images.append((size, bpp, bmp_image(rows, bpp)))
    images.append((256, 32, png_image(render(256))))

    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    for size, bpp, data in images:
        dim = 0 if size >= 256 else size
        colours = 16 if bpp == 4 else 0
        directory += struct.pack("<BBBBHHII", dim, dim, colours, 0, 1, bpp, len(data), offset)
        offset += len(data)
    with open(out_path, "wb") as f:
        f.write(directory + b"".join(data for _, _, data in images))


if __name__ == "__main__":
    main(sys.argv[1])
