"""Cuts a window out of a picture and rescales it, carrying the plates' truth along exactly: crops around one
plate, a viewer's enlargement, or the tiles of a large frame that a finer detection pass looks at."""

import math

import cv2
import numpy as np

from .damage import transform_points


def window_transform(box, size):
    """The homography from picture pixels to the pixels of window `box` (x0, y0, x1, y1) resized to `size`
    (w, h). cv2.resize maps pixel centres, x' + 0.5 = (x + 0.5) * s, and so does this."""
    x0, y0, x1, y1 = box
    sx, sy = size[0] / (x1 - x0), size[1] / (y1 - y0)
    return np.array([[sx, 0, 0.5 * sx - 0.5 - sx * x0], [0, sy, 0.5 * sy - 0.5 - sy * y0], [0, 0, 1]], np.float64)


def plate_in(p, T, digits=9):
    """Truth entry `p` (as generate_scene gives it) moved into another picture by homography T."""
    H = T @ np.float64(p["plate_to_scene"])
    pw, ph = p["plate_size"]
    quad = transform_points(H, [[0, 0], [pw, 0], [pw, ph], [0, ph]])
    x0, y0 = np.floor(quad.min(0)).astype(int)
    x1, y1 = np.ceil(quad.max(0)).astype(int)
    out = dict(p)
    out["quad"] = [[round(float(x), 1), round(float(y), 1)] for x, y in quad]
    out["rect"] = [int(x0), int(y0), int(x1 - x0), int(y1 - y0)]
    out["plate_to_scene"] = [[round(float(v), digits) for v in row] for row in H]
    out["plate_width"] = int(round(p["plate_width"] * math.hypot(T[0, 0], T[1, 0])))
    return out


def reframe(img, plates, box, size=None, interpolation=cv2.INTER_LINEAR):
    """The window `box` (x0, y0, x1, y1, integers, clipped to the picture) of `img`, resized to `size` (w, h;
    unchanged when None), with the truth of `plates` in it. Returns (view, plates wholly inside, plates partly
    inside): a tile's caller decides whether a cut plate is ignored or masked out."""
    H, W = img.shape[:2]
    x0, y0 = max(0, int(box[0])), max(0, int(box[1]))
    x1, y1 = min(W, int(box[2])), min(H, int(box[3]))
    view = img[y0:y1, x0:x1]
    size = size or (x1 - x0, y1 - y0)
    if size != (x1 - x0, y1 - y0):
        view = cv2.resize(view, size, interpolation=interpolation)
    T = window_transform((x0, y0, x1, y1), size)
    inside, cut = [], []
    for p in plates:
        q = plate_in(p, T)
        corners = np.float64(q["quad"])
        if (corners >= 0).all() and (corners[:, 0] <= size[0]).all() and (corners[:, 1] <= size[1]).all():
            inside.append(q)
        elif corners[:, 0].max() > 0 and corners[:, 1].max() > 0 and corners[:, 0].min() < size[0] \
                and corners[:, 1].min() < size[1]:
            cut.append(q)
    return view, inside, cut
