"""Training data for the engine's two networks, rendered by plategen from TRAIN fonts only.

Each scene gives one detector sample (the picture as the detector sees it, with plate corners) and several
reader samples: every plate warped from deliberately misplaced corners (as the detector may give them),
with its labels, glyph boxes and true corners in that frame, plus plate-free quads as negatives.
"""

import math
import os
import sys

import cv2
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "plategen"))

from plategen import damage, fonts, generate_scene, labels  # noqa: E402
from plategen.workers import worker_pool  # noqa: E402

from layout import (CLASS_BLANK, CLASS_SLOTS, DET_OFFSET_SCALE, DET_STRIDE, GLYPH_BOXES, PLATE_COLORS,  # noqa: E402
                    READER_H, READER_W, SERIAL_DOT, SERIAL_SLOTS, detector_geometry)

DET_W, DET_H = 512, 288
POSITIVE_JITTERS = 4
NEGATIVES = 3


def aligned_size(q):
    w = 0.5 * (np.linalg.norm(q[1] - q[0]) + np.linalg.norm(q[2] - q[3]))
    h = 0.5 * (np.linalg.norm(q[3] - q[0]) + np.linalg.norm(q[2] - q[1]))
    return int(round(min(max(w, 8), 1600))), int(round(min(max(h, 4), 800)))


def warp_to_reader(img, quad):
    """As the engine does: warp at the plate's own resolution, then resize to the reader input."""
    w, h = aligned_size(quad)
    dst = np.float32([[0, 0], [w, 0], [w, h], [0, h]])
    H = cv2.getPerspectiveTransform(quad.astype(np.float32), dst)
    aligned = cv2.warpPerspective(img, H, (w, h), flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_REPLICATE)
    shrink = w > READER_W or h > READER_H
    crop = cv2.resize(aligned, (READER_W, READER_H), interpolation=cv2.INTER_AREA if shrink else cv2.INTER_LINEAR)
    return crop, H, (w, h)


def jitter_quad(rng, quad, large):
    w = np.linalg.norm(quad[1] - quad[0])
    h = np.linalg.norm(quad[3] - quad[0])
    c = quad.mean(0)
    s = rng.uniform(0.88, 1.15) if large else rng.uniform(0.97, 1.03)
    q = c + (quad - c) * s
    sx, sy = (0.035, 0.06) if large else (0.01, 0.02)
    q = q + rng.normal(0, 1, (4, 2)) * [sx * w, sy * h]
    q = q + rng.normal(0, 1, 2) * ([0.03 * w, 0.05 * h] if large else [0.005 * w, 0.01 * h])
    return q.astype(np.float32)


def box_in_frame(H_plate_to_frame, box, size):
    x, y, w, h = box
    pts = damage.transform_points(H_plate_to_frame, [[x, y], [x + w, y], [x + w, y + h], [x, y + h]])
    x0, y0 = pts.min(0)
    x1, y1 = pts.max(0)
    return [x0 / size[0], y0 / size[1], (x1 - x0) / size[0], (y1 - y0) / size[1]]


def plate_targets(p):
    """Class indexes per slot and which boxes exist, from a scene plate's truth."""
    cls = [labels.NUMBER_CHARS.index(c) for c in p["class_number"]] + [CLASS_BLANK] * (CLASS_SLOTS - len(p["class_number"]))
    digits = str(int(p["serial"]))
    dots = SERIAL_SLOTS - len(digits)
    ser = [SERIAL_DOT] * dots + [int(d) for d in digits]
    boxes = [None] * GLYPH_BOXES
    ci = si = 0
    for g in p["glyphs"]:
        if g["area"] == "region":
            boxes[0] = g["box"]
        elif g["area"] == "kana":
            boxes[1] = g["box"]
        elif g["area"] == "class_number":
            boxes[2 + ci] = g["box"]
            ci += 1
        elif g["area"] == "serial":
            boxes[2 + CLASS_SLOTS + dots + si] = g["box"]
            si += 1
    return cls, ser, boxes


