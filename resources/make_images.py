#!/usr/bin/env python3
"""Draw Irka's toolbar bitmaps and application icon.

Run with any Python 3 (standard library only):

    python3 make_images.py

It writes, next to this script:

    new.bmp        toolbar picture for "New"  (two 16x16 frames side by side)
    open.bmp       toolbar picture for "Open" (two 16x16 frames side by side)
    irka.png       the 32x32 application icon
    irka-64.png    the same icon, pixels doubled
    irka-128.png   the same icon, pixels quadrupled
    irka-256.png   the same icon, pixels scaled eight times

and then reads the files back to check them.

Every picture is drawn below as an ASCII map, one letter per pixel, using
the letters of the 16-colour palette in PALETTE.  A '.' is the background:
in the bitmaps it becomes the picture's background colour (the lower-left
pixel of each bitmap has that colour and serves as its transparent colour);
in the icon it becomes a fully transparent pixel.

Each toolbar bitmap has an enabled frame (left, x 0..15) and a disabled
frame (right, x 16..31).  The disabled frame is derived from the enabled
one: every black pixel becomes grey, with a white copy of the black pixels
one pixel right and down underneath it; everything else is background.
"""

import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# letter: (palette index, (R, G, B))
PALETTE = {
    "K": (0, (0, 0, 0)),          # black
    "r": (1, (128, 0, 0)),        # dark red
    "g": (2, (0, 128, 0)),        # dark green
    "y": (3, (128, 128, 0)),      # dark yellow
    "b": (4, (0, 0, 128)),        # navy
    "p": (5, (128, 0, 128)),      # purple
    "t": (6, (0, 128, 128)),      # teal
    "G": (7, (127, 127, 127)),    # grey
    "L": (8, (191, 191, 191)),    # light grey
    "R": (9, (255, 0, 0)),        # red
    "N": (10, (0, 255, 0)),       # bright green
    "Y": (11, (255, 255, 0)),     # yellow
    "B": (12, (0, 0, 255)),       # blue
    "M": (13, (255, 0, 255)),     # magenta
    "C": (14, (0, 255, 255)),     # cyan
    "W": (15, (255, 255, 255)),   # white
}

# The colour table of the bitmaps, in index order.
COLOUR_TABLE = [rgb for _, (_, rgb) in sorted(PALETTE.items(), key=lambda kv: kv[1][0])]


# ---------------------------------------------------------------------------
# The pictures
# ---------------------------------------------------------------------------

# A sheet of paper with its top-right corner folded down, a grey shadow on
# its right and lower sides, and a yellow sparkle at the top right.
NEW_ART = [
    "...........Y.Y.Y",
    ".............Y..",
    "..KKKKKK..YY...Y",
    "..KWWWWKK.......",
    "..KWWWWKWK.Y.Y.Y",
    "..KWWWWKKKK..Y..",
    "..KWWWWWWWKG....",
    "..KWWWWWWWKG....",
    "..KWWWWWWWKG....",
    "..KWWWWWWWKG....",
    "..KWWWWWWWKG....",
    "..KWWWWWWWKG....",
    "..KWWWWWWWKG....",
    "..KWWWWWWWKG....",
    "..KKKKKKKKKG....",
    "...GGGGGGGGG....",
]

# An open folder: the back wall dithered yellow and white, the front flap
# swung open and dithered yellow and light grey.
OPEN_ART = [
    "................",
    "................",
    "..KKKK..........",
    ".KWYWYK.........",
    ".KYWYWYKKKKKK...",
    ".KWYWYWYWYWYK...",
    ".KYWYWYWYWYWK...",
    ".KWYWKKKKKKKKKKK",
    ".KYWKLYLYLYLYLK.",
    ".KWKLYLYLYLYLK..",
    ".KKLYLYLYLYLK...",
    ".KLYLYLYLYLK....",
    ".KYLYLYLYLK.....",
    ".KKKKKKKKK......",
    "................",
    "................",
]

