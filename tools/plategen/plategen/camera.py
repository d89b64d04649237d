"""A camera model applied to a whole picture at its final size, so that each plate is damaged at the size it is seen.

The chain follows the order in which a real camera degrades light: optics (defocus, motion, bloom), exposure
(gain, contrast, clipping), sensor noise, demosaic and chroma subsampling, sharpening, interlacing, then
compression (a still-camera JPEG or a low-bitrate video codec's blocks). Every step takes a BGR uint8 image and returns a new
one of the same shape; randomness comes only from the numpy Generator passed in, so a picture is a function of
its seed. `night` turns a daylight rendering into a grey infrared or a dark colour night picture first.
"""

import math

import cv2
import numpy as np


def _u8(f):
    """Rounds and saturates a float image to uint8 (OpenCV's conversion, much faster than numpy's clip)."""
    return cv2.add(f, (0.0, 0.0, 0.0, 0.0), dtype=cv2.CV_8U)


def _normal(rng, shape, sigma=1.0):
    """Normal noise of `shape` drawn by OpenCV, seeded from `rng` so that it stays a function of the seed;
    a tenth of the cost of numpy's generator on a 4K frame."""
    out = np.empty(shape, np.float32)
    cv2.setRNGSeed(int(rng.integers(1, 2 ** 31)))
    cv2.randn(out, 0.0, float(sigma))
    return out


def _supersampled_kernel(draw, size, ss=4):
    """A normalised float32 kernel drawn at `ss` times the resolution and averaged down, so that sub-pixel
    radii and lengths still change the blur smoothly."""
    big = np.zeros((size * ss, size * ss), np.float32)
    draw(big, ss)
    k = cv2.resize(big, (size, size), interpolation=cv2.INTER_AREA)
    return k / max(float(k.sum()), 1e-6)