def quad_iou(a, b):
    ax0, ay0 = a.min(0); ax1, ay1 = a.max(0)
    bx0, by0 = b.min(0); bx1, by1 = b.max(0)
    iw = max(0.0, min(ax1, bx1) - max(ax0, bx0))
    ih = max(0.0, min(ay1, by1) - max(ay0, by0))
    inter = iw * ih
    u = (ax1 - ax0) * (ay1 - ay0) + (bx1 - bx0) * (by1 - by0) - inter
    return inter / u if u > 0 else 0.0


def reader_negative(rng, img, quads):
    H, W = img.shape[:2]
    for _ in range(20):
        w = math.exp(rng.uniform(math.log(60), math.log(400)))
        h = w / rng.uniform(1.5, 2.6)
        x, y = rng.uniform(0, max(1, W - w)), rng.uniform(0, max(1, H - h))
        q = np.float32([[x, y], [x + w, y], [x + w, y + h], [x, y + h]])
        q = q + rng.normal(0, 1, (4, 2)).astype(np.float32) * [0.03 * w, 0.05 * h]
        if all(quad_iou(q, t) < 0.15 for t in quads):
            return q
    return None


_DETECTOR = {}


def detector_quads(path, img, threshold=-1.0):
    """Plate outlines as the engine's detector gives them (the same decoding as plate_detector.cpp)."""
    if path not in _DETECTOR:
        cv2.setNumThreads(1)  # one per worker process; the pool gives the parallelism
        _DETECTOR[path] = cv2.dnn.readNetFromONNX(path)
    net = _DETECTOR[path]
    scale, (sw, sh), (pw, ph) = detector_geometry(img.shape[1], img.shape[0])
    inp = np.zeros((ph, pw, 3), np.uint8)
    inp[:sh, :sw] = cv2.resize(img, (sw, sh), interpolation=cv2.INTER_AREA)
    net.setInput(cv2.dnn.blobFromImage(inp, 1 / 255.0))
    out = net.forward()[0]
    heat = out[0]
    quads = []
    for y, x in zip(*np.nonzero(heat > threshold)):
        if heat[y, x] >= heat[max(0, y - 1):y + 2, max(0, x - 1):x + 2].max():
            centre = np.float32([(x + 0.5) * DET_STRIDE, (y + 0.5) * DET_STRIDE])
            quads.append(((centre + out[1:, y, x].reshape(4, 2) * DET_OFFSET_SCALE) / scale).astype(np.float32))
    return quads


# A reader sample whose serial digits no longer stand out from the noise (a plate lost in the dark, blur or
# sensor noise of a camera scene) teaches guessing, not reading: it is left out. Over the serial boxes of the
# smoothed grey crop, the 5th to 95th percentile range must reach MIN_INK_RANGE grey levels and
# MIN_INK_TO_NOISE times the crop's pixel noise.
MIN_INK_RANGE = 10.0
MIN_INK_TO_NOISE = 4.0


def legible(crop, boxes):
    grey = cv2.cvtColor(crop, cv2.COLOR_BGR2GRAY).astype(np.float32)
    smooth = cv2.GaussianBlur(grey, (0, 0), 1.0)
    noise = float(np.std(grey - smooth)) + 1.0
    H, W = grey.shape
    values = []
    for x, y, w, h in boxes[2 + CLASS_SLOTS:]:
        if not np.all(np.isfinite((x, y, w, h))):
            continue
        x0, y0 = int(max(0, x * W)), int(max(0, y * H))
        x1, y1 = int(min(W, (x + w) * W + 1)), int(min(H, (y + h) * H + 1))
        if x1 > x0 and y1 > y0:
            values.append(smooth[y0:y1, x0:x1].ravel())
    if not values:
        return True
    v = np.concatenate(values)
    ink_range = float(np.percentile(v, 95) - np.percentile(v, 5))
    return ink_range >= MIN_INK_RANGE and ink_range >= MIN_INK_TO_NOISE * noise


