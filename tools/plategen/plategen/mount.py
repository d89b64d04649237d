"""What sits on and around a mounted plate: plastic or chrome frames overlapping its edge, and clear or tinted covers.

Both work on a car patch (BGR uint8, changed in place) around a plate at `rect` (x, y, w, h). A frame only ever
covers the plate's margin, never its lettering, so the plate's glyph truth stays exact.
"""

import cv2
import numpy as np

# How far a frame may reach over the plate, as a fraction of the plate's height (top, bottom) and width (sides):
# the lettering's ink starts about 8 % below the top, 5 % above the bottom and 3.6 % in from the left edge.
MAX_OVERLAP = (0.055, 0.03, 0.025)


def plate_frame(patch, rect, rng):
    """Draws a frame around the plate at `rect`. Returns the plate pixels it covers, (top, right, bottom, left)."""
    x, y, w, h = rect
    top = int(h * rng.uniform(0.0, MAX_OVERLAP[0]))
    bottom = int(h * rng.uniform(0.0, MAX_OVERLAP[1]))
    side = int(w * rng.uniform(0.0, MAX_OVERLAP[2]))
    out_side = max(1, round(w * rng.uniform(0.015, 0.05)))
    out_top = max(1, round(h * rng.uniform(0.03, 0.12)))
    out_bottom = max(1, round(h * rng.uniform(0.05, 0.25)))  # dealer frames carry a wider lower bar
    kind = rng.choice(["black", "chrome", "colour"], p=[0.55, 0.3, 0.15])
    if kind == "black":
        tone = np.float32([rng.uniform(10, 45)] * 3)
    elif kind == "chrome":
        tone = np.float32([rng.uniform(150, 235)] * 3)
    else:
        tone = rng.uniform(20, 220, 3).astype(np.float32)
    H, W = patch.shape[:2]
    x0, y0 = max(0, x - out_side), max(0, y - out_top)
    x1, y1 = min(W, x + w + out_side), min(H, y + h + out_bottom)
    region = patch[y0:y1, x0:x1].astype(np.float32)
    rh, rw = region.shape[:2]
    band = np.ones((rh, rw), np.float32)
    ix0, iy0 = x + side - x0, y + top - y0
    ix1, iy1 = x + w - side - x0, y + h - bottom - y0
    band[max(0, iy0):max(0, iy1), max(0, ix0):max(0, ix1)] = 0
    # Moulded plastic: lit from above, a darker lower edge, chrome with a bright streak.
    shade = np.linspace(1.15, 0.75, rh, dtype=np.float32)[:, None]
    if kind == "chrome":
        rows = np.arange(rh, dtype=np.float32) / max(1, rh)
        shade = shade + 0.35 * np.exp(-((rows - rng.uniform(0.1, 0.9)) * 8) ** 2)[:, None]
    colour = tone[None, None, :] * shade[..., None]
    if out_bottom > 5 and rng.random() < 0.5:  # a dealer's name as a row of small marks on the lower bar
        marks = np.zeros((rh, rw), np.float32)
        my = iy1 + (rh - iy1) // 2
        mh = max(1, (rh - iy1) // 3)
        for mx in range(rw // 4, 3 * rw // 4, max(2, mh)):
            if rng.random() < 0.75:
                cv2.rectangle(marks, (mx, my - mh // 2), (mx + max(1, mh // 2), my + mh // 2), 1.0, -1)
        ink = 255.0 - tone if kind != "chrome" else np.float32([30, 30, 30])
        colour = colour * (1 - marks[..., None]) + ink[None, None, :] * marks[..., None]
    # Softened towards the outside only: the opening keeps its edge, so no lettering is touched.
    band = (cv2.GaussianBlur(band, (0, 0), max(0.5, w / 400)) * band)[..., None]
    patch[y0:y1, x0:x1] = np.clip(region * (1 - band) + colour * band, 0, 255).astype(np.uint8)
    return top, side, bottom, side


def cover(patch, rect, rng):
    """A plastic cover over the plate (and a little beyond): clear ones flatten contrast a little and mirror
    a bright band of sky, tinted ones darken and flatten much more."""
    x, y, w, h = rect
    H, W = patch.shape[:2]
    m = max(1, round(w * 0.03))
    x0, y0, x1, y1 = max(0, x - m), max(0, y - m), min(W, x + w + m), min(H, y + h + m)
    f = patch[y0:y1, x0:x1].astype(np.float32)
    rh, rw = f.shape[:2]
    tinted = rng.random() < 0.5
    keep = rng.uniform(0.45, 0.7) if tinted else rng.uniform(0.7, 0.92)
    tint = (rng.uniform(15, 50, 3) if tinted else rng.uniform(150, 220, 3)).astype(np.float32)
    f = f * keep + tint[None, None, :] * (1 - keep) * (0.6 if tinted else 0.35)
    yy, xx = np.mgrid[0:rh, 0:rw].astype(np.float32)
    a = rng.uniform(-1.2, 1.2)
    d = (xx - rw * rng.uniform(0.1, 0.9)) * np.cos(a) + (yy - rh * rng.uniform(0.1, 0.9)) * np.sin(a)
    width = rw * rng.uniform(0.05, 0.3)
    reflection = np.exp(-(d / width) ** 2) * rng.uniform(20, 90 if tinted else 120)
    f += reflection[..., None]
    patch[y0:y1, x0:x1] = np.clip(f, 0, 255).astype(np.uint8)
