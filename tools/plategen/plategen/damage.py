"""Photometric and geometric damage for plate and scene images, so that readers do not learn clean renders.

Every helper takes a BGR uint8 image and a numpy Generator and returns a new image; `warp` also returns
the 3x3 homography it applied so that ground-truth points can follow (see `transform_points`).
"""

import math

import cv2
import numpy as np


def blur(img, rng, max_sigma=1.6):
    if rng.random() < 0.3:
        return motion_blur(img, rng, max_len=max(3, round(max_sigma * 4)))
    s = rng.uniform(0.3, max_sigma)
    return cv2.GaussianBlur(img, (0, 0), s)


def motion_blur(img, rng, max_len=7):
    n = int(rng.integers(3, max_len + 1))
    k = np.zeros((n, n), np.float32)
    k[n // 2, :] = 1.0
    rot = cv2.getRotationMatrix2D((n / 2 - 0.5, n / 2 - 0.5), rng.uniform(0, 180), 1.0)
    k = cv2.warpAffine(k, rot, (n, n))
    return cv2.filter2D(img, -1, k / max(k.sum(), 1e-6))


def noise(img, rng, max_sigma=12.0):
    sigma = rng.uniform(2.0, max_sigma)
    n = rng.normal(0, sigma, img.shape[:2] + (1,)) * rng.uniform(0.6, 1.0) + rng.normal(0, sigma * 0.4, img.shape)
    return np.clip(img.astype(np.float32) + n, 0, 255).astype(np.uint8)


def jpeg(img, rng, qmin=25, qmax=90):
    ok, buf = cv2.imencode(".jpg", img, [cv2.IMWRITE_JPEG_QUALITY, int(rng.integers(qmin, qmax + 1))])
    return cv2.imdecode(buf, cv2.IMREAD_COLOR) if ok else img


def downscale(img, rng, min_factor=0.4):
    """Loses detail as a distant camera would, keeping the image size."""
    h, w = img.shape[:2]
    f = rng.uniform(min_factor, 0.9)
    small = cv2.resize(img, (max(2, round(w * f)), max(2, round(h * f))), interpolation=cv2.INTER_AREA)
    return cv2.resize(small, (w, h), interpolation=cv2.INTER_LINEAR)


def lighting(img, rng):
    """Brightness, contrast, gamma, a colour cast and a smooth illumination gradient."""
    h, w = img.shape[:2]
    f = img.astype(np.float32) / 255.0
    f = np.power(np.clip(f, 0, 1), rng.uniform(0.6, 1.6))
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    a = rng.uniform(0, 2 * math.pi)
    grad = 1.0 + rng.uniform(0, 0.6) * ((np.cos(a) * xx / w + np.sin(a) * yy / h) - 0.5)
    gain = rng.uniform(0.45, 1.3) * grad[..., None] * rng.uniform(0.93, 1.07, 3)[None, None, :]
    f = (f - 0.5) * rng.uniform(0.55, 1.2) + 0.5
    return np.clip(f * gain * 255.0 + rng.uniform(-25, 25), 0, 255).astype(np.uint8)


def light_gradient(img, rng, depth=None):
    """Uneven light across one object: a smooth gain falling by up to `depth` (random 0.1 to 0.45) from one side
    to the other, and a slight colour cast. Unlike `lighting` it leaves the overall exposure to the camera."""
    h, w = img.shape[:2]
    d = rng.uniform(0.1, 0.45) if depth is None else depth
    a = rng.uniform(0, 2 * math.pi)
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    t = (np.cos(a) * (xx / w - 0.5) + np.sin(a) * (yy / h - 0.5)) / 0.71 * 0.5 + 0.5  # 0 to 1 across the image
    gain = (1.0 - d * t)[..., None] * rng.uniform(0.95, 1.05, 3).astype(np.float32)[None, None, :]
    return np.clip(img.astype(np.float32) * gain * rng.uniform(1.0, 1.1), 0, 255).astype(np.uint8)


def shadow(img, rng):
    """A hard or soft-edged shadow polygon across part of the image."""
    h, w = img.shape[:2]
    mask = np.zeros((h, w), np.float32)
    pts = np.stack([rng.uniform(-0.2, 1.2, 4) * w, rng.uniform(-0.2, 1.2, 4) * h], 1).astype(np.int32)
    cv2.fillConvexPoly(mask, cv2.convexHull(pts), 1.0)
    soft = rng.uniform(0.5, max(1.0, 0.05 * min(h, w)))
    mask = cv2.GaussianBlur(mask, (0, 0), soft)
    dark = 1.0 - mask * rng.uniform(0.25, 0.65)
    return np.clip(img.astype(np.float32) * dark[..., None], 0, 255).astype(np.uint8)


def dirt(img, rng, amount=1.0):
    """Mud spots, speckle and streaks in brownish grey."""
    h, w = img.shape[:2]
    out = img.astype(np.float32)
    layer = np.zeros((h, w), np.float32)
    for _ in range(int(rng.integers(2, 10) * amount)):
        c = (int(rng.integers(0, w)), int(rng.integers(0, h)))
        axes = (max(1, int(rng.uniform(0.01, 0.08) * w)), max(1, int(rng.uniform(0.01, 0.08) * h)))
        cv2.ellipse(layer, c, axes, rng.uniform(0, 180), 0, 360, rng.uniform(0.2, 0.7), -1, cv2.LINE_AA)
    speck = (rng.random((h, w)) < rng.uniform(0.0, 0.02) * amount).astype(np.float32) * rng.uniform(0.3, 0.8)
    layer = np.maximum(cv2.GaussianBlur(layer, (0, 0), max(0.8, 0.01 * w)), speck)
    if rng.random() < 0.4:  # rain streaks running down
        for _ in range(int(rng.integers(3, 15))):
            x = int(rng.integers(0, w))
            cv2.line(layer, (x, int(rng.integers(0, h // 2 + 1))), (x + int(rng.integers(-3, 4)), h),
                     rng.uniform(0.1, 0.35), max(1, w // 150))
    colour = np.array([rng.uniform(40, 90), rng.uniform(60, 110), rng.uniform(80, 130)], np.float32)
    out = out * (1 - layer[..., None]) + colour[None, None, :] * layer[..., None]
    return np.clip(out, 0, 255).astype(np.uint8)


def glare(img, rng):
    """A specular highlight, as sun or a headlight on the plate's varnish gives."""
    h, w = img.shape[:2]
    layer = np.zeros((h, w), np.float32)
    c = (int(rng.integers(0, w)), int(rng.integers(0, h)))
    axes = (max(1, int(rng.uniform(0.1, 0.5) * w)), max(1, int(rng.uniform(0.05, 0.3) * h)))
    cv2.ellipse(layer, c, axes, rng.uniform(0, 180), 0, 360, 1.0, -1)
    layer = cv2.GaussianBlur(layer, (0, 0), max(1.0, 0.3 * min(axes))) * rng.uniform(0.3, 0.8)
    out = img.astype(np.float32)
    out = out + (255.0 - out) * layer[..., None]
    return np.clip(out, 0, 255).astype(np.uint8)


def warp(img, rng, max_angle=15.0, max_perspective=0.15, border=(0, 0, 0), out_size=None, foreshorten=1.0):
    """Rotates in plane by up to `max_angle` degrees and tilts in depth (perspective foreshortening of up to
    `max_perspective` of a side). `foreshorten` narrows the image to that share of its width, as a camera beside
    it sees it. Returns (image, H) with H mapping source to output pixels; the output is `out_size` (w, h) or
    large enough to hold the whole warped image."""
    h, w = img.shape[:2]
    src = np.float32([[0, 0], [w, 0], [w, h], [0, h]])
    dst = src.copy()
    p = rng.uniform(-max_perspective, max_perspective)  # one side nearer the camera
    q = rng.uniform(-max_perspective, max_perspective) * 0.6  # top or bottom nearer
    dst[0, 1] += h * max(0, p) / 2
    dst[3, 1] -= h * max(0, p) / 2
    dst[1, 1] += h * max(0, -p) / 2
    dst[2, 1] -= h * max(0, -p) / 2
    dst[0, 0] += w * max(0, q) / 2
    dst[1, 0] -= w * max(0, q) / 2
    dst[3, 0] += w * max(0, -q) / 2
    dst[2, 0] -= w * max(0, -q) / 2
    if foreshorten != 1.0:  # the product would round the float32 corners: pictures drawn before keep every bit
        dst[:, 0] = w / 2 + (dst[:, 0] - w / 2) * foreshorten
    a = math.radians(rng.uniform(-max_angle, max_angle))
    rot = np.float32([[math.cos(a), -math.sin(a)], [math.sin(a), math.cos(a)]])
    dst = (dst - [w / 2, h / 2]) @ rot.T
    if out_size is None:
        dst -= dst.min(0)
        out_size = (int(math.ceil(dst[:, 0].max())) + 1, int(math.ceil(dst[:, 1].max())) + 1)
    else:
        dst += [out_size[0] / 2, out_size[1] / 2]
    H = cv2.getPerspectiveTransform(src, dst.astype(np.float32))
    out = cv2.warpPerspective(img, H, out_size, flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_CONSTANT,
                              borderValue=border)
    return out, H


def transform_points(H, pts):
    """Applies homography H to an (N, 2) array of points."""
    pts = np.asarray(pts, np.float64).reshape(-1, 1, 2)
    return cv2.perspectiveTransform(pts, np.asarray(H, np.float64)).reshape(-1, 2)


def transform_box(H, box):
    """Axis-aligned (x, y, w, h) bounding box of box (x, y, w, h) after homography H."""
    x, y, w, h = box
    q = transform_points(H, [[x, y], [x + w, y], [x + w, y + h], [x, y + h]])
    x0, y0 = np.floor(q.min(0))
    x1, y1 = np.ceil(q.max(0))
    return (int(x0), int(y0), int(x1 - x0), int(y1 - y0))


PHOTOMETRIC = (
    (0.7, lighting), (0.3, shadow), (0.15, glare), (0.35, dirt), (0.3, downscale), (0.6, blur), (0.6, noise), (0.6, jpeg),
)


def augment(img, rng, strength=1.0):
    """A random chain of the photometric helpers above; `strength` scales how many of them fire."""
    for p, fn in PHOTOMETRIC:
        if rng.random() < p * strength:
            img = fn(img, rng)
    return img