def positive_sample(rng, img, p, q_true, q_frame, targets):
    """The plate warped from outline `q_frame` with its labels, boxes and true corners; None when illegible."""
    cls, ser, boxes = targets
    crop, H, size = warp_to_reader(img, q_frame)
    if rng.random() < 0.3:
        crop = damage.augment(crop, rng, strength=0.5)
    P2F = H @ np.float64(p["plate_to_scene"])
    bx = np.full((GLYPH_BOXES, 4), np.nan, np.float32)
    for k, b in enumerate(boxes):
        if b is not None:
            bx[k] = box_in_frame(P2F, b, size)
    if not legible(crop, bx):
        return None
    pw, ph = p["plate_size"]
    plate_corners = damage.transform_points(P2F, [[0, 0], [pw, 0], [pw, ph], [0, ph]])
    corners = (plate_corners / np.float32(size)).astype(np.float32).reshape(-1)
    return dict(img=crop, plate=1, region=p["region_index"], kana=p["kana_index"], cls=cls, ser=ser,
                boxes=bx, color=PLATE_COLORS.index(p["color"]), corners=corners)


def negative_sample(img, q):
    crop, _, _ = warp_to_reader(img, q)
    return dict(img=crop, plate=0, region=-1, kana=-1, cls=[-1] * CLASS_SLOTS, ser=[-1] * SERIAL_SLOTS,
                boxes=np.full((GLYPH_BOXES, 4), np.nan, np.float32), color=-1,
                corners=np.full(8, np.nan, np.float32))


def scene_samples(seed, split="train", detector=None, real_share=0.0, hard_sharpening=False, side_view_share=0.0):
    rng = np.random.default_rng(seed)
    # A share of the scenes as real cameras take them (small plates, large frames, tight crops, night, video),
    # the rest as the evaluation's street scenes.
    # Both kinds draw a share of their plates in the plate makers' lettering (none in held-out scenes).
    profile = "real" if real_share > 0 and rng.random() < real_share else "default"
    lettering = fonts.LETTERING_SHARE[split] if real_share > 0 else 0.0
    real = dict(hard_sharpening=hard_sharpening, side_view_share=side_view_share) if profile == "real" else {}
    img, truth = generate_scene(rng, split=split, profile=profile, lettering_share=lettering, **real)
    plates = truth["plates"]
    quads = [np.float32(p["quad"]) for p in plates]

    # Detector view: sometimes zoomed in, so near plates and plate-filling pictures are seen too, and so are
    # the small plates of large frames as the engine's finer pass sees them.
    src = img
    offset, zoom = np.zeros(2, np.float32), 1.0
    if rng.random() < 0.3:
        H, W = img.shape[:2]
        zoom = rng.uniform(1.2, 3.0 if W <= 1920 else 6.0)
        cw, ch = int(W / zoom), int(H / zoom)
        x0, y0 = int(rng.integers(0, W - cw + 1)), int(rng.integers(0, H - ch + 1))
        src = img[y0:y0 + ch, x0:x0 + cw]
        offset = np.float32([x0, y0])
    scale, (sw, sh), _ = detector_geometry(src.shape[1], src.shape[0])
    det = np.zeros((DET_H, DET_W, 3), np.uint8)
    small = cv2.resize(src, (sw, sh), interpolation=cv2.INTER_AREA)
    # A view larger than the detector sample is cut at a random place, mostly around a plate.
    cx = cy = 0
    if sw > DET_W or sh > DET_H:
        if quads and rng.random() < 0.8:
            c = (quads[rng.integers(len(quads))].mean(0) - offset) * scale
            cx, cy = c[0] - rng.uniform(0.2, 0.8) * DET_W, c[1] - rng.uniform(0.2, 0.8) * DET_H
        else:
            cx, cy = rng.uniform(0, max(0, sw - DET_W)), rng.uniform(0, max(0, sh - DET_H))
        cx = int(np.clip(cx, 0, max(0, sw - DET_W))) // DET_STRIDE * DET_STRIDE
        cy = int(np.clip(cy, 0, max(0, sh - DET_H))) // DET_STRIDE * DET_STRIDE
    part = small[cy:cy + DET_H, cx:cx + DET_W]
    det[:part.shape[0], :part.shape[1]] = part
    det_quads = [((q - offset) * scale - np.float32([cx, cy])).astype(np.float32) for q in quads]

    reader = []
    for p, q in zip(plates, quads):
        targets = plate_targets(p)
        for j in range(POSITIVE_JITTERS):
            jq = jitter_quad(rng, q, large=j % 2 == 0)
            if quad_iou(jq, q) >= 0.5:
                reader.append(positive_sample(rng, img, p, q, jq, targets))
    reader = [r for r in reader if r is not None]
    for _ in range(NEGATIVES):
        nq = reader_negative(rng, img, quads)
        if nq is not None:
            reader.append(negative_sample(img, nq))
    if detector:
        # The detector's own outlines: real corner errors on plates, and its false plates as hard negatives.
        for dq in detector_quads(detector, img):
            ious = [quad_iou(dq, q) for q in quads]
            best = int(np.argmax(ious)) if ious else -1
            if best >= 0 and ious[best] >= 0.3:
                sample = positive_sample(rng, img, plates[best], quads[best], dq, plate_targets(plates[best]))
                if sample is not None:
                    reader.append(sample)
            elif not ious or ious[best] < 0.1:
                reader.append(negative_sample(img, dq))
    return det, det_quads, reader


