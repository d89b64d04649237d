"""Renders a Japanese licence plate with the real two-line layout and exact per-glyph ground truth.

Geometry is laid out in millimetres on the 330 x 165 mm medium plate and drawn on a canvas of
CANVAS_MM_PX pixels per millimetre, then scaled to the requested width. Every glyph is placed from
its own tight ink mask, so its box is the ink it really has on the plate (after stroke-weight change),
not a font's advance box. Dots of a short serial and the hyphen of a four-digit one are geometry and
never appear among the glyphs: a reader has to infer positions from them, as on a real plate.
"""

import math
from dataclasses import dataclass, field

import cv2
import numpy as np

from . import fonts as fontlib
from .lettering import Lettering
from .plate_description import COLOR_SCHEMES, PlateDescription

PLATE_MM = (330.0, 165.0)
CANVAS_MM_PX = 2.0

# Serial digit cells (left edge in mm) and the hyphen between the second and third digit.
SERIAL_CELLS_MM = (74.0, 122.0, 204.0, 252.0)
SERIAL_CELL_W_MM = 42.0
HYPHEN_X_MM = (173.0, 195.0)
CLASS_PITCH_MM = (19.0, 22.0)
DESKTOP_CLASS_STRETCH = (0.85, 1.1)
# One or two class-number digits of the plate lettering: about 37 mm apart and 0.75 to 0.9 as wide as high on
# real plates (the lettering's digits are about 0.55).
SPREAD_CLASS_PITCH_MM = (35.0, 40.0)
SPREAD_CLASS_STRETCH = (1.35, 1.6)


@dataclass
class PlateRender:
    image: np.ndarray            # BGR uint8, height x width x 3
    plate_description: PlateDescription
    font: object                 # the glyph source: a fonts.FontFace or a lettering.Lettering (both have .name)
    region_box: tuple            # (x, y, w, h) in image pixels: the whole region name
    region_char_boxes: list      # one box per region character
    class_boxes: list            # one box per class-number character
    kana_box: tuple
    serial_boxes: list           # one box per printed serial digit, left to right (no dots, no hyphen)
    text_mask: np.ndarray = field(repr=False)  # uint8 ink mask (glyphs, dots, hyphen), same size as image

    def glyphs(self):
        """(area, text, box) for every classified glyph: region word, class chars, kana, serial digits."""
        out = [("region", self.plate_description.region, self.region_box)]
        out += [("class_number", c, b) for c, b in zip(self.plate_description.class_number, self.class_boxes)]
        out.append(("kana", self.plate_description.kana, self.kana_box))
        out += [("serial", c, b) for c, b in zip(self.plate_description.serial_digits, self.serial_boxes)]
        return out


@dataclass
class _Canvas:
    mask: np.ndarray  # float32 0..1 ink
    weight: int       # stroke change in canvas pixels (negative thins)

    def place(self, glyph, box_mm, stretch=1.0, fit="height"):
        """Scales `glyph` into `box_mm` (x, y, w, h), centred; returns its ink box in canvas pixels."""
        x, y, w, h = (v * CANVAS_MM_PX for v in box_mm)
        gh, gw = glyph.shape
        if fit == "height":
            sy = h / gh
            sx = min(sy * stretch, w / gw)
        else:  # fit inside the box keeping the glyph's proportions (scaled by stretch)
            s = min(h / gh, w / (gw * stretch))
            sy, sx = s, s * stretch
        tw, th = max(1, round(gw * sx)), max(1, round(gh * sy))
        g = cv2.resize(glyph, (tw, th), interpolation=cv2.INTER_AREA if sy < 1 else cv2.INTER_CUBIC)
        pad = abs(self.weight) + 2
        g = cv2.copyMakeBorder(g, pad, pad, pad, pad, cv2.BORDER_CONSTANT, value=0)
        if self.weight:
            k = cv2.getStructuringElement(cv2.MORPH_ELLIPSE, (2 * abs(self.weight) + 1,) * 2)
            g = cv2.dilate(g, k) if self.weight > 0 else cv2.erode(g, k)
        ox = round(x + (w - tw) / 2) - pad
        oy = round(y + (h - th) / 2) - pad
        return self._paste(g.astype(np.float32) / 255.0, ox, oy)

    def _paste(self, g, ox, oy):
        H, W = self.mask.shape
        x0, y0 = max(0, ox), max(0, oy)
        x1, y1 = min(W, ox + g.shape[1]), min(H, oy + g.shape[0])
        if x1 <= x0 or y1 <= y0:
            raise ValueError("glyph placed outside the plate")
        part = g[y0 - oy:y1 - oy, x0 - ox:x1 - ox]
        np.maximum(self.mask[y0:y1, x0:x1], part, out=self.mask[y0:y1, x0:x1])
        ys, xs = np.nonzero(part > 0.35)
        if len(xs) == 0:
            raise ValueError("glyph vanished (stroke weight too thin)")
        return (x0 + xs.min(), y0 + ys.min(), x0 + xs.max() + 1, y0 + ys.max() + 1)


