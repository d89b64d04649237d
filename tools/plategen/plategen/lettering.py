"""The plate makers' lettering: digits, class letters, hiragana and region names drawn with a round pen.

Plates are not printed in a desktop font. Their digits and class letters are condensed monoline figures
(drawn here from the centre lines in `lettering_strokes`); their hiragana are one monoline hand and their
region names heavy, condensed gothic kanji. The kana and kanji are modelled by thinning a training font's
glyph to its centre line and drawing that line again with a round pen of the plate's own weight, so the
result keeps neither the font's stroke contrast nor its outline; names of three and four characters are
squeezed on the centre line, before the pen, so strokes keep one width as on a plate.

Every glyph of one plate shares one `Lettering` style (pen weights, width, slant, end caps, source fonts),
drawn by `Lettering.random` from a seeded numpy Generator. Only TRAIN fonts are ever thinned.
"""

import functools
import math
from dataclasses import dataclass
from typing import ClassVar

import cv2
import numpy as np

from . import fonts
from .lettering_strokes import GLYPHS, KANA_GLYPHS

# Pen drawings are made at this multiple of the mask resolution and reduced (1: the distance field of the
# pen already anti-aliases its edge, and plates reduce glyphs further).
SUPERSAMPLE = 1
PAD_PX = 3

# Training fonts whose centre lines serve: even-weight gothics (minchos, the handwriting font and the
# heaviest weights thin into spurs and blots).
KANA_SOURCES = ("ipa-gothic", "ipaex-gothic", "takao-gothic", "ume-gothic", "umeplus-gothic", "vl-gothic",
                "mplus1-medium", "migmix-2p-regular", "konatu")
KANJI_SOURCES = KANA_SOURCES + ("mplus1-bold", "migmix-1p-bold", "migu-1c-bold", "ume-gothic-c5")

# Plate kana are one heavy, round monoline hand: at the 8 to 14 px a camera gives them their strokes are
# about a fifth of their height and their inner corners fill with ink. Pen radius (share of the em) and
# width of the centre line are drawn from these ranges; ink pools in inner corners up to MAX_KANA_JOIN of
# the pen radius, never so far that it seals or splits a counter.
KANA_PEN = (0.034, 0.066)
KANA_WIDTH = (0.95, 1.15)
MAX_KANA_JOIN = 0.5
# Share of plate styles that draw the kana of `KANA_GLYPHS` from those drawings instead of a font's centre
# line, and the share of the em their ink spans (as a font's kana do).
KANA_DRAWN_SHARE = 0.5
KANA_INK_EM = 0.78
# Plate kana are written, not typeset: their horizontal strokes rise to the right, as in a hand, by up to
# this many degrees (the centre line is sheared upright, so upright strokes stay upright).
KANA_RISE = (2.0, 14.0)

# Counters left between re-drawn strokes, as a share of the stroke width: the pen of a dense kanji is
# lightened until its strokes keep this much room (plate makers draw dense names lighter, too).
MIN_GAP_OVER_STROKE = 1.0


def source_faces(names):
    """The installed TRAIN fonts among `names` (never a TEST font, whatever the names say)."""
    faces = [f for f in fonts.available("train") if f.name in names]
    if not faces:
        raise RuntimeError("no training font to draw the lettering from")
    return faces