def defocus(img, rng, radius=None):
    """Out-of-focus blur: a uniform disc of `radius` pixels (random 0.7 to 3 when None)."""
    r = rng.uniform(0.7, 3.0) if radius is None else radius
    n = 2 * math.ceil(r) + 1
    k = _supersampled_kernel(lambda big, ss: cv2.circle(big, (n * ss // 2, n * ss // 2), max(1, round(r * ss)), 1.0, -1,
                                                        cv2.LINE_AA), n)
    return cv2.filter2D(img, -1, k, borderType=cv2.BORDER_REFLECT)


def motion(img, rng, length=None, angle=None):
    """Blur along a straight path of `length` pixels at `angle` degrees (mostly near horizontal when None,
    as a passing car or a panning camera gives)."""
    length = rng.uniform(2.0, 10.0) if length is None else length
    if angle is None:
        angle = rng.normal(0, 15) if rng.random() < 0.7 else rng.uniform(0, 180)
    n = 2 * math.ceil(length / 2) + 1
    a = math.radians(angle)
    dx, dy = math.cos(a) * length / 2, math.sin(a) * length / 2

    def draw(big, ss):
        c = n * ss / 2
        p0 = (round((c - dx * ss) * 16), round((c - dy * ss) * 16))
        p1 = (round((c + dx * ss) * 16), round((c + dy * ss) * 16))
        cv2.line(big, p0, p1, 1.0, max(1, ss // 2), cv2.LINE_AA, shift=4)
    return cv2.filter2D(img, -1, _supersampled_kernel(draw, n), borderType=cv2.BORDER_REFLECT)


def bloom(img, rng, threshold=None, amount=None):
    """Light scattered around the brightest spots (headlights, sun glints) by the lens, computed at a
    fraction of the resolution because the glow is smooth."""
    h, w = img.shape[:2]
    t = rng.uniform(238, 250) if threshold is None else threshold
    amount = rng.uniform(0.4, 1.2) if amount is None else amount
    f = 8 if min(h, w) >= 256 else 2
    small = cv2.resize(img, (max(1, w // f), max(1, h // f)), interpolation=cv2.INTER_AREA).astype(np.float32)
    hot = np.maximum(small - t, 0) * (255.0 / max(1.0, 255.0 - t))
    sigma = max(1.0, min(h, w) / f * rng.uniform(0.01, 0.04))
    glow = cv2.GaussianBlur(hot, (0, 0), sigma) * amount
    glow += cv2.GaussianBlur(hot, (0, 0), sigma * 4) * amount * 0.6
    return cv2.add(img, cv2.resize(_u8(glow), (w, h), interpolation=cv2.INTER_LINEAR))


def colour_response(img, rng, saturation=None, balance=None):
    """A camera's colour rendering: saturation below that of a clean rendering (0.35 to 1) and a white balance
    that is a little off (per-channel gains), in one 3x3 colour matrix."""
    sat = rng.uniform(0.35, 1.0) if saturation is None else saturation
    gains = np.exp(rng.normal(0, 0.06, 3)) if balance is None else np.asarray(balance, np.float64)
    luma = np.array([0.114, 0.587, 0.299])  # B, G, R weights
    m = np.diag(gains) @ (sat * np.eye(3) + (1 - sat) * np.tile(luma, (3, 1)))
    return cv2.transform(img, m.astype(np.float32))


def exposure(img, rng, gain=None, contrast=None, black=None):
    """Camera gain, a contrast curve and a black level, clipped as an 8-bit sensor output clips: gain above
    one burns light areas to white, below one (with a raised black level) crushes dark ones."""
    gain = math.exp(rng.normal(0, 0.45)) if gain is None else gain
    if contrast is None:
        contrast = rng.uniform(0.35, 0.7) if rng.random() < 0.3 else rng.uniform(0.8, 1.3)
    black = rng.uniform(-20, 30) if black is None else black
    # One lookup table: gain, then contrast about mid grey, then the black level.
    x = np.arange(256, dtype=np.float32) * gain
    y = (x - 128.0) * contrast + 128.0 + black * (1.0 - contrast * 0.5)
    return cv2.LUT(img, np.clip(np.round(y), 0, 255).astype(np.uint8))


def sensor_noise(img, rng, level=None):
    """Photon and read noise: `level` (0 to 1) is how far the sensor gain is turned up, so dark and night
    pictures get much more. Luminance grain is per pixel; colour noise is blotchier, as demosaicing leaves it."""
    level = rng.uniform(0.05, 0.5) if level is None else level
    h, w = img.shape[:2]
    read = 1.0 + 14.0 * level
    shot = 0.5 + 5.0 * level
    # Shot noise grows with the square root of the light; near white the sensor saturates and it shrinks again.
    g = np.arange(256, dtype=np.float32) / 255.0
    sigma_of_grey = (read + 4.0 * shot * np.sqrt(g) * (1.0 - 0.6 * g)).astype(np.float32)
    sigma = cv2.LUT(cv2.cvtColor(img, cv2.COLOR_BGR2GRAY), sigma_of_grey)
    # Integer noise added per plane with OpenCV's saturating sums: no full-size float copy of a 4K frame.
    y, cr, cb = cv2.split(cv2.cvtColor(img, cv2.COLOR_BGR2YCrCb))
    y = cv2.add(y, np.rint(_normal(rng, (h, w)) * sigma).astype(np.int16), dtype=cv2.CV_8U)
    planes = [y]
    for c in (cr, cb):
        blotch = np.rint(_normal(rng, (max(1, h // 2), max(1, w // 2)), read * 0.4)).astype(np.int16)
        planes.append(cv2.add(c, cv2.resize(blotch, (w, h), interpolation=cv2.INTER_LINEAR), dtype=cv2.CV_8U))
    return cv2.cvtColor(cv2.merge(planes), cv2.COLOR_YCrCb2BGR)


def chroma_subsample(img, rng, mode=None):
    """Colour kept at lower resolution than brightness, as camera pipelines and codecs store it:
    4:2:0 halves both directions, 4:1:1 quarters the horizontal one. Colour bleeds over sharp edges."""
    mode = mode or ("420" if rng.random() < 0.7 else "411")
    h, w = img.shape[:2]
    y, cr, cb = cv2.split(cv2.cvtColor(img, cv2.COLOR_BGR2YCrCb))
    size = (max(1, w // 2), max(1, h // 2)) if mode == "420" else (max(1, w // 4), h)
    up = cv2.INTER_LINEAR if rng.random() < 0.6 else cv2.INTER_NEAREST
    cr, cb = (cv2.resize(cv2.resize(c, size, interpolation=cv2.INTER_AREA), (w, h), interpolation=up) for c in (cr, cb))
    return cv2.cvtColor(cv2.merge([y, cr, cb]), cv2.COLOR_YCrCb2BGR)


def sharpen(img, rng, amount=None, sigma=None):
    """The unsharp mask of a camera's image processor: edges (and noise) steepened, with light and dark halos
    along the lettering."""
    amount = rng.uniform(0.3, 1.2) if amount is None else amount
    sigma = rng.uniform(0.8, 2.0) if sigma is None else sigma
    return cv2.addWeighted(img, 1.0 + amount, cv2.GaussianBlur(img, (0, 0), sigma), -amount, 0)


def interlace(img, rng, mode=None, shift=None):
    """An interlaced video frame: the two fields taken at different moments ("comb", odd lines shifted by
    `shift` pixels) or one field shown with its lines doubled ("double", half the vertical resolution)."""
    mode = mode or ("comb" if rng.random() < 0.5 else "double")
    out = img.copy()
    if mode == "comb":
        s = int(rng.choice([-1, 1]) * rng.integers(1, 5)) if shift is None else int(shift)
        out[1::2] = np.roll(img[1::2], s, axis=1)
    else:
        even = img[0::2]
        out[1::2] = even[:out[1::2].shape[0]]
        if rng.random() < 0.5:  # a line-averaging deinterlacer instead of plain doubling
            nxt = np.vstack([even[1:], even[-1:]])[:out[1::2].shape[0]]
            out[1::2] = ((even[:out[1::2].shape[0]].astype(np.uint16) + nxt) // 2).astype(np.uint8)
    return out


def jpeg(img, rng, quality=None):
    """A still camera's or a viewer's JPEG at `quality` (random 30 to 95 when None)."""
    q = int(rng.integers(30, 96)) if quality is None else int(quality)
    ok, buf = cv2.imencode(".jpg", img, [cv2.IMWRITE_JPEG_QUALITY, q])
    return cv2.imdecode(buf, cv2.IMREAD_COLOR) if ok else img


def video_blocks(img, rng, strength=None):
    """What a video codec at low bitrate leaves: flat macroblocks smeared to their mean, blocks whose
    brightness jumps against their neighbours (DC shifts), then coarse 8x8 quantisation on subsampled colour."""
    s = rng.uniform(0.3, 1.0) if strength is None else strength
    h, w = img.shape[:2]
    b = int(rng.choice([8, 16, 16]))
    bw, bh = max(1, -(-w // b)), max(1, -(-h // b))
    pad = cv2.copyMakeBorder(img, 0, bh * b - h, 0, bw * b - w, cv2.BORDER_REPLICATE)
    grey = cv2.cvtColor(pad, cv2.COLOR_BGR2GRAY).astype(np.float32)
    g_mean = cv2.resize(grey, (bw, bh), interpolation=cv2.INTER_AREA)
    g_sq = cv2.resize(grey * grey, (bw, bh), interpolation=cv2.INTER_AREA)
    std = cv2.sqrt(np.maximum(g_sq - g_mean * g_mean, 0))
    # Blocks with little detail lose it first; busy blocks keep theirs.
    flat = (np.clip(1.0 - std / np.float32(3.0 + 12.0 * s), 0, 1) * s).astype(np.float32)
    dc = np.rint(rng.normal(0, 2.0 + 5.0 * s, (bh, bw))).astype(np.int16)
    size = (bw * b, bh * b)
    block = lambda a: cv2.resize(a, size, interpolation=cv2.INTER_NEAREST)
    mean = block(cv2.resize(pad, (bw, bh), interpolation=cv2.INTER_AREA))
    a = block(flat)
    out = cv2.blendLinear(mean, pad, a, 1.0 - a)
    d = block(dc)
    out = cv2.add(out, cv2.merge([d, d, d]), dtype=cv2.CV_8U)[:h, :w]
    out = chroma_subsample(out, rng, "420")
    return jpeg(out, rng, int(rng.integers(22, 51)))


def night(img, rng, retro=None, ir=None, lights=()):
    """Turns a daylight rendering into a night picture. `retro` (uint8, 255 where a plate's retroreflective
    part is) lights up under the camera's own illuminator; `lights` are lamps, (x, y, radius, BGR colour).

    Infrared: grey, strong contrast, the plate's light part near white, its ink dark, the surroundings dark
    with the illuminator's fall-off from the centre. Colour: dark, warm street light, the plate under its lamp."""
    ir = rng.random() < 0.6 if ir is None else ir
    h, w = img.shape[:2]
    # The light's fall-off from where it points is smooth: drawn small, enlarged as an 8-bit gain.
    sw, sh = max(2, w // 16), max(2, h // 16)
    xx = (np.arange(sw, dtype=np.float32) + 0.5) / sw * 2 - 1
    yy = (np.arange(sh, dtype=np.float32) + 0.5) / sh * 2 - 1
    cx, cy = rng.uniform(-0.3, 0.3, 2)
    falloff = 1.0 / (1.0 + rng.uniform(0.6, 2.0) * ((xx[None, :] - cx) ** 2 + (yy[:, None] - cy) ** 2))
    dim = rng.uniform(0.12, 0.4)
    x = np.arange(256, dtype=np.float32)
    if ir:
        grey = cv2.cvtColor(img, cv2.COLOR_BGR2GRAY)
        # Paint and plastics reflect infrared differently from visible light: flatten towards mid grey.
        flat = cv2.LUT(grey, _u8(x * rng.uniform(0.5, 0.9) + rng.uniform(10, 60)))
        # The camera's own illuminator lights what is near more than street light does.
        level = min(1.0, dim * rng.uniform(1.3, 2.4))
        gain = cv2.resize(_u8(falloff * (level * 255.0)), (w, h), interpolation=cv2.INTER_LINEAR)
        curve = _u8(np.power(x / 255.0, rng.uniform(1.0, 1.6)) * 255.0)
        out = cv2.LUT(cv2.multiply(flat, gain, scale=1.0 / 255.0), curve)
        plate_level = rng.uniform(200, 255)
        tint = np.float32([1.0, 1.0, 1.0]) if rng.random() < 0.7 else np.float32(rng.uniform(0.92, 1.05, 3))
        if retro is not None and retro.any():
            bx, by, bw, bh = cv2.boundingRect(retro)
            roi = np.s_[by:by + bh, bx:bx + bw]
            r = retro[roi].astype(np.float32) * (1.0 / 255.0)
            # The ground keeps its dirt and shading, lifted to near white.
            lit = plate_level * np.clip(0.55 + 0.6 * flat[roi].astype(np.float32) / 255.0, 0, 1.15)
            out[roi] = _u8(out[roi] * (1.0 - r) + lit * r)
        out = cv2.merge([out, out, out])
        if (tint != 1.0).any():
            out = cv2.transform(out, np.diag(tint))
    else:
        gain = cv2.resize(_u8(falloff * (dim * 255.0)), (w, h), interpolation=cv2.INTER_LINEAR)
        cast = np.float32([rng.uniform(0.55, 0.85), rng.uniform(0.8, 0.95), 1.0])  # sodium or warm LED light
        out = cv2.transform(cv2.multiply(img, cv2.merge([gain, gain, gain]), scale=1.0 / 255.0), np.diag(cast))
        lamp = rng.uniform(0.5, 1.0)
        if retro is not None and retro.any():
            bx, by, bw, bh = cv2.boundingRect(retro)
            roi = np.s_[by:by + bh, bx:bx + bw]
            r = retro[roi].astype(np.float32)[..., None] * (1.0 / 255.0)
            out[roi] = _u8(out[roi] * (1.0 - r) + img[roi].astype(np.float32) * (lamp * r))
    for x0, y0, rad, colour in lights:
        # Infrared sees every lamp as white; the sensor clips the core of a coloured one too.
        cv2.circle(out, (int(x0), int(y0)), max(1, int(rad)), (255, 255, 255) if ir else colour, -1, cv2.LINE_AA)
        if not ir:
            cv2.circle(out, (int(x0), int(y0)), max(1, int(rad * 0.5)), (235, 235, 255), -1, cv2.LINE_AA)
    return out


def camera(img, rng, strength=1.0, night_mode=False, video=None, effects=None, hard_sharpening=False):
    """The whole camera: a random realistic subset of the steps above, in the physical order.

    strength: 0 (a good camera in good light) to about 1.5 (a bad one); scales how often and how hard each
    step acts. night_mode: the picture is a night one (from `night`), so gain and noise are high.
    video: True for a video camera (interlacing, codec blocks), False for a still camera (JPEG), None random.
    effects: a list that receives the names of the steps applied, for the truth.
    hard_sharpening: a video camera's processor sharpens most pictures hard, leaving wide light and dark halos
    round every stroke, as many cheap video cameras do; otherwise a video picture is sharpened as a still one.
    """
    s = float(strength)
    log = effects if effects is not None else []
    video = rng.random() < 0.4 if video is None else video

    def step(p, name, fn, *args, **kw):
        nonlocal img
        if rng.random() < min(1.0, p):
            img = fn(img, rng, *args, **kw)
            log.append(name)

    # Optics: every lens is a little soft; some pictures are out of focus or moving.
    if rng.random() < 0.5 * s:
        img = defocus(img, rng, rng.uniform(0.6, 0.8 + 2.0 * s))
        log.append("defocus")
    else:
        img = cv2.GaussianBlur(img, (0, 0), rng.uniform(0.3, 0.8))
    step(0.3 * s, "motion", motion, rng.uniform(1.5, 2.0 + 8.0 * s))
    step(0.9 if night_mode else 0.15 * s, "bloom", bloom)
    if not night_mode:
        step(0.85, "colour", colour_response)
    # Exposure: auto exposure misses by up to a stop or two, some cameras flatten contrast.
    if night_mode:
        step(1.0, "exposure", exposure, math.exp(rng.uniform(0, 0.5)), rng.uniform(0.9, 1.5), rng.uniform(-25, 0))
    else:
        # Gain stays within about a stop and a half: beyond it even the lettering is gone, and no label holds.
        step(0.7 * s, "exposure", exposure, math.exp(float(np.clip(rng.normal(0, 0.2 + 0.25 * s), -1.1, 0.5))))
    # Sensor noise grows with the gain the camera needs: much more at night and in dark pictures.
    dark = 1.0 - float(cv2.mean(cv2.cvtColor(img, cv2.COLOR_BGR2GRAY))[0]) / 255.0
    level = min(1.0, (0.45 if night_mode else 0.0) + rng.uniform(0.0, 0.35) * s + 0.4 * max(0.0, dark - 0.45))
    step(0.95 if night_mode else 0.75 * s, "noise", sensor_noise, level)
    step(0.6 * s, "chroma", chroma_subsample)
    if video and hard_sharpening:
        step(0.75, "sharpen", sharpen, rng.uniform(0.8, 2.0))
    else:
        step(0.4, "sharpen", sharpen)
    if video:
        step(0.35 * s, "interlace", interlace)
        step(0.7 * s, "video_blocks", video_blocks, rng.uniform(0.2, min(1.0, 0.5 + 0.5 * s)))
    if not log or log[-1] != "video_blocks":
        img = jpeg(img, rng, int(rng.integers(max(30, round(95 - 55 * s)), 96)))
        log.append("jpeg")
    return img