def _glyph(face, split_faces, ch, area, box_mm=None):
    """Mask of one character from the plate's glyph source; a lettering condenses region kanji to the box."""
    if isinstance(face, Lettering):
        return face.mask(ch, area, None if box_mm is None else box_mm[2] / box_mm[3])
    return fontlib.mask_for(face, ch, split_faces)


def _stretch(face, desktop_stretch):
    """The lettering is drawn at its own width; only desktop fonts are stretched into the cells."""
    return 1.0 if isinstance(face, Lettering) else desktop_stretch


def _union(boxes):
    return (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes), max(b[3] for b in boxes))


def _upper_line(canvas, plate_description, face, split_faces, rng, jit):
    """Region name and class number, centred together on the upper line. Returns their canvas boxes."""
    top = 17.0 + jit[1]
    height = rng.uniform(33.0, 38.0)
    n = len(plate_description.region)
    region_w = {1: 38.0, 2: 78.0, 3: 92.0, 4: 96.0}.get(n, 96.0) * rng.uniform(0.94, 1.04)
    pitch = region_w / n
    # Plates space a class number of one or two digits across the field that three condensed ones fill,
    # drawing the digits wider too; desktop fonts keep the condensed cells.
    spread = isinstance(face, Lettering) and len(plate_description.class_number) < 3
    class_pitch = rng.uniform(*(SPREAD_CLASS_PITCH_MM if spread else CLASS_PITCH_MM))
    class_w = class_pitch * len(plate_description.class_number)
    gap = rng.uniform(5.0, 10.0)
    left = 165.0 - (region_w + gap + class_w) / 2 + jit[0]
    char_boxes = []
    for i, ch in enumerate(plate_description.region):
        box = (left + i * pitch + pitch * 0.04, top, pitch * 0.92, height)
        m = _glyph(face, split_faces, ch, "region", box)
        char_boxes.append(canvas.place(m, box, fit="inside", stretch=_stretch(face, min(1.0, pitch / height * 1.05))))
    class_boxes = []
    cx = left + region_w + gap
    for i, ch in enumerate(plate_description.class_number):
        m = _glyph(face, split_faces, ch, "class_number")
        stretch = rng.uniform(*(SPREAD_CLASS_STRETCH if spread else DESKTOP_CLASS_STRETCH))
        class_boxes.append(canvas.place(m, (cx + i * class_pitch + 1.0, top, class_pitch - 2.0, height),
                                        stretch=stretch if spread else _stretch(face, stretch)))
    return char_boxes, class_boxes


def _lower_line(canvas, plate_description, face, split_faces, rng, jit):
    """Kana on the left, then the four serial positions. Returns (kana box, digit boxes)."""
    kana_size = rng.uniform(32.0, 38.0)
    kana_cy = 108.0 + jit[1] + rng.uniform(-2.0, 2.0)
    kana_box = canvas.place(_glyph(face, split_faces, plate_description.kana, "kana"),
                            (35.0 - kana_size / 2 + jit[0], kana_cy - kana_size / 2, kana_size, kana_size), fit="inside")
    top = 76.0 + jit[1] + rng.uniform(-1.5, 1.5)
    height = rng.uniform(70.0, 77.0)
    stretch = _stretch(face, rng.uniform(0.95, 1.35))
    display = plate_description.serial_display.replace("-", "")
    boxes = []
    for ch, cell in zip(display, SERIAL_CELLS_MM):
        cell += jit[0]
        if ch == "・":
            r = rng.uniform(4.0, 6.0) * CANVAS_MM_PX
            centre = ((cell + SERIAL_CELL_W_MM / 2) * CANVAS_MM_PX, (top + height / 2) * CANVAS_MM_PX)
            _disc(canvas.mask, centre, r + canvas.weight * 0.5)
            continue
        m = _glyph(face, split_faces, ch, "serial")
        boxes.append(canvas.place(m, (cell, top, SERIAL_CELL_W_MM, height), stretch=stretch))
    if "-" in plate_description.serial_display:
        t = rng.uniform(6.0, 9.0)
        cy = top + height * rng.uniform(0.48, 0.54)
        x0, x1 = HYPHEN_X_MM[0] + jit[0] + rng.uniform(0, 2), HYPHEN_X_MM[1] + jit[0] - rng.uniform(0, 2)
        _bar(canvas.mask, (x0 * CANVAS_MM_PX, (cy - t / 2) * CANVAS_MM_PX), (x1 * CANVAS_MM_PX, (cy + t / 2) * CANVAS_MM_PX))
    return kana_box, boxes


