#!/usr/bin/env python3
"""Draws the pictures embedded in the program, from our own artwork, with no
dependency beyond Python's standard library:

  resources/logo_Kel_680x219.png  680 x 219 RGBA: the Kel logo (a tape reel and the
                                  letters KEL on a rounded dark badge)
  resources/reel_1024x1024.png    1024 x 1024 RGB: a large tape-reel picture

Shapes are drawn with 4 x 4 supersampling for smooth edges. Output is reproducible.

    python3 scripts/make_pictures.py [output-folder]
"""
import math
import os
import struct
import sys
import zlib


def write_png(path, width, height, rows, alpha):
    colour_type = 6 if alpha else 2

    def chunk(tag, data):
        c = tag + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def polygon(points):
    def inside(x, y):
        result = False
        n = len(points)
        for i in range(n):
            (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
            if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                result = not result
        return result
    return inside


def ring(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1


def reel(cx, cy, radius):
    """A tape reel: rim, hub and three spoke windows cut out of the flange."""
    hub = radius * 0.22

    def inside(x, y):
        dx, dy = x - cx, y - cy
        d = math.hypot(dx, dy)
        if d > radius:
            return False
        if d < hub * 0.45:
            return False          # spindle hole
        if radius * 0.35 < d < radius * 0.82:
            a = (math.degrees(math.atan2(dy, dx)) + 360.0) % 120.0
            if 15.0 < a < 95.0:
                return False      # window
        return True
    return inside


def letters_kel(x, y, h):
    """Block letters K, E, L of height h with the top-left corner at (x, y)."""
    s = h * 0.2                        # stroke
    w = h * 0.62
    shapes = []
    # K
    shapes.append(rect(x, y, x + s, y + h))
    shapes.append(polygon([(x + s, y + h * 0.45), (x + w - s * 0.2, y), (x + w + s * 0.8, y),
                           (x + s * 1.6, y + h * 0.55), (x + s, y + h * 0.62)]))
    shapes.append(polygon([(x + s * 1.4, y + h * 0.42), (x + w + s * 0.8, y + h), (x + w - s * 0.2, y + h),
                           (x + s, y + h * 0.62)]))
    x += w + s * 1.6
    # E
    shapes.append(rect(x, y, x + s, y + h))
    shapes.append(rect(x, y, x + w, y + s))
    shapes.append(rect(x, y + (h - s) / 2, x + w * 0.85, y + (h + s) / 2))
    shapes.append(rect(x, y + h - s, x + w, y + h))
    x += w + s * 1.2
    # L
    shapes.append(rect(x, y, x + s, y + h))
    shapes.append(rect(x, y + h - s, x + w, y + h))
    return shapes


def render(width, height, layers, background, alpha, samples=4):
    """layers: list of (shape predicate, (r, g, b, a)) painted in order."""
    rows = []
    offsets = [(i + 0.5) / samples for i in range(samples)]
    n = samples * samples
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for oy in offsets:
                for ox in offsets:
                    x, y = px + ox, py + oy
                    c = background
                    for shape, colour in layers:
                        if shape(x, y):
                            c = colour
                    a = c[3] / 255.0
                    acc[0] += c[0] * a
                    acc[1] += c[1] * a
                    acc[2] += c[2] * a
                    acc[3] += a
            if alpha:
                a = acc[3] / n
                if a > 0:
                    row += [round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(a * 255)]
                else:
                    row += [0, 0, 0, 0]
            else:
                row += [round(acc[0] / n), round(acc[1] / n), round(acc[2] / n)]
        rows.append(row)
    return rows


def logo(path):
    w, h = 680, 219
    badge = (38, 38, 44, 255)
    red = (224, 16, 16, 255)
    silver = (200, 200, 202, 255)
    layers = [(rounded_rect(2, 2, w - 2, h - 2, 36), badge),
              (ring(110, 109.5, 86, 92), silver),
              (reel(110, 109.5, 78), red)]
    layers += [(s, silver) for s in letters_kel(230, 44, 132)]
    layers.append((rect(230, 188, 650, 196), red))
    write_png(path, w, h, render(w, h, layers, (0, 0, 0, 0), True), True)


def reel_picture(path):
    size = 1024
    grey = (64, 64, 68, 255)
    layers = [(ring(512, 512, 470, 500), (160, 160, 168, 255)),
              (reel(512, 512, 450), (224, 16, 16, 255)),
              (ring(512, 512, 120, 128), (32, 32, 32, 255))]
    write_png(path, size, size, render(size, size, layers, grey, False, samples=2), False)


if __name__ == "__main__":
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources")
    logo(os.path.join(out, "logo_Kel_680x219.png"))
    reel_picture(os.path.join(out, "reel_1024x1024.png"))