# The application icon: a written page with a folded corner and a pencil.
ICON_ART = [
    "................................",
    "....KKKKKKKKKKKKKK..............",
    "....KWWWWWWWWWWWWKK.............",
    "....KWWWWWWWWWWWWKKK............",
    "....KWWWWWWWWWWWWKLKK...........",
    "....KWWWWWWWWWWWWKLLKK..........",
    "....KWWWWWWWWWWWWKLLLKK.........",
    "....KWWWWWWWWWWWWKKKKKKK........",
    "....KWWbbbbbbbbWWWWWWWWKG..K....",
    "....KWWWWWWWWWWWWWWWWWWKG.KRK...",
    "....KWWWWWWWWWWWWWWWWWWKGKRRRK..",
    "....KWWbbbbbbbbbbbbbbWWKKGRRRRK.",
    "....KWWWWWWWWWWWWWWWWWWKWLGRRrrK",
    "....KWWWWWWWWWWWWWWWWWKWGLLGrrK.",
    "....KWWbbbbbbbbbbbbWWKWYYGLGGK..",
    "....KWWWWWWWWWWWWWWWKWYYYYGGK...",
    "....KWWWWWWWWWWWWWWKWYYYYyyK....",
    "....KWWbbbbbbbbbbbKWYYYYyyK.....",
    "....KWWWWWWWWWWWWKWYYYYyyK......",
    "....KWWWWWWWWWWWKWYYYYyyK.......",
    "....KWWbbbbbbbbKWYYYYyyKG.......",
    "....KWWWWWWWWWKWYYYYyyKKG.......",
    "....KWWWWWWWWKWYYYYyyKWKG.......",
    "....KWWbbbbbbKWWYYyyKWWKG.......",
    "....KWWWWWWWKWWWWyKKWWWKG.......",
    "....KWWWWWWWKWWWKKWWWWWKG.......",
    "....KWWbbbbKWWKKWWWWWWWKG.......",
    "....KWWWWWWKKKWWWWWWWWWKG.......",
    "....KWWWWWWKWWWWWWWWWWWKG.......",
    "....KKKKKKKKKKKKKKKKKKKKG.......",
    ".....GGGGGGGGGGGGGGGGGGGG.......",
    "................................",
]

# Background palette index of each toolbar bitmap.
NEW_BACKGROUND = 3   # dark yellow
OPEN_BACKGROUND = 5  # purple

FRAME = 16


# ---------------------------------------------------------------------------
# Turning maps into pixels
# ---------------------------------------------------------------------------

def check_map(art, width, height):
    assert len(art) == height, "map has %d rows, expected %d" % (len(art), height)
    for y, row in enumerate(art):
        assert len(row) == width, "row %d has %d pixels, expected %d" % (y, len(row), width)
        for ch in row:
            assert ch == "." or ch in PALETTE, "unknown letter %r in row %d" % (ch, y)


def to_indices(art, background):
    """Map letters to palette indices; '.' becomes the background index."""
    return [[background if ch == "." else PALETTE[ch][0] for ch in row] for row in art]


def disabled_frame(art, background):
    """Grey copy of the black outline over a white copy shifted right and down."""
    black = PALETTE["K"][0]
    size = len(art)
    frame = [[background] * size for _ in range(size)]
    outline = [(x, y) for y, row in enumerate(art) for x, ch in enumerate(row) if ch == "K"]
    for x, y in outline:
        if x + 1 < size and y + 1 < size:
            frame[y + 1][x + 1] = PALETTE["W"][0]
    for x, y in outline:
        frame[y][x] = PALETTE["G"][0]
    assert all(black not in row for row in frame)
    return frame


def toolbar_pixels(art, background):
    check_map(art, FRAME, FRAME)
    enabled = to_indices(art, background)
    disabled = disabled_frame(art, background)
    return [enabled[y] + disabled[y] for y in range(FRAME)]


# ---------------------------------------------------------------------------
# Writers
# ---------------------------------------------------------------------------

def bmp_bytes(pixels):
    """A 4-bit-per-pixel Windows BMP with the 16-colour table, bottom-up."""
    height = len(pixels)
    width = len(pixels[0])
    row_size = ((width * 4 + 31) // 32) * 4
    data = bytearray()
    for row in reversed(pixels):
        packed = bytearray()
        for x in range(0, width, 2):
            hi = row[x]
            lo = row[x + 1] if x + 1 < width else 0
            packed.append((hi << 4) | lo)
        packed.extend(b"\0" * (row_size - len(packed)))
        data.extend(packed)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in COLOUR_TABLE)
    offset = 14 + 40 + len(table)
    info = struct.pack("<IiiHHIIiiII",
                       40, width, height, 1, 4, 0, len(data),
                       2835, 2835, len(COLOUR_TABLE), 0)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    return header + info + table + bytes(data)