def _disc(mask, centre, r):
    big = np.zeros_like(mask)
    cv2.circle(big, (round(centre[0] * 4), round(centre[1] * 4)), max(2, round(r * 4)), 1.0, -1, cv2.LINE_AA, shift=2)
    np.maximum(mask, big, out=mask)


def _bar(mask, p0, p1):
    big = np.zeros_like(mask)
    cv2.rectangle(big, (round(p0[0] * 4), round(p0[1] * 4)), (round(p1[0] * 4), round(p1[1] * 4)), 1.0, -1,
                  cv2.LINE_AA, shift=2)
    np.maximum(mask, big, out=mask)


def _background(rng, color, size):
    W, H = size
    bg, fg = (np.array(c, np.float32) for c in COLOR_SCHEMES[color])
    bg = np.clip(bg + rng.normal(0, 7, 3), 0, 255)
    fg = np.clip(fg + rng.normal(0, 7, 3), 0, 255)
    # Slight sheen across the plate and fine grain: plates are never one flat colour.
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    a = rng.uniform(0, 2 * math.pi)
    sheen = 1.0 + rng.uniform(0.0, 0.08) * (np.cos(a) * xx / W + np.sin(a) * yy / H - 0.5)
    base = bg[None, None, :] * sheen[..., None]
    if color == "white" and rng.random() < 0.08:
        _design(base, rng)
    return base, fg


