"""Street-like scenes with 0 to 5 plates on car bodies among text that is not a plate, with ground truth.

Everything is procedural: backgrounds (sky, buildings, road, foliage, noise), car fronts and backs of
the car-colour classes carrying the plates, and distractors that a plate reader must ignore: shop signs,
phone numbers, price boards, speed signs, vertical banners, digit-only tags and cars without plates.
Plates are rendered in the fonts of one split, so a test scene holds only held-out fonts.
"""

import math

import cv2
import numpy as np

from . import damage as aug
from . import fonts as fontlib
from . import labels
from .render import render_plate
from .plate_description import random_plate_description

SCENE_SIZES = ((1280, 720), (1600, 900), (1920, 1080))

# Typical body colours (BGR) for the classes of car_colors.txt.
CAR_BGR = {
    "white": (235, 236, 238), "black": (28, 28, 30), "silver": (190, 188, 184), "gray": (112, 112, 110),
    "red": (40, 36, 180), "blue": (150, 70, 30), "green": (60, 110, 40), "yellow": (40, 200, 230),
    "brown": (40, 70, 110), "orange": (30, 120, 235), "beige": (170, 200, 215),
}

SIGN_WORDS = (
    "駐車場", "月極", "営業中", "禁煙", "出口", "入口", "料金", "時間", "電話", "案内", "自動車", "整備", "車検",
    "中古車", "販売", "本店", "支店", "薬局", "医院", "銀行", "郵便局", "交番", "工事中", "徐行", "注意", "一方通行",
    "満車", "空車", "精算機", "歯科", "不動産", "食堂", "ラーメン", "コンビニ", "ガソリン", "洗車", "タイヤ", "修理",
)