@dataclass(frozen=True)
class Lettering:
    condense: float        # horizontal scale of the digit and letter drawings (1 = design width)
    waist: float           # design units the middle of the figures (8's waist, 4's bar) moves down
    digit_pen: float       # serial pen radius in design units (the centre line is 100 high)
    class_pen: float       # class-number pen radius in design units
    slant: float           # degrees, positive leans right
    flat_caps: bool        # free stroke ends cut square (else round)
    kana_face: fonts.FontFace
    kana_pen: float        # pen radius as a share of the em
    kanji_face: fonts.FontFace
    kanji_pen: float
    kana_width: float = 1.0  # horizontal scale of the kana centre line
    kana_join: float = 0.0   # radius, as a share of the kana pen's, up to which ink pools in the kana's inner corners
    kana_drawn: bool = False  # the kana of KANA_GLYPHS from those drawings
    kana_rise: float = 0.0    # degrees the kana's horizontal strokes rise to the right
    name: ClassVar[str] = "plate-lettering"
    split: ClassVar[str] = "train"

    @classmethod
    def random(cls, rng):
        kana_faces, kanji_faces = source_faces(KANA_SOURCES), source_faces(KANJI_SOURCES)
        digit_pen = rng.uniform(5.2, 7.2)
        return cls(
            condense=float(rng.uniform(0.88, 1.1)),
            waist=float(rng.uniform(-4.0, 3.0)),
            digit_pen=float(digit_pen),
            class_pen=float(digit_pen * rng.uniform(1.0, 1.15)),
            slant=float(np.clip(rng.normal(0.0, 0.8), -2.0, 2.0)),
            flat_caps=bool(rng.random() < 0.75),
            kana_face=kana_faces[rng.integers(len(kana_faces))],
            kana_pen=float(rng.uniform(*KANA_PEN)),
            kanji_face=kanji_faces[rng.integers(len(kanji_faces))],
            kanji_pen=float(rng.uniform(0.04, 0.056)),
            kana_width=float(rng.uniform(*KANA_WIDTH)),
            kana_join=float(rng.uniform(0.0, MAX_KANA_JOIN)),
            kana_drawn=bool(rng.random() < KANA_DRAWN_SHARE),
            kana_rise=float(rng.uniform(*KANA_RISE)),
        )

    def mask(self, ch, area, max_aspect=None):
        """Ink of `ch` as a tight uint8 mask at the mask resolution (fonts.MASK_PX to the em or to the
        digit height). area: "region", "class_number", "kana" or "serial". A region character wider than
        `max_aspect` (width / height) is condensed on its centre line first."""
        aspect = None if max_aspect is None else round(float(max_aspect), 3)
        return _mask(self, ch, area, aspect)