def _design(base, rng):
    """Pale pictures behind the text, as on the design (図柄入り) plates of private cars."""
    H, W = base.shape[:2]
    layer = np.zeros_like(base)
    alpha = np.zeros((H, W), np.float32)
    for _ in range(int(rng.integers(2, 7))):
        c = (int(rng.integers(0, W)), int(rng.integers(0, H)))
        axes = (int(rng.integers(W // 12, W // 3)), int(rng.integers(H // 10, H // 2)))
        colour = rng.uniform(60, 255, 3).tolist()
        cv2.ellipse(layer, c, axes, rng.uniform(0, 180), 0, 360, colour, -1)
        cv2.ellipse(alpha, c, axes, rng.uniform(0, 180), 0, 360, 1.0, -1)
    a = cv2.GaussianBlur(alpha, (0, 0), W / 60)[..., None] * rng.uniform(0.15, 0.35)
    base *= 1 - a
    base += layer * a


def _frame(img, fg, rng):
    H, W = img.shape[:2]
    inset = round(rng.uniform(3.0, 5.0) * CANVAS_MM_PX)
    thick = max(1, round(rng.uniform(1.0, 2.0) * CANVAS_MM_PX))
    cv2.rectangle(img, (inset, inset), (W - 1 - inset, H - 1 - inset), fg.tolist(), thick, cv2.LINE_AA)


def _edge_shading(img, rng):
    """Darkens the pressed rim of the plate so its outline is a little soft, as an embossed edge is."""
    H, W = img.shape[:2]
    rim = max(2, round(rng.uniform(1.0, 2.5) * CANVAS_MM_PX))
    shade = np.ones((H, W), np.float32)
    shade[:rim, :] *= 0.8
    shade[-rim:, :] *= 0.7
    shade[:, :rim] *= 0.8
    shade[:, -rim:] *= 0.75
    img *= cv2.GaussianBlur(shade, (0, 0), rim / 2)[..., None]


def _bolts(img, rng):
    H, W = img.shape[:2]
    r = rng.uniform(4.0, 6.0) * CANVAS_MM_PX
    for i, x_mm in enumerate((50.0, 280.0)):
        c = (round(x_mm * CANVAS_MM_PX + rng.normal(0, 2)), round(rng.uniform(22, 28) * CANVAS_MM_PX))
        sealed = i == 0 and rng.random() < 0.4
        rr = r * (1.8 if sealed else 1.0)
        tone = rng.uniform(120, 210)
        cv2.circle(img, c, round(rr), (tone, tone, tone * 0.95), -1, cv2.LINE_AA)
        cv2.circle(img, c, round(rr), (tone * 0.55,) * 3, max(1, round(rr / 6)), cv2.LINE_AA)
        if not sealed:
            cv2.line(img, (round(c[0] - rr * 0.6), c[1]), (round(c[0] + rr * 0.6), c[1]), (tone * 0.45,) * 3,
                     max(1, round(rr / 4)), cv2.LINE_AA)


def render_plate(plate_description, face, rng, width=None, weight=None, frame=None, bolts=None, split_faces=None):
    """Renders `plate_description` in `face`, a desktop font (fonts.FontFace) or the plate lettering
    (lettering.Lettering); returns a PlateRender whose image is `width` pixels wide (random 100 to 420
    when None) and half as high.

    weight: stroke change in canvas pixels (-1 .. 4 typical; random when None; the lettering carries its
    own pen weights and ignores it). frame/bolts: draw the painted border line and the bolts (random when
    None). split_faces: fonts that may stand in for a glyph `face` lacks (the other fonts of its split by
    default, so fallbacks never cross the split).
    """
    if isinstance(face, Lettering):
        weight = 0
    elif split_faces is None:
        split_faces = fontlib.available(fontlib.split_of(face))
    if width is None:
        width = int(rng.integers(100, 421))
    if weight is None:
        weight = int(rng.choice([-1, 0, 1, 2, 3, 4], p=[0.08, 0.2, 0.25, 0.22, 0.15, 0.1]))
    W, H = round(PLATE_MM[0] * CANVAS_MM_PX), round(PLATE_MM[1] * CANVAS_MM_PX)
    canvas = _Canvas(np.zeros((H, W), np.float32), weight)
    jit = (rng.uniform(-2.5, 2.5), rng.uniform(-2.0, 2.0))
    try:
        region_chars, class_boxes = _upper_line(canvas, plate_description, face, split_faces, rng, jit)
        kana_box, serial_boxes = _lower_line(canvas, plate_description, face, split_faces, rng, jit)
    except ValueError:
        if weight >= 0:
            raise
        return render_plate(plate_description, face, rng, width, 0, frame, bolts, split_faces)

    base, fg = _background(rng, plate_description.color, (W, H))
    if frame if frame is not None else rng.random() < 0.75:
        _frame(base, fg, rng)
    m = canvas.mask[..., None]
    img = base * (1 - m) + fg[None, None, :] * m
    if bolts if bolts is not None else rng.random() < 0.7:
        _bolts(img, rng)
    _edge_shading(img, rng)

    h_out = max(2, round(width * H / W))
    s = width / W
    out = cv2.resize(np.clip(img, 0, 255).astype(np.uint8), (width, h_out), interpolation=cv2.INTER_AREA)
    out = cv2.cvtColor(out, cv2.COLOR_RGB2BGR)
    text_mask = cv2.resize((canvas.mask * 255).astype(np.uint8), (width, h_out), interpolation=cv2.INTER_AREA)

    def scaled(b):
        x0, y0 = math.floor(b[0] * s), math.floor(b[1] * s)
        x1, y1 = min(width, math.ceil(b[2] * s)), min(h_out, math.ceil(b[3] * s))
        return (x0, y0, x1 - x0, y1 - y0)

    return PlateRender(
        image=out, plate_description=plate_description, font=face,
        region_box=scaled(_union(region_chars)),
        region_char_boxes=[scaled(b) for b in region_chars],
        class_boxes=[scaled(b) for b in class_boxes],
        kana_box=scaled(kana_box),
        serial_boxes=[scaled(b) for b in serial_boxes],
        text_mask=text_mask,
    )
