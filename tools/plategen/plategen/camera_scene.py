"""Scenes as real cameras take them: plates of 50 to 400 px in frames up to 3840x2160, or tight crops around one
plate, sometimes enlarged by a viewer; mounted with frames and covers, tilted up to 20 degrees, at night now and
then, and passed through the camera model at their final size. Truth follows every geometric step exactly.
"""

import functools
import math

import cv2
import numpy as np

from . import camera
from . import damage as aug
from . import fonts as fontlib
from . import labels
from . import mount
from .plate_description import random_plate_description
from .reframe import reframe
from .render import render_plate
from .scene import CAR_BGR, _background, _car_patch, _distractor, _grow, _overlaps, _place_patch, _plate_count, \
    _rand_color, plate_truth

FRAME_SIZES = ((1280, 720), (1920, 1080), (2560, 1440), (2688, 1520), (3840, 2160))
FRAME_SIZE_P = (0.2, 0.3, 0.15, 0.15, 0.2)
# The background's buildings and texture are drawn at no more than this width and enlarged: big frames from
# real cameras are soft at the pixel level anyway, and it keeps a 4K scene cheap.
BACKGROUND_MAX_W = 1920
PLATE_W = (50, 400)
CROP_PLATE_W = (45, 160)
LIGHT_PLATES = ("white", "yellow")  # plates whose ground, not their lettering, is the light retroreflective part


def _plate_width(rng, lo, hi):
    """Log-uniform, half the time over the small end only, so plates under 80 px are common."""
    top = hi if rng.random() < 0.5 else min(hi, 150)
    return int(round(math.exp(rng.uniform(math.log(lo), math.log(max(lo + 1, top))))))


def _warp_into(layer, src, H):
    """Warps single-channel `src` by homography H into `layer` (max-combined), touching only the target box."""
    h, w = src.shape[:2]
    q = aug.transform_points(H, [[0, 0], [w, 0], [w, h], [0, h]])
    x0, y0 = np.maximum(np.floor(q.min(0)).astype(int) - 1, 0)
    x1, y1 = np.minimum(np.ceil(q.max(0)).astype(int) + 2, [layer.shape[1], layer.shape[0]])
    if x1 <= x0 or y1 <= y0:
        return
    T = np.array([[1, 0, -x0], [0, 1, -y0], [0, 0, 1]], np.float64) @ H
    part = cv2.warpPerspective(src, T, (int(x1 - x0), int(y1 - y0)), flags=cv2.INTER_LINEAR)
    np.maximum(layer[y0:y1, x0:x1], part, out=layer[y0:y1, x0:x1])