def _value_noise(rng, h, w, cells, octaves=3):
    out = np.zeros((h, w), np.float32)
    amp, total = 1.0, 0.0
    for o in range(octaves):
        c = cells * (2 ** o)
        grid = rng.random((max(2, c * h // w + 1), c + 1)).astype(np.float32)
        out += amp * cv2.resize(grid, (w, h), interpolation=cv2.INTER_CUBIC)
        total += amp
        amp *= 0.5
    return np.clip(out / total, 0, 1)


def _rand_color(rng, lo=0, hi=255):
    return tuple(int(v) for v in rng.integers(lo, hi + 1, 3))


def _background(rng, W, H):
    img = np.zeros((H, W, 3), np.uint8)
    horizon = int(H * rng.uniform(0.25, 0.6))
    sky_top, sky_bot = np.array(_rand_color(rng, 120, 250), np.float32), np.array(_rand_color(rng, 150, 255), np.float32)
    t = np.linspace(0, 1, horizon, dtype=np.float32)[:, None, None]
    img[:horizon] = (sky_top * (1 - t) + sky_bot * t).astype(np.uint8)
    road = np.array(_rand_color(rng, 50, 130), np.float32)
    img[horizon:] = road.astype(np.uint8)
    # Buildings along the horizon, with window grids.
    x = int(rng.integers(-50, 50))
    while x < W:
        bw, bh = int(rng.integers(W // 12, W // 3)), int(rng.integers(H // 6, horizon + H // 6))
        col = _rand_color(rng, 40, 230)
        top = max(0, horizon - bh)
        cv2.rectangle(img, (x, top), (x + bw, horizon + int(rng.integers(0, H // 8))), col, -1)
        if rng.random() < 0.7:
            win = _rand_color(rng, 20, 200)
            sx, sy = int(rng.integers(14, 40)), int(rng.integers(16, 44))
            for wy in range(top + 8, horizon - 10, sy):
                for wx in range(x + 6, x + bw - 10, sx):
                    cv2.rectangle(img, (wx, wy), (wx + sx // 2, wy + sy // 2), win, -1)
        x += bw + int(rng.integers(0, 40))
    # Lane markings and kerb lines.
    for _ in range(int(rng.integers(0, 6))):
        y = int(rng.integers(horizon, H))
        col = (230, 230, 230) if rng.random() < 0.7 else (40, 190, 230)
        cv2.line(img, (int(rng.integers(-W, W)), y), (int(rng.integers(0, 2 * W)), y + int(rng.integers(-80, 80))),
                 col, int(rng.integers(3, 14)))
    # Foliage blobs.
    for _ in range(int(rng.integers(0, 4))):
        c = (int(rng.integers(0, W)), int(rng.integers(0, H)))
        ax = (int(rng.integers(30, max(31, W // 6))), int(rng.integers(30, max(31, H // 5))))
        cv2.ellipse(img, c, ax, 0, 0, 360, (int(rng.integers(20, 70)), int(rng.integers(70, 140)), int(rng.integers(20, 80))), -1)
    tex = _value_noise(rng, H, W, int(rng.integers(6, 40)))
    grain = (tex - 0.5) * rng.uniform(30, 90)
    return np.clip(img.astype(np.float32) + grain[..., None], 0, 255).astype(np.uint8)


def text_mask(faces, text, height, rng, split_faces=None):
    """Ink of a one-line text at `height` pixels, uint8; characters a font lacks come from the others."""
    face = faces[rng.integers(len(faces))]
    pieces = []
    for ch in text:
        if ch == " ":
            pieces.append(np.zeros((height, max(1, height // 3)), np.uint8))
            continue
        g = fontlib.mask_for(face, ch, split_faces or faces)
        gh, gw = g.shape
        full = ch not in "-・.:"
        th = height if full else max(2, round(height * gh / fontlib.MASK_PX))
        tw = max(1, round(gw * th / gh)) if full else max(1, round(gw * height / fontlib.MASK_PX))
        g = cv2.resize(g, (tw, th), interpolation=cv2.INTER_AREA)
        col = np.zeros((height, tw), np.uint8)
        y0 = (height - th) // 2
        col[y0:y0 + th] = g
        pieces.append(col)
        pieces.append(np.zeros((height, max(1, height // 8)), np.uint8))
    return np.hstack(pieces)


def _stamp(img, mask, x, y, color):
    H, W = img.shape[:2]
    h, w = mask.shape
    x0, y0, x1, y1 = max(0, x), max(0, y), min(W, x + w), min(H, y + h)
    if x1 <= x0 or y1 <= y0:
        return
    a = mask[y0 - y:y1 - y, x0 - x:x1 - x].astype(np.float32)[..., None] / 255.0
    roi = img[y0:y1, x0:x1].astype(np.float32)
    img[y0:y1, x0:x1] = (roi * (1 - a) + np.array(color, np.float32) * a).astype(np.uint8)


def _contrasting(rng, bg):
    lum = 0.3 * bg[2] + 0.59 * bg[1] + 0.11 * bg[0]
    return _rand_color(rng, 0, 70) if lum > 128 else _rand_color(rng, 190, 255)


def _random_words(rng):
    if rng.random() < 0.5:
        return SIGN_WORDS[rng.integers(len(SIGN_WORDS))]
    regions = labels.table("regions")
    return "".join(regions[rng.integers(len(regions))] for _ in range(int(rng.integers(1, 3))))


def _digits(rng, n):
    return "".join(str(d) for d in rng.integers(0, 10, n))


def _distractor(img, rng, faces, scale):
    """Draws one piece of text or shape that is not a plate."""
    H, W = img.shape[:2]
    kind = rng.choice(["sign", "sign2", "phone", "price", "speed", "banner", "tag", "scribble"])
    x, y = int(rng.integers(0, W - 40)), int(rng.integers(0, H - 40))
    th = max(10, int(rng.uniform(14, 60) * scale))
    if kind in ("sign", "sign2"):
        lines = [_random_words(rng)]
        if kind == "sign2":
            lines.append(rng.choice([_digits(rng, int(rng.integers(2, 5))) + "円", "24時間", "TEL " + _digits(rng, 4),
                                     _random_words(rng)]))
        masks = [text_mask(faces, t, th if i == 0 else int(th * rng.uniform(0.6, 1.2)), rng) for i, t in enumerate(lines)]
        w = max(m.shape[1] for m in masks) + th
        h = sum(m.shape[0] for m in masks) + th // 2 * (len(masks) + 1)
        bg = _rand_color(rng, 0, 255)
        cv2.rectangle(img, (x, y), (x + w, y + h), bg, -1)
        if rng.random() < 0.5:
            cv2.rectangle(img, (x, y), (x + w, y + h), _rand_color(rng), max(1, th // 10))
        fg = _contrasting(rng, bg)
        yy = y + th // 2
        for m in masks:
            _stamp(img, m, x + (w - m.shape[1]) // 2, yy, fg)
            yy += m.shape[0] + th // 2
    elif kind == "phone":
        t = f"0{rng.integers(3, 100)}-{_digits(rng, 4)}-{_digits(rng, 4)}"
        _stamp(img, text_mask(faces, t, th, rng), x, y, _rand_color(rng))
    elif kind == "price":
        cv2.rectangle(img, (x, y), (x + th * 4, y + th * 2), (20, 20, 20), -1)
        _stamp(img, text_mask(faces, _digits(rng, 3), int(th * 1.4), rng), x + th // 2, y + th // 4, (40, 40, 240))
    elif kind == "speed":
        r = int(th * 1.2)
        cv2.circle(img, (x + r, y + r), r, (255, 255, 255), -1, cv2.LINE_AA)
        cv2.circle(img, (x + r, y + r), r, (30, 30, 210), max(2, r // 5), cv2.LINE_AA)
        m = text_mask(faces, str(rng.choice([20, 30, 40, 50, 60])), r, rng)
        _stamp(img, m, x + r - m.shape[1] // 2, y + r - m.shape[0] // 2, (140, 50, 20))
    elif kind == "banner":  # vertical flag with text running down
        bg = _rand_color(rng)
        fg = _contrasting(rng, bg)
        text = _random_words(rng)
        cv2.rectangle(img, (x, y), (x + th + 8, y + (th + 4) * len(text) + 8), bg, -1)
        for i, ch in enumerate(text):
            _stamp(img, text_mask(faces, ch, th, rng), x + 4, y + 4 + i * (th + 4), fg)
    elif kind == "tag":  # digit-only plate-coloured tags such as parking bay numbers
        t = rng.choice([_digits(rng, 2) + "-" + _digits(rng, 2), _digits(rng, int(rng.integers(1, 5)))])
        m = text_mask(faces, t, th, rng)
        bg = _rand_color(rng, 200, 255)
        cv2.rectangle(img, (x - th // 3, y - th // 4), (x + m.shape[1] + th // 3, y + th + th // 4), bg, -1)
        _stamp(img, m, x, y, _contrasting(rng, bg))
    else:  # handwriting-like strokes
        pts = np.cumsum(rng.normal(0, th / 2, (int(rng.integers(5, 20)), 2)), 0) + [x, y]
        cv2.polylines(img, [pts.astype(np.int32)], False, _rand_color(rng), max(1, th // 8), cv2.LINE_AA)


def _car_patch(rng, plate_w, color_bgr, rear):
    """A car front or back around a plate slot. Returns (patch, alpha mask, plate slot top-left)."""
    cw, ch = int(plate_w * rng.uniform(3.8, 5.4)), int(plate_w * rng.uniform(1.9, 3.0))
    patch = np.zeros((ch, cw, 3), np.uint8)
    alpha = np.zeros((ch, cw), np.uint8)
    r = int(ch * 0.18)
    cv2.rectangle(alpha, (r, 0), (cw - r, ch), 255, -1)
    cv2.rectangle(alpha, (0, r), (cw, ch - r // 2), 255, -1)
    for cx in (r, cw - r):
        cv2.circle(alpha, (cx, r), r, 255, -1, cv2.LINE_AA)
    base = np.array(color_bgr, np.float32) + rng.normal(0, 8, 3)
    shade = np.linspace(rng.uniform(1.05, 1.25), rng.uniform(0.6, 0.9), ch, dtype=np.float32)[:, None, None]
    patch[:] = np.clip(base[None, None, :] * shade, 0, 255).astype(np.uint8)
    # Window glass on the upper part, lights on both sides, bumper and grille.
    glass_h = int(ch * rng.uniform(0.15, 0.32))
    cv2.rectangle(patch, (int(cw * 0.12), 0), (int(cw * 0.88), glass_h), _rand_color(rng, 10, 60), -1)
    light = (40, 40, 200) if rear else (230, 230, 220)
    ly = int(ch * rng.uniform(0.35, 0.5))
    for lx in (int(cw * 0.12), int(cw * 0.88)):
        cv2.ellipse(patch, (lx, ly), (int(cw * 0.09), int(ch * 0.07)), 0, 0, 360, light, -1, cv2.LINE_AA)
    if not rear and rng.random() < 0.8:
        gy0, gy1 = int(ch * 0.36), int(ch * 0.52)
        cv2.rectangle(patch, (int(cw * 0.3), gy0), (int(cw * 0.7), gy1), (30, 30, 30), -1)
        for gy in range(gy0 + 3, gy1, max(3, (gy1 - gy0) // 5)):
            cv2.line(patch, (int(cw * 0.3), gy), (int(cw * 0.7), gy), (150, 150, 150), 1)
    bump_y = int(ch * rng.uniform(0.55, 0.66))
    cv2.line(patch, (0, bump_y), (cw, bump_y), tuple(int(v * 0.6) for v in base), max(1, ch // 60))
    ph = plate_w // 2
    px = (cw - plate_w) // 2 + int(rng.integers(-cw // 20, cw // 20 + 1))
    py = min(ch - ph - 4, bump_y + int(rng.integers(-ph // 3, ph // 2)))
    rim = max(2, int(plate_w * rng.uniform(0.01, 0.05)))  # plate frame: black plastic or chrome
    tone = (25, 25, 25) if rng.random() < 0.6 else tuple(int(v) for v in rng.uniform(150, 230, 1).repeat(3))
    cv2.rectangle(patch, (px - rim, py - rim), (px + plate_w + rim, py + ph + rim), tone, -1)
    return patch, alpha, (px, py)


def _overlaps(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def _grow(r, f):
    dx, dy = r[2] * f, r[3] * f
    return (r[0] - dx, r[1] - dy, r[2] + 2 * dx, r[3] + 2 * dy)


def _place_patch(img, patch, alpha, rng, taken, plate_quad_local, margin=4, max_angle=15.0, angle_sd=6.0,
                 max_perspective=0.15, foreshorten=1.0):
    """Warps `patch` into `img` at a free place, turned by a normal angle (`angle_sd` degrees, clipped at
    `max_angle`), tilted in depth by up to `max_perspective` and narrowed to `foreshorten` of its width (seen
    from the side); returns (plate quad, patch-to-scene homography, angle) or None."""
    H, W = img.shape[:2]
    angle = float(np.clip(rng.normal(0, angle_sd), -max_angle, max_angle))
    warped, Hm = aug.warp(patch, rng, max_angle=0, max_perspective=rng.uniform(0, max_perspective),
                          foreshorten=foreshorten)
    rot = cv2.getRotationMatrix2D((warped.shape[1] / 2, warped.shape[0] / 2), angle, 1.0)
    R = np.vstack([rot, [0, 0, 1]])
    corners = aug.transform_points(R, [[0, 0], [warped.shape[1], 0], [warped.shape[1], warped.shape[0]], [0, warped.shape[0]]])
    shift = -corners.min(0)
    T = np.array([[1, 0, shift[0]], [0, 1, shift[1]], [0, 0, 1]]) @ R @ Hm
    ow, oh = (np.ceil(corners.max(0) - corners.min(0)) + 1).astype(int)
    quad = aug.transform_points(T, plate_quad_local)
    for _ in range(30):
        ox = rng.uniform(-ow * 0.4, W - ow * 0.6)
        oy = rng.uniform(-oh * 0.3, H - oh * 0.7)
        q = quad + [ox, oy]
        if q[:, 0].min() < margin or q[:, 1].min() < margin or q[:, 0].max() > W - margin or q[:, 1].max() > H - margin:
            continue
        box = (ox, oy, ow, oh)
        if any(_overlaps(box, _grow(t, 0.1)) for t in taken):
            continue
        M = np.array([[1, 0, ox], [0, 1, oy], [0, 0, 1]]) @ T
        x0, y0 = max(0, int(ox)), max(0, int(oy))
        x1, y1 = min(W, int(ox + ow) + 1), min(H, int(oy + oh) + 1)
        if x1 > x0 and y1 > y0:
            Mr = np.array([[1, 0, -x0], [0, 1, -y0], [0, 0, 1]]) @ M
            layer = cv2.warpPerspective(patch, Mr, (x1 - x0, y1 - y0), flags=cv2.INTER_LINEAR)
            a = cv2.warpPerspective(alpha, Mr, (x1 - x0, y1 - y0), flags=cv2.INTER_LINEAR)
            a = a.astype(np.float32)[..., None] / 255.0
            roi = img[y0:y1, x0:x1]
            np.copyto(roi, (roi * (1 - a) + layer * a).astype(np.uint8))
        return q, M, angle
    return None


def plate_truth(plate, quad, to_scene, car, angle, plate_width, digits=6):
    """The truth entry of one plate: `plate` a PlateRender, `quad` its corners in the picture and `to_scene`
    the homography from its own pixels to the picture's (rounded to `digits` decimals)."""
    plate_description = plate.plate_description
    ph, pw = plate.image.shape[:2]
    x0, y0 = np.floor(quad.min(0)).astype(int)
    x1, y1 = np.ceil(quad.max(0)).astype(int)
    car_names = labels.table("car_colors")
    return {
        "quad": [[round(float(x), 1), round(float(y), 1)] for x, y in quad],
        "rect": [int(x0), int(y0), int(x1 - x0), int(y1 - y0)],
        "areas": plate_description.areas(),
        "region": plate_description.region, "region_index": plate_description.region_index,
        "class_number": plate_description.class_number,
        "kana": plate_description.kana, "kana_index": plate_description.kana_index,
        "serial": plate_description.serial_text, "serial_display": plate_description.serial_display,
        "color": plate_description.color, "color_index": plate_description.color_index,
        "car_color": car, "car_color_index": car_names.index(car) if car else -1,
        "font": plate.font.name, "angle": round(angle, 1), "plate_width": plate_width,
        "plate_size": [pw, ph],
        "plate_to_scene": [[round(float(v), digits) for v in row] for row in to_scene],
        "glyphs": [{"area": a, "text": t, "box": list(map(int, b))} for a, t, b in plate.glyphs()],
    }


def _plate_count(rng):
    return int(rng.choice([0, 1, 2, 3, 4, 5], p=[0.12, 0.36, 0.22, 0.14, 0.1, 0.06]))


def generate_scene(rng, split="test", size=None, n_plates=None, distractors=None, profile="default",
                   lettering_share=None, **real):
    """One scene: returns (BGR image, truth dict). `split` picks the plate fonts ("train"/"test").

    profile "default" is the evaluation's scene; "real" is a camera picture (see camera_scene.generate_real_scene,
    which takes the further keyword arguments `real`). lettering_share: how many plates are drawn in the plate
    makers' lettering instead of a font; None is none in the default profile (its scenes stay as they always
    were) and the fonts module's share for the split in the real one."""
    if profile == "real":
        from .camera_scene import generate_real_scene
        return generate_real_scene(rng, split, size, n_plates, distractors, lettering_share=lettering_share, **real)
    if profile != "default" or real:
        raise ValueError(f"unknown scene profile {profile!r} or options {sorted(real)}")
    faces = fontlib.available(split)
    W, H = size or SCENE_SIZES[rng.choice(len(SCENE_SIZES), p=[0.7, 0.15, 0.15])]
    scale = W / 1280.0
    img = _background(rng, W, H)
    n_distractors = int(rng.integers(4, 16)) if distractors is None else distractors
    first = n_distractors // 2
    for _ in range(first):
        _distractor(img, rng, faces, scale)
    car_names = labels.table("car_colors")
    taken, plates = [], []
    want = _plate_count(rng) if n_plates is None else n_plates
    for _ in range(int(rng.integers(0, 3))):  # cars that show no plate
        name = car_names[rng.integers(len(car_names))]
        patch, alpha, _slot = _car_patch(rng, int(rng.uniform(100, 300) * scale), CAR_BGR[name], rng.random() < 0.5)
        _place_patch(img, patch, alpha, rng, taken, np.float32([[0, 0]]), margin=-10 ** 6)
    for _ in range(want * 3):
        if len(plates) == want:
            break
        plate_description = random_plate_description(rng)
        face = fontlib.glyph_source(rng, split, faces, lettering_share or 0.0)
        top = 420 if rng.random() < 0.15 else 260
        pw = int(math.exp(rng.uniform(math.log(100), math.log(min(top * scale, W / 3)))))
        plate = render_plate(plate_description, face, rng, width=pw, split_faces=faces)
        pimg = aug.augment(plate.image, rng, strength=0.4)
        ph = pimg.shape[0]
        on_car = rng.random() < 0.85
        car = car_names[rng.integers(len(car_names))] if on_car else None
        if on_car:
            patch, alpha, (px, py) = _car_patch(rng, pw, CAR_BGR[car], rng.random() < 0.5)
        else:  # a plate on a wall or a dark mount
            pad = max(3, pw // 20)
            patch = np.full((ph + 2 * pad, pw + 2 * pad, 3), _rand_color(rng, 0, 120), np.uint8)
            alpha = np.full(patch.shape[:2], 255, np.uint8)
            px = py = pad
        patch[py:py + ph, px:px + pw] = pimg
        local = np.float32([[px, py], [px + pw, py], [px + pw, py + ph], [px, py + ph]])
        placed = _place_patch(img, patch, alpha, rng, [p["_rect"] for p in plates], local)
        if placed is None:
            continue
        quad, M, angle = placed
        to_scene = M @ np.array([[1, 0, px], [0, 1, py], [0, 0, 1]])
        plates.append(plate_truth(plate, quad, to_scene, car, angle, pw))
        plates[-1]["_rect"] = tuple(plates[-1]["rect"])
        taken.append(plates[-1]["_rect"])
    for _ in range(n_distractors - first):  # on top of the cars, but never over a plate
        trial = img.copy()
        _distractor(trial, rng, faces, scale)
        x, y, w, h = cv2.boundingRect(cv2.absdiff(trial, img).reshape(img.shape[0], -1))
        changed = (x // 3, y, (x + w + 2) // 3 - x // 3, h)  # columns of the flattened BGR rows -> pixels
        if w and not any(_overlaps(changed, _grow(t, 0.15)) for t in taken):
            img = trial
    if rng.random() < 0.15:
        img = aug.lighting(img, rng)
    if rng.random() < 0.5:
        img = aug.noise(img, rng, max_sigma=6.0)
    if rng.random() < 0.3:
        img = cv2.GaussianBlur(img, (0, 0), rng.uniform(0.3, 0.9))
    for p in plates:
        del p["_rect"]
    return img, {"width": W, "height": H, "split": split, "plates": plates}
