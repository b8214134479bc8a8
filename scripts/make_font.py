#!/usr/bin/env python3
"""Builds resources/LCD7segment.ttf, the seven-segment face of the time-code display.

Every glyph is drawn from the segments of a classic seven-segment cell (a..g, see
SEGMENTS below) as hexagonal polygons, plus square dots for ':' and '.'.
Needs Debian's python3-fonttools. The output is byte-for-byte reproducible.

    python3 scripts/make_font.py [output.ttf]
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UPM = 1000
ASCENT, DESCENT = 800, -200
ADVANCE = 600            # digits, minus, space and the letters share one width
NARROW = 300             # ':' and '.'

# The cell: skeleton corners the segments run between.
LEFT, RIGHT, BOTTOM, TOP = 70, 530, 0, 700
HALF = 42                # half the stroke thickness
GAP = 7                  # space left between neighbouring segments
XL, XR = LEFT + HALF, RIGHT - HALF
YB, YM, YT = BOTTOM + HALF, (BOTTOM + TOP) // 2, TOP - HALF

#  --a--
# f     b
#  --g--
# e     c
#  --d--
SKELETON = {
    "a": ((XL, YT), (XR, YT)),
    "b": ((XR, YM), (XR, YT)),
    "c": ((XR, YB), (XR, YM)),
    "d": ((XL, YB), (XR, YB)),
    "e": ((XL, YB), (XL, YM)),
    "f": ((XL, YM), (XL, YT)),
    "g": ((XL, YM), (XR, YM)),
}

SEGMENTS = {
    "zero": "abcdef", "one": "bc", "two": "abdeg", "three": "abcdg", "four": "bcfg",
    "five": "acdfg", "six": "acdefg", "seven": "abc", "eight": "abcdefg", "nine": "abcdfg",
    "hyphen": "g", "A": "abcefg", "b": "cdefg", "C": "adef", "d": "bcdeg", "E": "adefg",
    "F": "aefg", "underscore": "d",
}

CHARS = {
    "space": 0x20, "hyphen": 0x2D, "period": 0x2E, "zero": 0x30, "one": 0x31, "two": 0x32,
    "three": 0x33, "four": 0x34, "five": 0x35, "six": 0x36, "seven": 0x37, "eight": 0x38,
    "nine": 0x39, "colon": 0x3A, "A": 0x41, "b": 0x62, "C": 0x43, "d": 0x64, "E": 0x45,
    "F": 0x46, "underscore": 0x5F,
}


def clockwise(points):
    area = 0
    for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
        area += x0 * y1 - x1 * y0
    return points if area < 0 else list(reversed(points))


def segment_polygon(name):
    (x0, y0), (x1, y1) = SKELETON[name]
    if y0 == y1:   # horizontal: pointed ends left and right
        a, b = x0 + GAP, x1 - GAP
        pts = [(a, y0), (a + HALF, y0 + HALF), (b - HALF, y0 + HALF), (b, y0),
               (b - HALF, y0 - HALF), (a + HALF, y0 - HALF)]
    else:          # vertical: pointed ends top and bottom
        a, b = y0 + GAP, y1 - GAP
        pts = [(x0, a), (x0 - HALF, a + HALF), (x0 - HALF, b - HALF), (x0, b),
               (x0 + HALF, b - HALF), (x0 + HALF, a + HALF)]
    return clockwise(pts)


def square(cx, cy, half):
    return clockwise([(cx - half, cy - half), (cx - half, cy + half),
                      (cx + half, cy + half), (cx + half, cy - half)])


def draw(contours):
    pen = TTGlyphPen(None)
    for contour in contours:
        pen.moveTo(contour[0])
        for p in contour[1:]:
            pen.lineTo(p)
        pen.closePath()
    return pen.glyph()


def build(path):
    glyphs, advances = {}, {}
    glyphs[".notdef"] = draw([clockwise([(LEFT, BOTTOM), (LEFT, TOP), (RIGHT, TOP), (RIGHT, BOTTOM)]),
                              list(reversed(clockwise([(LEFT + 60, BOTTOM + 60), (LEFT + 60, TOP - 60),
                                                       (RIGHT - 60, TOP - 60), (RIGHT - 60, BOTTOM + 60)])))])
    advances[".notdef"] = ADVANCE
    glyphs["space"] = draw([])
    advances["space"] = ADVANCE
    for name, segs in SEGMENTS.items():
        glyphs[name] = draw([segment_polygon(s) for s in segs])
        advances[name] = ADVANCE
    dot = HALF + 8
    glyphs["colon"] = draw([square(NARROW // 2, YM - 170, dot), square(NARROW // 2, YM + 170, dot)])
    advances["colon"] = NARROW
    glyphs["period"] = draw([square(NARROW // 2, YB, dot)])
    advances["period"] = NARROW

    order = [".notdef"] + sorted(n for n in glyphs if n != ".notdef")
    fb = FontBuilder(UPM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({code: name for name, code in CHARS.items()})
    fb.setupGlyf({n: glyphs[n] for n in order})
    metrics = {}
    glyf = fb.font["glyf"]
    for n in order:
        g = glyf[n]
        metrics[n] = (advances[n], getattr(g, "xMin", 0))
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=DESCENT)
    fb.setupNameTable({"familyName": "LCD7segment", "styleName": "Regular",
                       "uniqueFontIdentifier": "Brindlewave:LCD7segment:1.0",
                       "fullName": "LCD7segment Regular", "psName": "LCD7segment-Regular",
                       "version": "Version 1.0", "copyright": "Brindlewave"})
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=DESCENT, usWinAscent=ASCENT,
                usWinDescent=-DESCENT, sxHeight=YM, sCapHeight=TOP)
    fb.setupPost()
    # Fixed dates keep the file reproducible (seconds since 1904-01-01).
    fb.updateHead(created=3_900_000_000, modified=3_900_000_000)
    fb.save(path)


if __name__ == "__main__":
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "LCD7segment.ttf")
    build(out)
