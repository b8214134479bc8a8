#!/usr/bin/env python3
"""Draws the pictures the widget-library tests and the all-types test layout use:
film strips, knob caps, pad handles and dials. Standard library only; the output
is reproducible. These pictures are test material, never shipped resources.

  knob_strip_64.png      48 x 3072 RGBA: 64 frames of a knob, pointer turning
                         from 7 to 5 o'clock, frames stacked vertically
  fader_cap.png          40 x 20 RGBA: a fader cap with a centre line
  fader_track.png        40 x 200 RGBA: a fader slot
  pad_background.png     200 x 100 RGB: a grid
  pad_handle.png         20 x 20 RGBA: a round handle
  needle_strip_20.png    120 x 1600 RGBA: 20 frames of a meter needle, stacked
  meter_dial.png         120 x 80 RGB: the meter's dial with its scale
  selector_strip_4.png   400 x 50 RGB: 4 frames side by side, numbered by bars
  animation_strip_8.png  32 x 256 RGB: 8 frames of a growing bar, stacked

    python3 tests/library_widgets/make_test_images.py [output-folder]
"""
import math
import os
import struct
import sys
import zlib


def write_png(path, width, height, pixel, alpha):
    """pixel(x, y) -> (r, g, b, a)"""
    colour_type = 6 if alpha else 2
    rows = []
    for y in range(height):
        row = bytearray(b"\x00")
        for x in range(width):
            r, g, b, a = pixel(x, y)
            row += bytes((r, g, b, a) if alpha else (r, g, b))
        rows.append(bytes(row))

    def chunk(tag, data):
        c = tag + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(b"".join(rows), 9)))
        f.write(chunk(b"IEND", b""))


CLEAR = (0, 0, 0, 0)


def near_segment(px, py, ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy)) <= width / 2


def knob_strip(frames=64, size=48):
    def pixel(x, y):
        frame, fy = divmod(y, size)
        cx = cy = size / 2 - 0.5
        r = size / 2 - 3
        d = math.hypot(x - cx, fy - cy)
        if d > r:
            return CLEAR
        angle = math.radians(-135 + 270 * frame / (frames - 1))   # 0 = up
        tip = (cx + math.sin(angle) * (r - 3), cy - math.cos(angle) * (r - 3))
        if near_segment(x, fy, cx, cy, tip[0], tip[1], 4):
            return (240, 200, 60, 255)
        if d > r - 2:
            return (110, 110, 118, 255)
        return (58, 58, 64, 255)
    return size, frames * size, pixel


def fader_cap():
    def pixel(x, y):
        if y in (9, 10):
            return (20, 20, 20, 255)
        shade = 200 - abs(y - 10) * 4
        return (shade, shade, shade + 8, 255)
    return 40, 20, pixel


def fader_track():
    def pixel(x, y):
        if 17 <= x <= 22 and 6 <= y <= 193:
            return (10, 10, 10, 255)
        return CLEAR
    return 40, 200, pixel


def pad_background():
    def pixel(x, y):
        if x % 20 == 0 or y % 20 == 0:
            return (70, 90, 110, 255)
        return (30, 36, 44, 255)
    return 200, 100, pixel


def pad_handle():
    def pixel(x, y):
        d = math.hypot(x - 9.5, y - 9.5)
        if d > 9.5:
            return CLEAR
        return (230, 120, 40, 255) if d > 4 else (255, 220, 180, 255)
    return 20, 20, pixel


def needle_strip(frames=20, w=120, h=80):
    def pixel(x, y):
        frame, fy = divmod(y, h)
        angle = math.radians(-50 + 100 * frame / (frames - 1))
        px, py = w / 2, h - 6
        tip = (px + math.sin(angle) * (h - 16), py - math.cos(angle) * (h - 16))
        if near_segment(x, fy, px, py, tip[0], tip[1], 2):
            return (200, 20, 20, 255)
        return CLEAR
    return w, frames * h, pixel


def meter_dial(w=120, h=80):
    def pixel(x, y):
        d = math.hypot(x - w / 2, y - (h - 6))
        if 58 <= d <= 60 and y < h - 20:
            return (40, 40, 40, 255)
        return (236, 226, 196, 255)
    return w, h, pixel


def selector_strip(frames=4, w=100, h=50):
    colours = [(170, 60, 60), (60, 150, 70), (60, 90, 170), (170, 140, 50)]
    def pixel(x, y):
        frame, fx = divmod(x, w)
        # frame i shows i + 1 white bars in the middle
        bars = frame + 1
        left = w // 2 - bars * 6
        if 15 <= y < 35 and left <= fx < left + bars * 12 and (fx - left) % 12 < 8:
            return (255, 255, 255, 255)
        r, g, b = colours[frame % len(colours)]
        return (r, g, b, 255)
    return frames * w, h, pixel


def animation_strip(frames=8, size=32):
    def pixel(x, y):
        frame, fy = divmod(y, size)
        if fy >= size - 4 * (frame + 1):
            return (80, 200, 120, 255)
        return (20, 20, 30, 255)
    return size, frames * size, pixel


PICTURES = {
    "knob_strip_64.png": (knob_strip, True),
    "fader_cap.png": (fader_cap, True),
    "fader_track.png": (fader_track, True),
    "pad_background.png": (pad_background, False),
    "pad_handle.png": (pad_handle, True),
    "needle_strip_20.png": (needle_strip, True),
    "meter_dial.png": (meter_dial, False),
    "selector_strip_4.png": (selector_strip, False),
    "animation_strip_8.png": (animation_strip, False),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")
    os.makedirs(out, exist_ok=True)
    for name, (make, alpha) in PICTURES.items():
        w, h, pixel = make()
        write_png(os.path.join(out, name), w, h, pixel, alpha)


if __name__ == "__main__":
    main()
