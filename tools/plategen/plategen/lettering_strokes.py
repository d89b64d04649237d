"""Centre-line drawings of the plate digits, class letters and a few hiragana, in the monoline style of plates.

Each glyph is drawn in design units: the centre line spans y 0 (top) to 100 (baseline) and x 0 to its
design width; the pen adds its radius around it. A stroke is one continuous pen path made of lines, arcs
and cubic curves, sampled into a polyline. The shapes follow what plates show: a flagless bar for 1, a
closed 4 whose stem rises to the apex, a 7 whose leg bends towards the vertical, a 9 with a straight
right side and a short hook (6 is the same figure turned), stadium-like 0 and 8 with the lower loop
larger.
"""

import math

import numpy as np

# Samples per design unit of path length: dense enough that a polyline never shows at mask resolution.
SAMPLES_PER_UNIT = 0.6


def _n(length):
    return max(2, math.ceil(length * SAMPLES_PER_UNIT))


def line(*points):
    pts = [np.asarray(p, np.float32) for p in points]
    out = [pts[0][None]]
    for a, b in zip(pts, pts[1:]):
        t = np.linspace(0, 1, _n(float(np.hypot(*(b - a)))), dtype=np.float32)[1:, None]
        out.append(a + (b - a) * t)
    return np.concatenate(out)


def arc(cx, cy, rx, ry, a0, a1):
    """Elliptic arc from angle a0 to a1 (degrees, counter-clockwise as seen, 0 = right, 90 = up)."""
    span = math.radians(abs(a1 - a0)) * (rx + ry) / 2
    a = np.radians(np.linspace(a0, a1, _n(span), dtype=np.float32))
    return np.stack([cx + rx * np.cos(a), cy - ry * np.sin(a)], 1).astype(np.float32)


def curve(p0, p1, p2, p3):
    """Cubic Bezier curve."""
    p = np.asarray([p0, p1, p2, p3], np.float32)
    length = sum(float(np.hypot(*(b - a))) for a, b in zip(p, p[1:]))
    t = np.linspace(0, 1, _n(length), dtype=np.float32)[:, None]
    return ((1 - t) ** 3 * p[0] + 3 * (1 - t) ** 2 * t * p[1] + 3 * (1 - t) * t ** 2 * p[2] + t ** 3 * p[3])


def _path(*parts):
    return np.concatenate(parts).astype(np.float32)


def _turned(strokes, width):
    return [np.stack([width - s[:, 0], 100.0 - s[:, 1]], 1)[::-1].copy() for s in strokes]


def _nine():
    bowl = arc(25, 28, 25, 28, 0, 360)
    tail = _path(line((50, 28), (50, 72)), arc(25, 72, 25, 28, 0, -145))
    return [bowl, tail]


# glyph -> (design width, [strokes])
GLYPHS = {
    "0": (50, [_path(arc(25, 24, 25, 24, 180, 0), line((50, 24), (50, 76)), arc(25, 76, 25, 24, 0, -180),
                     line((0, 76), (0, 24)))]),
    "1": (0, [line((0, 0), (0, 100))]),
    "2": (50, [_path(arc(25, 25, 24, 25, 158, -28), curve((46.2, 36.7), (40, 56), (10, 74), (0, 100)),
                     line((0, 100), (51, 100)))]),
    "3": (50, [_path(arc(24, 23, 23, 23, 152, -90), line((24, 46), (15, 46))),
               _path(line((15, 46), (25, 46)), arc(25, 73, 25, 27, 90, -152))]),
    "4": (52, [line((36, 100), (36, 0), (0, 68), (52, 68))]),
    "5": (50, [line((48, 0), (4, 0), (2, 45)),
               _path(curve((2, 45), (9, 39), (17, 37), (25, 37)), arc(25, 68, 25, 31, 90, -150))]),
    "6": (50, _turned(_nine(), 50)),
    "7": (50, [_path(line((0, 0), (50, 0)), curve((50, 0), (44, 24), (30, 62), (25, 100)))]),
    "8": (50, [arc(25, 23, 21, 23, 90, 450), arc(25, 73, 25, 27, 90, 450)]),
    "9": (50, _nine()),
    "A": (54, [line((0, 100), (27, 0), (54, 100)), line((9, 68), (45, 68))]),
    "C": (50, [_path(arc(26, 25, 24, 25, 30, 180), line((2, 25), (2, 75)), arc(26, 75, 24, 25, 180, 330))]),
    "F": (44, [line((44, 0), (0, 0), (0, 100)), line((0, 48), (38, 48))]),
    "H": (48, [line((0, 0), (0, 100)), line((48, 0), (48, 100)), line((0, 48), (48, 48))]),
    "K": (48, [line((0, 0), (0, 100)), line((48, 0), (0, 64)), line((15, 44), (50, 100))]),
    "L": (44, [line((0, 0), (0, 100), (44, 100))]),
    "M": (56, [line((0, 100), (0, 0), (28, 72), (56, 0), (56, 100))]),
    "P": (48, [_path(line((0, 100), (0, 0), (22, 0)), arc(22, 26, 26, 26, 90, -90), line((22, 52), (0, 52)))]),
    "X": (50, [line((0, 0), (50, 100)), line((50, 0), (0, 100))]),
    "Y": (52, [line((0, 0), (26, 50), (52, 0)), line((26, 50), (26, 100))]),
}


# Hiragana that plates show in their own hand and that fonts' centre lines draw least like it: the plate's
# せ with a long bar and a bottom stroke running far right, と and く as single sweeps, さ and き with the
# diagonal through their bars and a separate bowl. Same design grid (the ink spans y 0 to 100); drawn with
# the kana pen.
KANA_GLYPHS = {
    "せ": (100, [line((0, 40), (100, 35)),
                _path(line((72, 6), (72, 56)), curve((72, 56), (72, 64), (67, 68), (59, 67))),
                _path(line((30, 2), (30, 76)), curve((30, 76), (30, 94), (40, 98), (58, 98)), line((58, 98), (94, 97)))]),
    "と": (90, [line((34, 0), (42, 40)),
               _path(curve((86, 24), (60, 34), (28, 48), (26, 70)), curve((26, 70), (24, 92), (44, 98), (64, 98)),
                     line((64, 98), (90, 96)))]),
    "く": (64, [_path(line((64, 0), (8, 44)), curve((8, 44), (0, 50), (0, 50), (8, 56)), line((8, 56), (64, 100)))]),
    "さ": (92, [line((4, 30), (92, 22)),
               _path(line((38, 0), (66, 52)), curve((66, 52), (68, 58), (64, 62), (58, 60))),
               _path(curve((28, 68), (14, 82), (24, 98), (50, 98)), line((50, 98), (80, 96)))]),
    "き": (88, [line((8, 20), (88, 13)), line((14, 42), (82, 36)),
               _path(line((36, 0), (66, 62)), curve((66, 62), (68, 68), (64, 72), (58, 70))),
               _path(curve((26, 76), (14, 88), (26, 100), (50, 100)), line((50, 100), (80, 98)))]),
}