def build(n_scenes, seed0, out_path, workers=8, split="train", detector=None, real_share=0.0,
          hard_sharpening=False, side_view_share=0.0):
    with worker_pool(workers) as pool:
        results = pool.starmap(scene_samples, [(seed0 + i, split, detector, real_share, hard_sharpening,
                                                side_view_share) for i in range(n_scenes)],
                               chunksize=8)
    det_imgs = np.stack([r[0] for r in results])
    det_quads = [r[1] for r in results]
    rd = [s for r in results for s in r[2]]
    np.savez(out_path,
             det_imgs=det_imgs,
             det_quads=np.array([np.array(q, np.float32).reshape(-1, 8) for q in det_quads], dtype=object),
             rd_imgs=np.stack([s["img"] for s in rd]),
             rd_plate=np.array([s["plate"] for s in rd], np.float32),
             rd_region=np.array([s["region"] for s in rd], np.int64),
             rd_kana=np.array([s["kana"] for s in rd], np.int64),
             rd_cls=np.array([s["cls"] for s in rd], np.int64),
             rd_ser=np.array([s["ser"] for s in rd], np.int64),
             rd_boxes=np.stack([s["boxes"] for s in rd]),
             rd_color=np.array([s["color"] for s in rd], np.int64),
             rd_corners=np.stack([s["corners"] for s in rd]))
    return len(results), len(rd)


if __name__ == "__main__":
    import argparse
    ap = argparse.ArgumentParser()
    ap.add_argument("--scenes", type=int, default=3000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--split", default="train")
    ap.add_argument("--workers", type=int, default=8)
    ap.add_argument("--out", required=True)
    ap.add_argument("--detector", help="a trained detector: its outlines become reader samples too")
    ap.add_argument("--real-share", type=float, default=0.0,
                    help="share of scenes made as real cameras take them (plategen's profile 'real')")
    ap.add_argument("--hard-sharpening", action="store_true",
                    help="the real scenes' video cameras sharpen hard (plategen camera's hard_sharpening)")
    ap.add_argument("--side-view-share", type=float, default=0.0,
                    help="share of the real scenes' plates seen from beside the car's path, narrowed")
    a = ap.parse_args()
    print(build(a.scenes, a.seed, a.out, a.workers, a.split, a.detector, a.real_share, a.hard_sharpening,
                a.side_view_share))
