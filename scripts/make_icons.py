#!/usr/bin/env python3
"""Makes the desktop icons from the project's own artwork, with no dependency
beyond Python's standard library:

  resources/reel_1024x1024.png  ->  packaging/icons/hicolor/NxN/apps/tachyframe.png
                                    for N = 48, 64, 128, 256, 512 (RGBA)

The square grey background of the reel picture is cut away along the outer edge of
its silver rim, so the icon is round on any panel colour. Each size is an area
average of the full picture (premultiplied alpha), so nothing aliases. The output
is reproducible byte for byte.

    python3 scripts/make_icons.py [output-folder]

The output folder defaults to packaging/icons; it receives hicolor/NxN/apps/.
"""
import math
import os
import struct
import sys
import zlib

SIZES = (48, 64, 128, 256, 512)
ICON_NAME = "tachyframe"
# The reel picture's rim (scripts/make_pictures.py): centre 512,512, outer radius 500.
CENTRE = 512.0
RIM_RADIUS = 500.0


def read_png(path):
    """Decodes an 8-bit, non-interlaced RGB or RGBA PNG into rows of RGBA floats."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is not a PNG file")
    pos, idat, header = 8, [], None
    while pos < len(data):
        length, tag = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if tag == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif tag == b"IDAT":
            idat.append(body)
        elif tag == b"IEND":
            break
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError(f"{path}: only 8-bit non-interlaced RGB/RGBA is supported")
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(idat))
    stride = width * bpp
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + previous[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = previous[i]
                c = previous[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        elif kind != 0:
            raise ValueError(f"{path}: bad filter type {kind} in row {y}")
        previous = line
        if bpp == 3:
            rows.append([(line[i], line[i + 1], line[i + 2], 255) for i in range(0, stride, 3)])
        else:
            rows.append([tuple(line[i:i + 4]) for i in range(0, stride, 4)])
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(tag, body):
        c = tag + body
        return struct.pack(">I", len(body)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def cut_round(width, height, rows):
    """Premultiplied RGBA with the outside of the rim made transparent (edge antialiased)."""
    out = []
    for y, row in enumerate(rows):
        dy = y + 0.5 - CENTRE
        line = []
        for x, (r, g, b, a) in enumerate(row):
            d = math.hypot(x + 0.5 - CENTRE, dy)
            cover = min(1.0, max(0.0, RIM_RADIUS + 0.5 - d)) * a / 255.0
            line.append((r * cover, g * cover, b * cover, cover))
        out.append(line)
    return out


def box_weights(source, target):
    """For each target index, the (source index, weight) pairs of its area average."""
    scale = source / target
    table = []
    for t in range(target):
        lo, hi = t * scale, (t + 1) * scale
        pairs = []
        for s in range(int(math.floor(lo)), min(source, int(math.ceil(hi)))):
            w = min(hi, s + 1) - max(lo, s)
            if w > 1e-9:
                pairs.append((s, w / scale))
        table.append(pairs)
    return table


def shrink(width, height, pixels, size):
    cols = box_weights(width, size)
    lines = box_weights(height, size)
    across = []
    for row in pixels:
        line = []
        for pairs in cols:
            r = g = b = a = 0.0
            for s, w in pairs:
                pr, pg, pb, pa = row[s]
                r += pr * w
                g += pg * w
                b += pb * w
                a += pa * w
            line.append((r, g, b, a))
        across.append(line)
    result = []
    for pairs in lines:
        row = []
        for x in range(size):
            r = g = b = a = 0.0
            for s, w in pairs:
                pr, pg, pb, pa = across[s][x]
                r += pr * w
                g += pg * w
                b += pb * w
                a += pa * w
            if a > 1e-6:
                row += [round(min(255.0, r / a)), round(min(255.0, g / a)), round(min(255.0, b / a)),
                        round(a * 255.0)]
            else:
                row += [0, 0, 0, 0]
        result.append(row)
    return result


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "packaging", "icons")
    width, height, rows = read_png(os.path.join(root, "resources", "reel_1024x1024.png"))
    pixels = cut_round(width, height, rows)
    for size in SIZES:
        folder = os.path.join(out, "hicolor", f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, ICON_NAME + ".png")
        write_png(path, size, size, shrink(width, height, pixels, size))
        print(path)


if __name__ == "__main__":
    main()