def text_mask(style, text, height):
    """One line of `text` in the lettering as a uint8 mask `height` px high, for signs and tags that
    are not plates (so that the lettering alone never tells a plate). Digits and class letters fill the
    height; other characters are the style's re-drawn kanji or kana scaled by their em, so small marks
    stay small; a space is a gap."""
    pieces = []
    for ch in text:
        if ch == " ":
            pieces.append(np.zeros((height, max(1, height // 3)), np.uint8))
            continue
        if ch in GLYPHS:
            g = style.mask(ch, "serial")
            th = height
        else:
            g = style.mask(ch, "kana" if "\u3041" <= ch <= "\u309f" else "region")
            th = max(1, min(height, round(height * g.shape[0] / fonts.MASK_PX)))
        tw = max(1, round(g.shape[1] * th / g.shape[0]))
        col = np.zeros((height, tw), np.uint8)
        y0 = (height - th) // 2
        col[y0:y0 + th] = cv2.resize(g, (tw, th), interpolation=cv2.INTER_AREA)
        pieces += [col, np.zeros((height, max(1, height // 8)), np.uint8)]
    return np.hstack(pieces) if pieces else np.zeros((height, 1), np.uint8)


@functools.lru_cache(maxsize=1024)
def _mask(style, ch, area, max_aspect):
    if ch in GLYPHS:
        pen = style.digit_pen if area == "serial" else style.class_pen
        m = _drawn_glyph(ch, pen, style.condense, style.waist, style.slant, style.flat_caps)
    elif area == "kana" and style.kana_drawn and ch in KANA_GLYPHS:
        m = _drawn_kana(ch, style.kana_pen, style.kana_width, style.slant, style.kana_join, style.kana_rise)
    elif area == "kana":
        m = _restroked(_centre_line(style.kana_face, ch), style.kana_pen, style.slant, None, False,
                       style.kana_width, style.kana_join, style.kana_rise)
    else:
        m = _restroked(_centre_line(style.kanji_face, ch), style.kanji_pen, style.slant, max_aspect, style.flat_caps)
    m.setflags(write=False)
    return m


# --- pen ---------------------------------------------------------------------------------------

def _pen(canvas_shape, paths, radius):
    """Ink (float 0..1) of a round pen of `radius` px along each polyline of `paths` (pixel coords; a
    list of (n, 2) arrays, or one (m, n, 2) array of m polylines)."""
    guide = np.full(canvas_shape, 255, np.uint8)
    curves = np.round(paths * 8).astype(np.int32) if isinstance(paths, np.ndarray) else \
        [np.round(p * 8).astype(np.int32) for p in paths]
    cv2.polylines(guide, curves, False, 0, 1, cv2.LINE_8, shift=3)
    dist = cv2.distanceTransform(guide, cv2.DIST_L2, cv2.DIST_MASK_PRECISE)
    return np.clip(radius + 0.5 - dist, 0.0, 1.0)


def _cut_end(ink, end, outward, radius, reach=None):
    """Cuts the round cap off a stroke end: ink beyond the end, across the stroke, is removed (only
    within `reach` of the end when given, so that strokes passing near it keep their ink)."""
    x0, y0 = (max(0, math.floor(v - 2 * radius)) for v in end)
    x1 = min(ink.shape[1], math.ceil(end[0] + 2 * radius) + 1)
    y1 = min(ink.shape[0], math.ceil(end[1] + 2 * radius) + 1)
    if x1 <= x0 or y1 <= y0:
        return
    xx = np.arange(x0, x1, dtype=np.float32)[None, :] - end[0]
    yy = np.arange(y0, y1, dtype=np.float32)[:, None] - end[1]
    beyond = xx * outward[0] + yy * outward[1]
    keep = np.clip(0.5 - beyond, 0.0, 1.0)
    if reach is not None:
        keep = np.where(xx * xx + yy * yy < reach * reach, keep, 1.0)
    ink[y0:y1, x0:x1] *= keep


def _free_ends(strokes, radius):
    """For each stroke, which of its two ends are free (touching no stroke, its own included)."""
    out = []
    for i, s in enumerate(strokes):
        seg = np.hypot(*np.diff(s, axis=0).T)
        along = np.concatenate([[0.0], np.cumsum(seg)])
        closed = float(np.hypot(*(s[0] - s[-1]))) < 0.5
        free = []
        for end, dist_along in ((s[0], along), (s[-1], along[-1] - along)):
            if closed:
                free.append(False)
                continue
            near = [t for j, t in enumerate(strokes) if j != i] + [s[dist_along > 3 * radius]]
            gap = min((float(np.hypot(*(t - end).T).min()) for t in near if len(t)), default=np.inf)
            free.append(gap > radius)
        out.append(free)
    return out


def _finish(ink):
    small = ink if SUPERSAMPLE == 1 else cv2.resize(
        ink, (ink.shape[1] // SUPERSAMPLE, ink.shape[0] // SUPERSAMPLE), interpolation=cv2.INTER_AREA)
    mask = np.clip(small * 255.0 + 0.5, 0, 255).astype(np.uint8)
    ys, xs = np.nonzero(mask > 24)
    if len(xs) == 0:
        raise ValueError("lettering glyph has no ink")
    return np.ascontiguousarray(mask[ys.min():ys.max() + 1, xs.min():xs.max() + 1])


def _canvas_for(points_list, radius):
    """Shifts all points so the drawing, with its pen, sits inside a padded canvas; returns (shape, shifted)."""
    allp = np.concatenate(points_list)
    lo = allp.min(0) - radius - PAD_PX * SUPERSAMPLE
    hi = allp.max(0) + radius + PAD_PX * SUPERSAMPLE
    shape = tuple(int(math.ceil(v / SUPERSAMPLE) * SUPERSAMPLE) for v in (hi - lo)[::-1])
    return shape, [p - lo for p in points_list]


# --- digits and class letters ------------------------------------------------------------------

@functools.lru_cache(maxsize=4096)
def _drawn_glyph(ch, pen, condense, waist, slant, flat_caps):
    _width, strokes = GLYPHS[ch]
    k = SUPERSAMPLE * fonts.MASK_PX / (100.0 + 2 * pen)
    shear = math.tan(math.radians(slant))
    placed = []
    for s in strokes:
        # Top and baseline stay; what lies between slides by up to `waist`, as plate makers' sets differ.
        y = s[:, 1] + waist * np.sin(np.pi * np.clip(s[:, 1], 0.0, 100.0) / 100.0)
        placed.append(np.stack([(s[:, 0] * condense + (100.0 - y) * shear) * k, y * k], 1))
    radius = pen * k
    shape, placed = _canvas_for(placed, radius)
    frees = _free_ends(placed, radius) if flat_caps else [[False, False]] * len(placed)
    ink = np.zeros(shape, np.float32)
    for s, (free_start, free_end) in zip(placed, frees):
        part = _pen(shape, [s], radius)
        for free, end, before in ((free_start, s[0], s[min(3, len(s) - 1)]), (free_end, s[-1], s[max(-4, -len(s))])):
            if free:
                d = end - before
                _cut_end(part, end, d / max(1e-6, float(np.hypot(*d))), radius)
        np.maximum(ink, part, out=ink)
    return _finish(ink)


def _drawn_kana(ch, pen_em, widen, slant, join, rise=0.0):
    """A kana of KANA_GLYPHS with a round pen of `pen_em` * em radius, its design `widen`ed and its
    horizontals risen by `rise` degrees, round ends."""
    _width, strokes = KANA_GLYPHS[ch]
    k = SUPERSAMPLE * KANA_INK_EM * fonts.MASK_PX / 100.0
    shear, lift = math.tan(math.radians(slant)), math.tan(math.radians(rise))
    placed = [np.stack([(s[:, 0] * widen + (100.0 - s[:, 1]) * shear) * k, (s[:, 1] - s[:, 0] * widen * lift) * k], 1)
              for s in strokes]
    radius = pen_em * fonts.MASK_PX * SUPERSAMPLE
    shape, placed = _canvas_for(placed, radius)
    ink = _pen(shape, placed, radius)
    if join > 0:
        ink = _pooled(ink, round(join * radius))
    return _finish(ink)


# --- hiragana and kanji ------------------------------------------------------------------------

@dataclass(frozen=True)
class _CentreLine:
    segments: np.ndarray   # (n, 2, 2) float32: pixel-to-neighbour pieces of the thinned glyph, (x, y)
    size: tuple            # (width, height) of the source glyph mask
    half_width: float      # the source font's typical stroke half-width, px
    half_gap: float        # typical half-width of the space between its strokes, px
    ends: np.ndarray       # (n, 2) free stroke ends of the centre line, (x, y)
    outward: np.ndarray    # (n, 2) unit directions out of the stroke at those ends


@functools.lru_cache(maxsize=8192)
def _centre_line(face, ch):
    for f in [face] + [g for g in source_faces(KANJI_SOURCES) if g != face]:
        m = fonts.glyph_mask(f, ch)
        if m is not None:
            break
    else:
        raise ValueError(f"no lettering source font draws {ch!r}")
    binary = np.pad((m > 127).astype(np.uint8) * 255, 2)
    skeleton = cv2.ximgproc.thinning(binary, thinningType=cv2.ximgproc.THINNING_ZHANGSUEN) > 0
    dist = cv2.distanceTransform(binary, cv2.DIST_L2, cv2.DIST_MASK_PRECISE)
    half = float(np.median(dist[skeleton])) if skeleton.any() else 2.0
    half_gap = _half_gap(binary)
    skeleton = _pruned(skeleton, max(3, round(1.5 * half)))
    ys, xs = np.nonzero(skeleton)
    h, w = skeleton.shape
    pieces = []
    for dy, dx in ((0, 1), (1, 0), (1, 1), (1, -1)):  # each 8-neighbour pair once
        a = skeleton[0:h - dy, max(0, -dx):w - max(0, dx)]
        b = skeleton[dy:h, max(0, dx):w - max(0, -dx)]
        yy, xx = np.nonzero(a & b)
        start = np.stack([xx + max(0, -dx), yy], 1)
        pieces.append(np.stack([start, start + np.array([dx, dy])], 1))
    alone = np.stack([xs, ys], 1)  # every pixel also as a dot, so isolated pixels keep their ink
    pieces.append(np.stack([alone, alone], 1))
    segments = np.concatenate(pieces).astype(np.float32) - 2.0
    ends, outward = _stroke_ends(skeleton, max(3, round(2 * half)))
    for a in (segments, ends, outward):
        a.setflags(write=False)
    return _CentreLine(segments, (m.shape[1], m.shape[0]), half, half_gap, ends - 2.0, outward)


def _stroke_ends(skeleton, steps):
    """Free ends of a thinned glyph and the direction out of the stroke there, taken over `steps` pixels."""
    count = cv2.filter2D(skeleton.astype(np.uint8), -1, np.ones((3, 3), np.float32), borderType=cv2.BORDER_CONSTANT)
    count = count.astype(np.int32) - skeleton
    h, w = skeleton.shape
    ends, outward = [], []
    for y0, x0 in zip(*np.nonzero(skeleton & (count == 1))):
        path, seen = [(y0, x0)], {(y0, x0)}
        while len(path) <= steps:
            y, x = path[-1]
            nbrs = [(y + dy, x + dx) for dy in (-1, 0, 1) for dx in (-1, 0, 1)
                    if (dy or dx) and 0 <= y + dy < h and 0 <= x + dx < w and skeleton[y + dy, x + dx]
                    and (y + dy, x + dx) not in seen]
            if len(nbrs) != 1:
                break
            path.append(nbrs[0])
            seen.add(nbrs[0])
        if len(path) < 3:
            continue
        d = np.array([x0 - path[-1][1], y0 - path[-1][0]], np.float32)
        ends.append((x0, y0))
        outward.append(d / float(np.hypot(*d)))
    return np.array(ends, np.float32).reshape(-1, 2), np.array(outward, np.float32).reshape(-1, 2)


def _half_gap(binary):
    """Median half-width of the background between strokes (its medial axis), inside the glyph box."""
    background = 255 - binary
    dist = cv2.distanceTransform(background, cv2.DIST_L2, cv2.DIST_MASK_PRECISE)
    axis = cv2.ximgproc.thinning(background, thinningType=cv2.ximgproc.THINNING_ZHANGSUEN) > 0
    axis[:3] = axis[-3:] = False
    axis[:, :3] = axis[:, -3:] = False
    return float(np.median(dist[axis])) if axis.any() else float(max(binary.shape))


def _pruned(skeleton, max_len):
    """Removes thinning spurs: branches of fewer than `max_len` pixels that run from a free end into a
    junction (a free-standing short stroke, end to end, is kept)."""
    sk = skeleton.copy()
    count = cv2.filter2D(sk.astype(np.uint8), -1, np.ones((3, 3), np.float32), borderType=cv2.BORDER_CONSTANT)
    count = count.astype(np.int32) - sk
    h, w = sk.shape
    for y0, x0 in zip(*np.nonzero(sk & (count == 1))):
        path, cur, seen = [], (y0, x0), {(y0, x0)}
        while True:
            path.append(cur)
            y, x = cur
            nbrs = [(y + dy, x + dx) for dy in (-1, 0, 1) for dx in (-1, 0, 1)
                    if (dy or dx) and 0 <= y + dy < h and 0 <= x + dx < w and sk[y + dy, x + dx]
                    and (y + dy, x + dx) not in seen]
            if len(path) > max_len or not nbrs:
                path = None  # a long branch or a stroke on its own
                break
            if len(nbrs) > 1 or any(count[p] >= 3 for p in nbrs):
                break
            cur = nbrs[0]
            seen.add(cur)
        if path:
            for p in path:
                sk[p] = False
    return sk


def _restroked(line, pen_em, slant, max_aspect, flat_caps, widen=1.0, join=0.0, rise=0.0):
    """Draws a centre line again with a round pen of `pen_em` * em radius, condensed to `max_aspect`;
    with `flat_caps` the free ends are drawn out to where the font's stroke ended and cut square, as
    gothic terminals are (kana keep the round pen's ends). `widen` scales the centre line horizontally
    before the pen and `rise` (degrees) lifts its right side; `join` rounds inner corners with ink up to that
    share of the pen radius."""
    k = SUPERSAMPLE
    pitch = line.half_width + line.half_gap  # half the distance from stroke centre to stroke centre
    radius_src = max(1.5, min(pen_em * fonts.MASK_PX, pitch / (1.0 + MIN_GAP_OVER_STROKE)))
    w, h = line.size
    squeeze = widen
    if max_aspect is not None and (w + 2 * radius_src) > max_aspect * (h + 2 * radius_src):
        squeeze = max(0.35, (max_aspect * (h + 2 * radius_src) - 2 * radius_src) / max(1.0, w))
        # Condensing brings the upright strokes closer; the pen lightens for them (half the way, as
        # horizontal strokes keep their spacing).
        radius_src = max(1.5, min(radius_src, pitch * (1.0 + squeeze) / 2 / (1.0 + MIN_GAP_OVER_STROKE)))
    shear, lift = math.tan(math.radians(slant)), math.tan(math.radians(rise))
    def placed(p):
        return np.stack([(p[:, 0] * squeeze + (h - p[:, 1]) * shear) * k, (p[:, 1] - p[:, 0] * squeeze * lift) * k], 1)

    seg = line.segments.reshape(-1, 2)
    tips = line.ends + line.outward * line.half_width if flat_caps else line.ends
    out = placed(line.outward + h) - placed(np.zeros_like(line.outward) + h)  # directions after condensing
    radius = radius_src * k
    shape, (pts, ends, tips) = _canvas_for([placed(seg), placed(line.ends), placed(tips)], radius)
    pieces = pts.reshape(-1, 2, 2)
    if flat_caps and len(ends):
        pieces = np.concatenate([pieces, np.stack([ends, tips], 1)])
    ink = _pen(shape, pieces, radius)
    if flat_caps:
        for tip, d in zip(tips, out):
            d = d / max(1e-6, float(np.hypot(*d)))
            v = pts - tip
            if np.any((v @ d > 0.5) & ((v * v).sum(1) < (2.5 * radius) ** 2)):
                continue  # another stroke passes beyond this end: a cut would bite into it
            _cut_end(ink, tip, d, radius, reach=1.5 * radius)
    if join > 0:
        ink = _pooled(ink, round(join * radius))
    return _finish(ink)


def _background_parts(ink):
    return cv2.connectedComponents((ink < 0.5).astype(np.uint8), connectivity=4)[0]


def _pooled(ink, radius):
    """Ink closed with a disc of up to `radius` px, so that it pools in inner corners and joins; the
    largest disc that leaves the glyph's counters as they were (a closing may bridge two strokes that
    come close, sealing or splitting a counter)."""
    parts = _background_parts(ink)
    for r in range(radius, 0, -1):
        disc = cv2.getStructuringElement(cv2.MORPH_ELLIPSE, (2 * r + 1, 2 * r + 1))
        closed = cv2.morphologyEx(ink, cv2.MORPH_CLOSE, disc)
        if _background_parts(closed) == parts:
            return closed
    return ink