def _mounted_plate(rng, faces, pw, lettering_share=None):
    """A rendered plate with its own damage, on a car patch (or a wall) with a frame, cover and shadow
    sometimes. Returns (plate render, patch, alpha, plate slot (x, y), retro mask in plate pixels, car name,
    whether the car shows its rear)."""
    source = fontlib.glyph_source(rng, fontlib.split_of(faces[0]), faces, lettering_share)
    plate = render_plate(random_plate_description(rng), source, rng, width=pw, split_faces=faces)
    pimg = plate.image
    if rng.random() < 0.4:
        pimg = aug.dirt(pimg, rng, amount=rng.uniform(0.3, 1.2))
    if rng.random() < 0.4:
        pimg = aug.light_gradient(pimg, rng)
    if rng.random() < 0.15:
        pimg = aug.glare(pimg, rng)
    ph = pimg.shape[0]
    car_names = labels.table("car_colors")
    car = car_names[rng.integers(len(car_names))] if rng.random() < 0.85 else None
    rear = False
    if car:
        rear = rng.random() < 0.5
        patch, alpha, (px, py) = _car_patch(rng, pw, CAR_BGR[car], rear)
    else:  # a plate on a wall or a dark mount
        pad = max(3, pw // 20)
        patch = np.full((ph + 2 * pad, pw + 2 * pad, 3), _rand_color(rng, 0, 120), np.uint8)
        alpha = np.full(patch.shape[:2], 255, np.uint8)
        px = py = pad
    patch[py:py + ph, px:px + pw] = pimg
    if plate.plate_description.color in LIGHT_PLATES:
        retro = 255 - plate.text_mask
    else:  # the dark ground reflects too, much less than the lettering
        ground = rng.uniform(0.15, 0.45)
        retro = (plate.text_mask * (1.0 - ground) + 255.0 * ground).astype(np.uint8)
    rect = (px, py, pw, ph)
    if rng.random() < 0.5:
        top, right, bottom, left = mount.plate_frame(patch, rect, rng)
        retro[:top] = 0
        retro[ph - bottom:] = 0
        retro[:, :left] = 0
        retro[:, pw - right:] = 0
    if rng.random() < 0.2:
        mount.cover(patch, rect, rng)
    if rng.random() < 0.3:
        patch = aug.shadow(patch, rng)
    return plate, patch, alpha, (px, py), retro, car, rear


def _pose(rng, side_view_share):
    """Placement keywords for `_place_patch`: up to 20 degrees of turn, strong perspective a third of the time,
    and in `side_view_share` of the plates a camera beside the car's path (25 to 57 degrees off the plate's
    axis: 0.55 to 0.9 of its width)."""
    pose = dict(max_angle=20.0, angle_sd=float(rng.choice([5.0, 8.0, 14.0])),
                max_perspective=0.35 if rng.random() < 0.33 else 0.15)
    if side_view_share > 0 and rng.random() < side_view_share:  # no draw at 0: earlier scenes keep their stream
        pose["foreshorten"] = rng.uniform(0.55, 0.9)
    return pose


def _headlights(rng, M, px, py, pw, ph, rear):
    """Two lamps beside and above the plate, mapped into the picture: (x, y, radius, BGR colour); red tail
    lights on a car's rear."""
    cx, lift, spread = px + pw / 2, rng.uniform(0.3, 1.6) * ph, rng.uniform(1.3, 2.1) * pw
    pts = aug.transform_points(M, [[cx - spread, py - lift], [cx + spread, py - lift]])
    r = pw * rng.uniform(0.08, 0.22)
    colour = (40, 40, 255) if rear else (255, 255, 255)
    return [(x, y, r, colour) for x, y in pts]


def _add_plates(img, rng, faces, want, draw_width, retro, lights, taken, lettering_share, side_view_share):
    """Mounts and places up to `want` plates of `draw_width()` pixels; adds their retroreflective parts to
    `retro` and their cars' lamps to `lights` for a night picture. Returns their truth."""
    plates = []
    for _ in range(want * 3):
        if len(plates) == want:
            break
        pw = min(draw_width(), img.shape[1] // 3)
        plate, patch, alpha, (px, py), mask, car, rear = _mounted_plate(rng, faces, pw, lettering_share)
        ph = plate.image.shape[0]
        local = np.float32([[px, py], [px + pw, py], [px + pw, py + ph], [px, py + ph]])
        placed = _place_patch(img, patch, alpha, rng, taken, local, **_pose(rng, side_view_share))
        if placed is None:
            continue
        quad, M, angle = placed
        to_scene = M @ np.array([[1, 0, px], [0, 1, py], [0, 0, 1]])
        plates.append(plate_truth(plate, quad, to_scene, car, angle, pw, digits=9))
        taken.append(tuple(plates[-1]["rect"]))
        if retro is not None:
            _warp_into(retro, mask, to_scene)
            if car:
                lights += _headlights(rng, M, px, py, pw, ph, rear)
    return plates


def _night_kind(rng, night):
    if night is None:
        night = rng.random() < 0.15
    if night is True:
        return "ir" if rng.random() < 0.6 else "colour"
    return night or None


def _develop(img, rng, night, retro, lights, strength, video, hard_sharpening):
    """The camera: night light first (it is what reaches the lens), then the camera chain."""
    effects = []
    if night:
        img = camera.night(img, rng, retro, ir=night == "ir", lights=lights)
    # Most cameras are middling, a few good or very bad: 0.2 to 1.4, mean about 0.65.
    img = camera.camera(img, rng, strength=0.2 + 1.2 * rng.beta(2.0, 3.2) if strength is None else strength,
                        night_mode=bool(night), video=video, effects=effects, hard_sharpening=hard_sharpening)
    return img, effects


def _frame_scene(rng, faces, size, n_plates, distractors, night, develop, lettering_share, side_view_share):
    W, H = size or FRAME_SIZES[rng.choice(len(FRAME_SIZES), p=FRAME_SIZE_P)]
    f = min(1.0, BACKGROUND_MAX_W / W)
    if f < 1.0:
        img = cv2.resize(_background(rng, round(W * f), round(H * f)), (W, H), interpolation=cv2.INTER_LINEAR)
    else:
        img = _background(rng, W, H)
    scale = W / 1280.0 * rng.uniform(0.5, 1.0)
    n_distractors = int(rng.integers(4, 16)) if distractors is None else distractors
    first = n_distractors // 2
    for _ in range(first):
        _distractor(img, rng, faces, scale)
    taken = []
    for _ in range(int(rng.integers(0, 3))):  # cars that show no plate
        name = labels.table("car_colors")[rng.integers(len(labels.table("car_colors")))]
        patch, alpha, _slot = _car_patch(rng, _plate_width(rng, *PLATE_W), CAR_BGR[name], rng.random() < 0.5)
        _place_patch(img, patch, alpha, rng, taken, np.float32([[0, 0]]), margin=-10 ** 6)
    night = _night_kind(rng, night)
    retro = np.zeros((H, W), np.uint8) if night else None
    lights = []
    want = _plate_count(rng) if n_plates is None else n_plates
    plates = _add_plates(img, rng, faces, want, lambda: _plate_width(rng, *PLATE_W), retro, lights, taken,
                         lettering_share, side_view_share)
    for _ in range(n_distractors - first):  # on top of the cars, but never over a plate
        before = img.copy()
        _distractor(img, rng, faces, scale)
        diff = cv2.cvtColor(cv2.absdiff(img, before), cv2.COLOR_BGR2GRAY)
        changed = cv2.boundingRect(diff)
        if changed[2] and any(_overlaps(changed, _grow(t, 0.15)) for t in taken):
            img = before
    img, effects = develop(img, rng, night, retro, lights)
    return img, plates, {"kind": "frame", "night": night, "camera": effects, "upscale": 1.0}


def _crop_scene(rng, faces, night, develop, upscale, lettering_share, side_view_share):
    """One plate in a small picture of its surroundings, developed, then cut out with a small margin as a
    person or a tracker crops it, and enlarged 2 to 4 times as a viewer shows it (when `upscale`)."""
    for _ in range(10):
        pw = _plate_width(rng, *CROP_PLATE_W)
        W, H = int(pw * rng.uniform(5.5, 7.0)), int(pw * rng.uniform(3.2, 4.0))
        img = _background(rng, W, H)
        for _ in range(int(rng.integers(0, 3))):
            _distractor(img, rng, faces, pw / 400.0)
        night = _night_kind(rng, night)
        retro = np.zeros((H, W), np.uint8) if night else None
        lights = []
        plates = _add_plates(img, rng, faces, 1, lambda: pw, retro, lights, [], lettering_share, side_view_share)
        if plates:
            break
    else:
        raise RuntimeError("no place for the plate of a crop")
    img, effects = develop(img, rng, night, retro, lights)
    q = np.float64(plates[0]["quad"])
    qw, qh = q[:, 0].max() - q[:, 0].min(), q[:, 1].max() - q[:, 1].min()
    left, top = q[:, 0].min() - qw * rng.uniform(0.02, 0.2), q[:, 1].min() - qh * rng.uniform(0.05, 0.5)
    right, bottom = q[:, 0].max() + qw * rng.uniform(0.02, 0.2), q[:, 1].max() + qh * rng.uniform(0.05, 0.6)
    view, plates, _cut = reframe(img, plates, (math.floor(left), math.floor(top), math.ceil(right), math.ceil(bottom)))
    assert len(plates) == 1, "the crop holds its plate"
    factor = 1.0
    if upscale is None:
        upscale = rng.random() < 0.4
    if upscale:
        f = rng.uniform(2.0, 4.0)
        cw, ch = view.shape[1], view.shape[0]
        size = (round(cw * f), round(ch * f))
        interpolation = cv2.INTER_CUBIC if rng.random() < 0.5 else cv2.INTER_LINEAR
        view, plates, _cut = reframe(view, plates, (0, 0, cw, ch), size, interpolation)
        factor = size[0] / cw
        if rng.random() < 0.5:  # saved again by the viewer
            view = camera.jpeg(view, rng, int(rng.integers(60, 96)))
            effects.append("viewer_jpeg")
    return view, plates, {"kind": "crop", "night": night, "camera": effects, "upscale": round(factor, 4)}


def generate_real_scene(rng, split="test", size=None, n_plates=None, distractors=None, kind=None, night=None,
                        strength=None, video=None, upscale=None, lettering_share=None, hard_sharpening=False,
                        side_view_share=0.0):
    """A camera picture with its truth, as `generate_scene` returns it, plus `kind`, `night`, `camera` (the
    steps applied) and `upscale` at the top level.

    kind: "frame" (a street frame, `size` or one of FRAME_SIZES, 0 to 5 plates or `n_plates`) or "crop" (one
    plate filling the picture); random (three frames to one crop) when None. night: None random (about one in
    seven), False, True, "ir" or "colour". strength: the camera chain's (0 to 1.5), random 0.2 to 1.4 when None. video:
    force a video or still camera. upscale: for crops, force or forbid the viewer's enlargement.
    lettering_share: how many plates are drawn in the plate makers' lettering rather than a font of `split`
    (the fonts module's share for the split when None). hard_sharpening: video cameras that sharpen hard (see
    camera.camera). side_view_share: how many plates are seen from beside the car's path, narrowed.
    """
    faces = fontlib.available(split)
    kind = kind or ("crop" if rng.random() < 0.25 else "frame")
    develop = functools.partial(_develop, strength=strength, video=video, hard_sharpening=hard_sharpening)
    if kind == "frame":
        img, plates, info = _frame_scene(rng, faces, size, n_plates, distractors, night, develop,
                                         lettering_share, side_view_share)
    elif kind == "crop":
        img, plates, info = _crop_scene(rng, faces, night, develop, upscale, lettering_share, side_view_share)
    else:
        raise ValueError(f"unknown scene kind {kind!r}")
    truth = {"width": img.shape[1], "height": img.shape[0], "split": split, "plates": plates, "profile": "real"}
    truth.update(info)
    return img, truth