def png_chunk(kind, payload):
    body = kind + payload
    return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_bytes(rgba_rows):
    """An 8-bit RGBA PNG; rgba_rows is a list of rows of (R, G, B, A)."""
    height = len(rgba_rows)
    width = len(rgba_rows[0])
    raw = bytearray()
    for row in rgba_rows:
        raw.append(0)  # filter: none
        for px in row:
            raw.extend(px)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", ihdr)
            + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + png_chunk(b"IEND", b""))


def icon_rgba(art, scale):
    rows = []
    for line in art:
        row = []
        for ch in line:
            px = (0, 0, 0, 0) if ch == "." else PALETTE[ch][1] + (255,)
            row.extend([px] * scale)
        rows.extend([row] * scale)
    return rows


def write(name, data):
    path = os.path.join(HERE, name)
    with open(path, "wb") as f:
        f.write(data)
    print("wrote %-13s %5d bytes" % (name, len(data)))


# ---------------------------------------------------------------------------
# Reading back
# ---------------------------------------------------------------------------

def verify_bmp(name, background):
    with open(os.path.join(HERE, name), "rb") as f:
        data = f.read()
    magic, size, _, _, offset = struct.unpack_from("<2sIHHI", data, 0)
    (hsize, width, height, planes, bpp, compression, image_size,
     _, _, used, _) = struct.unpack_from("<IiiHHIIiiII", data, 14)
    assert magic == b"BM" and size == len(data), name
    assert hsize == 40 and (width, height) == (32, 16), name
    assert planes == 1 and bpp == 4 and compression == 0, name
    assert used in (0, 16) and offset == 14 + 40 + 64, name
    assert image_size == 16 * 16 and offset + image_size == len(data), name
    table = [struct.unpack_from("<BBBB", data, 54 + 4 * i) for i in range(16)]
    assert [(r, g, b) for (b, g, r, _) in table] == COLOUR_TABLE, name
    # The first stored row is the bottom one; its first nibble is the lower-left pixel.
    lower_left = data[offset] >> 4
    assert lower_left == background, "%s: lower-left pixel is %d" % (name, lower_left)
    print("%s: OK (32x16, 4 bpp, 16-colour table, lower-left index %d)" % (name, lower_left))


def verify_png(name, art, scale):
    with open(os.path.join(HERE, name), "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", name
    pos, idat, ihdr = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack_from(">I", data, pos)
        kind = data[pos + 4:pos + 8]
        payload = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack_from(">I", data, pos + 8 + length)
        assert crc == zlib.crc32(kind + payload) & 0xFFFFFFFF, name
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", payload)
        elif kind == b"IDAT":
            idat += payload
        pos += 12 + length
    size = 32 * scale
    assert ihdr == (size, size, 8, 6, 0, 0, 0), name
    raw = zlib.decompress(idat)
    stride = 1 + 4 * size
    want = icon_rgba(art, scale)
    for y in range(size):
        line = raw[y * stride:(y + 1) * stride]
        assert line[0] == 0
        got = [tuple(line[1 + 4 * x:5 + 4 * x]) for x in range(size)]
        assert got == want[y], "%s: row %d differs" % (name, y)
    print("%s: OK (%dx%d RGBA)" % (name, size, size))


def main():
    write("new.bmp", bmp_bytes(toolbar_pixels(NEW_ART, NEW_BACKGROUND)))
    write("open.bmp", bmp_bytes(toolbar_pixels(OPEN_ART, OPEN_BACKGROUND)))
    check_map(ICON_ART, 32, 32)
    icons = [("irka.png", 1), ("irka-64.png", 2), ("irka-128.png", 4), ("irka-256.png", 8)]
    for name, scale in icons:
        write(name, png_bytes(icon_rgba(ICON_ART, scale)))

    verify_bmp("new.bmp", NEW_BACKGROUND)
    verify_bmp("open.bmp", OPEN_BACKGROUND)
    for name, scale in icons:
        verify_png(name, ICON_ART, scale)
    return 0


if __name__ == "__main__":
    sys.exit(main())
