"""Trains the detector and the reader on data from make_data.py and exports them as ONNX for the engine."""

import argparse
import math
import os
import sys
import time

import cv2
import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "plategen"))
from plategen import camera, labels  # noqa: E402

from layout import (CLASS_BLANK, CLASS_COLUMN_NONE, CLASS_COLUMNS, CLASS_SLOTS, CROP_MARGIN,  # noqa: E402
                    DET_OFFSET_SCALE, DET_STRIDE, GLYPH_CROP, GRID_H, GRID_W, KANA_CROP, KINDS, LIGHT_INK_COLORS,
                    NUMBER_CLASSES, READER_H, READER_W, REGION_CROP, SERIAL_DOT,
                    STRETCH_MIN_SPAN, plate_layout)
from nets import ClassColumns, Classifier, Detector, Reader, export_onnx  # noqa: E402
from onnx_init import load_initial  # noqa: E402


def photometric(x, g):
    """Brightness, contrast, colour cast and sensor noise on a float batch in 0..1."""
    n = x.shape[0]
    gain = torch.empty(n, 1, 1, 1).uniform_(0.6, 1.35, generator=g)
    cast = torch.empty(n, 3, 1, 1).uniform_(0.9, 1.1, generator=g)
    mean = x.mean(dim=(1, 2, 3), keepdim=True)
    contrast = torch.empty(n, 1, 1, 1).uniform_(0.7, 1.2, generator=g)
    x = (x - mean) * contrast + mean
    x = x * gain * cast
    sigma = torch.empty(n, 1, 1, 1).uniform_(0.0, 0.04, generator=g)
    x = x + torch.randn(x.shape, generator=g) * sigma
    return x.clamp(0, 1)


def to_tensor(imgs):
    return torch.from_numpy(np.ascontiguousarray(imgs)).permute(0, 3, 1, 2).float() / 255.0


# Plates narrower than this many detector cells are too small to find at this scale (the engine's finer pass
# sees them larger): around them the centre map learns neither plate nor background.
DET_MIN_PLATE_CELLS = 2.0


def detector_targets(quads_batch, gh, gw):
    """Centre heat, corner offsets and their mask per grid cell, and where the centre loss counts at all."""
    heat = np.zeros((len(quads_batch), 1, gh, gw), np.float32)
    offs = np.zeros((len(quads_batch), 8, gh, gw), np.float32)
    mask = np.zeros((len(quads_batch), 1, gh, gw), np.float32)
    counted = np.ones((len(quads_batch), 1, gh, gw), np.float32)
    ys, xs = np.mgrid[0:gh, 0:gw]
    for b, quads in enumerate(quads_batch):
        for q in np.asarray(quads, np.float32).reshape(-1, 4, 2):
            c = q.mean(0)
            gx, gy = c[0] / DET_STRIDE - 0.5, c[1] / DET_STRIDE - 0.5
            if not (0 <= gx < gw and 0 <= gy < gh):
                continue
            w = np.linalg.norm(q[1] - q[0]) / DET_STRIDE
            if w < DET_MIN_PLATE_CELLS:
                ix, iy = int(round(gx)), int(round(gy))
                counted[b, 0, max(0, iy - 1):iy + 2, max(0, ix - 1):ix + 2] = 0.0
                continue
            sigma = max(0.5, w / 6.0)
            heat[b, 0] = np.maximum(heat[b, 0], np.exp(-((xs - gx) ** 2 + (ys - gy) ** 2) / (2 * sigma ** 2)))
            ix, iy = min(gw - 1, int(round(gx))), min(gh - 1, int(round(gy)))
            heat[b, 0, iy, ix] = 1.0
            for yy in range(max(0, iy - 1), min(gh, iy + 2)):
                for xx in range(max(0, ix - 1), min(gw, ix + 2)):
                    cc = np.float32([(xx + 0.5) * DET_STRIDE, (yy + 0.5) * DET_STRIDE])
                    offs[b, :, yy, xx] = ((q - cc) / DET_OFFSET_SCALE).reshape(-1)
                    mask[b, 0, yy, xx] = 1.0
    return torch.from_numpy(heat), torch.from_numpy(offs), torch.from_numpy(mask), torch.from_numpy(counted)


def focal_loss(logit, target, counted=None):
    p = torch.sigmoid(logit).clamp(1e-4, 1 - 1e-4)
    pos = target.eq(1).float()
    neg = 1 - pos
    if counted is not None:
        neg = neg * counted
    pos_loss = -torch.log(p) * (1 - p) ** 2 * pos
    neg_loss = -torch.log(1 - p) * p ** 2 * (1 - target) ** 4 * neg
    return (pos_loss.sum() + neg_loss.sum()) / pos.sum().clamp(min=1)


def random_crops(imgs, quads, idx, rng, size=(192, 256)):
    """Fully convolutional training on crops: a quarter of the pixels per picture, mostly around a plate."""
    ch, cw = size
    H, W = imgs.shape[1:3]
    out = np.empty((len(idx), ch, cw, 3), np.uint8)
    out_quads = []
    for n, j in enumerate(idx):
        q = np.asarray(quads[j], np.float32).reshape(-1, 4, 2)
        if len(q) and rng.random() < 0.8:
            c = q[rng.integers(len(q))].mean(0)
            x0 = int(np.clip(c[0] - rng.uniform(0.15, 0.85) * cw, 0, W - cw))
            y0 = int(np.clip(c[1] - rng.uniform(0.15, 0.85) * ch, 0, H - ch))
        else:
            x0, y0 = int(rng.integers(0, W - cw + 1)), int(rng.integers(0, H - ch + 1))
        x0 -= x0 % DET_STRIDE
        y0 -= y0 % DET_STRIDE
        out[n] = imgs[j, y0:y0 + ch, x0:x0 + cw]
        out_quads.append(q - np.float32([x0, y0]))
    return out, out_quads


def train_detector(data, out, epochs, threads, seed, batch=32, arch=None, init=None, lr=3e-3):
    torch.manual_seed(seed)
    torch.set_num_threads(threads)
    g = torch.Generator().manual_seed(seed)
    imgs, quads = data["det_imgs"], data["det_quads"]
    model = Detector(**(arch or {}))
    if init:
        load_initial(model, init)
    opt = torch.optim.AdamW(model.parameters(), lr=lr, weight_decay=1e-4)
    steps = epochs * math.ceil(len(imgs) / batch)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=lr, total_steps=steps, pct_start=0.15)
    rng = np.random.default_rng(seed)
    t0 = time.time()
    for ep in range(epochs):
        model.train()
        order = rng.permutation(len(imgs))
        tot = 0.0
        for i in range(0, len(order), batch):
            idx = order[i:i + batch]
            crops, crop_quads = random_crops(imgs, quads, idx, rng)
            x = photometric(to_tensor(crops), g)
            pred = model(x)
            heat, offs, mask, counted = detector_targets(crop_quads, pred.shape[2], pred.shape[3])
            lh = focal_loss(pred[:, :1], heat, counted)
            lo = (F.smooth_l1_loss(pred[:, 1:], offs, reduction="none", beta=0.05) * mask).sum() / mask.sum().clamp(min=1) / 8
            loss = lh + 6.0 * lo
            opt.zero_grad()
            loss.backward()
            opt.step()
            sched.step()
            tot += loss.item() * len(idx)
        print(f"detector epoch {ep + 1}/{epochs} loss {tot / len(order):.4f} {time.time() - t0:.0f}s", flush=True)
    export_onnx(model, out, torch.zeros(1, 3, 288, 512))
    return model


def grid_targets(data, idx):
    """Centre maps and boxes on the reader grid for a batch of samples."""
    n = len(idx)
    heat = np.zeros((n, len(KINDS), GRID_H, GRID_W), np.float32)
    box = np.zeros((n, 4, GRID_H, GRID_W), np.float32)
    box_mask = np.zeros((n, 1, GRID_H, GRID_W), np.float32)
    ys, xs = np.mgrid[0:GRID_H, 0:GRID_W] + 0.5
    for b, j in enumerate(idx):
        if data["rd_plate"][j] < 0.5:
            continue
        for k, (x, y, w, h) in enumerate(data["rd_boxes"][j]):
            if not np.all(np.isfinite((x, y, w, h))):
                continue
            kind = kind_of_box(k)
            cx, cy = (x + w / 2) * GRID_W, (y + h / 2) * GRID_H
            ix, iy = int(np.clip(np.floor(cx), 0, GRID_W - 1)), int(np.clip(np.floor(cy), 0, GRID_H - 1))
            sigma = max(0.5, min(w * GRID_W, h * GRID_H) / 3.0)
            heat[b, kind] = np.maximum(heat[b, kind], np.exp(-((xs - cx) ** 2 + (ys - cy) ** 2) / (2 * sigma ** 2)))
            heat[b, kind, iy, ix] = 1.0
            box[b, :, iy, ix] = (cx - ix - 0.5, cy - iy - 0.5, w, h)
            box_mask[b, 0, iy, ix] = 1.0
    return heat, box, box_mask


def kind_of_box(k):
    """Glyph kind of training box slot k: region, kana, class-number slots, serial slots."""
    return 0 if k == 0 else 1 if k == 1 else 2 if k < 2 + CLASS_SLOTS else 3


def reader_loss(grid, plate_vec, data, idx, play, class_heat_weight=1.0):
    heat, box, box_mask = map(torch.from_numpy, grid_targets(data, idx))
    plate = torch.from_numpy(data["rd_plate"][idx])
    loss = F.binary_cross_entropy_with_logits(plate_vec[:, 0], plate)
    loss = loss + focal_loss(grid[:, :len(KINDS)], heat)
    if class_heat_weight != 1.0:  # the class-number map's own loss, over its own centres, added W - 1 times more
        c = KINDS.index("class")
        loss = loss + (class_heat_weight - 1.0) * focal_loss(grid[:, c:c + 1], heat[:, c:c + 1])
    if box_mask.sum() > 0:
        loss = loss + 10.0 * (F.smooth_l1_loss(grid[:, len(KINDS):], box, reduction="none", beta=0.05)
                              * box_mask).sum() / box_mask.sum()
    pos = plate > 0.5
    if pos.any():
        color = torch.from_numpy(data["rd_color"][idx])[pos]
        loss = loss + 0.3 * F.cross_entropy(plate_vec[pos, play["color"][0]:play["color"][1]], color)
        corners = torch.from_numpy(data["rd_corners"][idx])[pos]
        cm = torch.isfinite(corners)
        loss = loss + 10.0 * F.smooth_l1_loss(plate_vec[pos, play["corners"][0]:play["corners"][1]][cm], corners[cm],
                                              beta=0.02)
    return loss


def peaks(heat, threshold, limit):
    """Cells that are 3x3 local maxima above `threshold` (sigmoid), strongest first."""
    out = []
    for y, x in zip(*np.nonzero(heat > threshold)):
        if heat[y, x] >= heat[max(0, y - 1):y + 2, max(0, x - 1):x + 2].max():
            out.append((heat[y, x], y, x))
    out.sort(reverse=True)
    return out[:limit]


@torch.no_grad()
def evaluate_reader(model, data):
    """Share of plates whose glyphs are all found (as many class and serial peaks as printed glyphs, a region
    and a kana), and plate/not accuracy over all samples."""
    model.eval()
    found = total = plate_ok = 0
    for i in range(0, len(data["rd_imgs"]), 256):
        idx = np.arange(i, min(i + 256, len(data["rd_imgs"])))
        grid, plate_vec = model(to_tensor(data["rd_imgs"][idx]))
        sig = torch.sigmoid(grid[:, :len(KINDS)]).numpy()
        plate_ok += int(((plate_vec[:, 0].numpy() > 0) == (data["rd_plate"][idx] > 0.5)).sum())
        for b, j in enumerate(idx):
            if data["rd_plate"][j] < 0.5:
                continue
            total += 1
            n_cls = int((data["rd_cls"][j] != CLASS_BLANK).sum())
            n_ser = int((data["rd_ser"][j] != SERIAL_DOT).sum())
            found += (sig[b, 0].max() > 0.1 and sig[b, 1].max() > 0.1 and len(peaks(sig[b, 2], 0.3, 4)) == n_cls
                      and len(peaks(sig[b, 3], 0.3, 5)) == n_ser)
    return found / max(1, total), plate_ok / len(data["rd_imgs"])


def train_reader(data, out, epochs, threads, seed, test=None, batch=128, checkpoint=None, init=None, arch=None,
                 stop_after=None, lr=3e-3, class_heat_weight=1.0):
    torch.manual_seed(seed)
    torch.set_num_threads(threads)
    g = torch.Generator().manual_seed(seed)
    play = plate_layout()
    model = Reader(**(arch or {}))
    if init:
        load_initial(model, init)
    opt = torch.optim.AdamW(model.parameters(), lr=lr, weight_decay=5e-4)
    n = len(data["rd_imgs"])
    steps = epochs * math.ceil(n / batch)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=lr, total_steps=steps, pct_start=0.1)
    rng = np.random.default_rng(seed)
    t0 = time.time()
    for ep in range(min(epochs, stop_after or epochs)):
        model.train()
        order = rng.permutation(n)
        tot = 0.0
        for i in range(0, n, batch):
            idx = np.sort(order[i:i + batch])
            grid, plate_vec = model(photometric(to_tensor(data["rd_imgs"][idx]), g))
            loss = reader_loss(grid, plate_vec, data, idx, play, class_heat_weight)
            opt.zero_grad()
            loss.backward()
            opt.step()
            sched.step()
            tot += loss.item() * len(idx)
        msg = f"reader epoch {ep + 1}/{epochs} loss {tot / n:.4f} {time.time() - t0:.0f}s"
        if test is not None:
            found, plate_acc = evaluate_reader(model, test)
            msg += f" test-font glyphs found {found:.4f} plate/not {plate_acc:.4f}"
        print(msg, flush=True)
        if checkpoint:
            torch.save(model.state_dict(), checkpoint)
        export_onnx(model, out, torch.zeros(1, 3, READER_H, READER_W))
    return model


def column_targets(data, idx):
    """The class of the class-number glyph centred in each column (1 + its label), none (0) elsewhere."""
    y = np.full((len(idx), CLASS_COLUMNS), CLASS_COLUMN_NONE, np.int64)
    for b, j in enumerate(idx):
        if data["rd_plate"][j] < 0.5:
            continue
        for k in range(CLASS_SLOTS):
            label = int(data["rd_cls"][j][k])
            x, _, w, _ = data["rd_boxes"][j][2 + k]
            if label == CLASS_BLANK or not np.isfinite(x + w):
                continue
            y[b, int(np.clip((x + w / 2) * CLASS_COLUMNS, 0, CLASS_COLUMNS - 1))] = 1 + label
    return y


def column_glyphs(logits):
    """The glyph labels a column reading names, left to right, as the engine reads them: each run of columns that
    name some glyph is one glyph, named by its surest column."""
    prob = torch.softmax(torch.as_tensor(logits), 1)
    out = []
    for p in prob:
        glyphs, run_sure = [], None  # run_sure: how sure the current run's surest column is; None between runs
        for column in p.T:
            if int(column.argmax()) == CLASS_COLUMN_NONE:
                run_sure = None
                continue
            sure = 1.0 - float(column[CLASS_COLUMN_NONE])
            label = int(column[CLASS_COLUMN_NONE + 1:].argmax())
            if run_sure is None:
                glyphs.append(label)
            elif sure > run_sure:
                glyphs[-1] = label
            else:
                continue
            run_sure = sure
        out.append(glyphs)
    return out


@torch.no_grad()
def evaluate_columns(model, data):
    """Share of plates whose class number the columns read exactly."""
    model.eval()
    plates = np.nonzero(data["rd_plate"] > 0.5)[0]
    exact = 0
    for i in range(0, len(plates), 256):
        idx = plates[i:i + 256]
        for glyphs, j in zip(column_glyphs(model(to_tensor(data["rd_imgs"][idx]))), idx):
            exact += glyphs == [int(c) for c in data["rd_cls"][j] if c != CLASS_BLANK]
    model.train()
    return exact / max(1, len(plates))


def train_columns(data, out, epochs, threads, seed, test=None, batch=128, lr=2e-3):
    """Trains the class-number columns on the plates among the reader samples."""
    torch.manual_seed(seed)
    torch.set_num_threads(threads)
    g = torch.Generator().manual_seed(seed)
    model = ClassColumns()
    plates = np.nonzero(data["rd_plate"] > 0.5)[0]
    steps = epochs * (len(plates) // batch)
    opt = torch.optim.AdamW(model.parameters(), lr=lr, weight_decay=1e-4)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=lr, total_steps=steps, pct_start=0.15)
    # Most columns name no glyph; counted in full they would teach the columns to name none everywhere.
    weight = torch.ones(1 + NUMBER_CLASSES)
    weight[CLASS_COLUMN_NONE] = 0.1
    rng = np.random.default_rng(seed)
    t0 = time.time()
    for ep in range(epochs):
        order = rng.permutation(plates)
        tot = 0.0
        for i in range(len(plates) // batch):
            idx = np.sort(order[i * batch:(i + 1) * batch])
            logits = model(photometric(to_tensor(data["rd_imgs"][idx]), g))
            loss = F.cross_entropy(logits, torch.from_numpy(column_targets(data, idx)), weight=weight)
            opt.zero_grad()
            loss.backward()
            opt.step()
            sched.step()
            tot += loss.item()
        msg = f"columns epoch {ep + 1}/{epochs} loss {tot / max(1, len(plates) // batch):.4f} {time.time() - t0:.0f}s"
        if test is not None:
            msg += f" test-font class numbers exact {evaluate_columns(model, test):.4f}"
        print(msg, flush=True)
    export_onnx(model, out, torch.zeros(1, 3, READER_H, READER_W))
    return model


CROP_KINDS = {  # kind name -> (reader kinds, crop size, label of a box)
    "glyph": ((2, 3), GLYPH_CROP),
    "kana": ((1,), KANA_CROP),
    "region": ((0,), REGION_CROP),
}


def crop_index(data, kinds):
    """(sample, box slot, label) of every box of the given kinds on plate samples."""
    out = []
    for j in np.nonzero(data["rd_plate"] > 0.5)[0]:
        for k, b in enumerate(data["rd_boxes"][j]):
            kind = kind_of_box(k)
            if kind not in kinds or not np.all(np.isfinite(b)):
                continue
            label = (data["rd_region"][j] if kind == 0 else data["rd_kana"][j] if kind == 1 else
                     data["rd_cls"][j][k - 2] if kind == 2 else data["rd_ser"][j][k - 2 - CLASS_SLOTS])
            out.append((j, k, int(label)))
    return np.array(out, np.int64)


NO_GLYPH = -1           # label of a number-glyph crop that shows no number glyph
FALSE_PEAK_SLOT = 100   # box slots of such crops: a reader peak on no glyph (plus its index) ...
REGION_TAIL_SLOT = 200  # ... or a glyph-sized box over the last character of the region name


def no_glyph_index(data):
    """(sample, slot, NO_GLYPH) of the number-glyph crops that show no number glyph: the reader's number
    peaks on no printed glyph, and the end of every region name, where such peaks mostly stand."""
    out = []
    false = data.get("rd_false_boxes")
    for j in np.nonzero(data["rd_plate"] > 0.5)[0]:
        if false is not None:
            out += [(j, FALSE_PEAK_SLOT + f, NO_GLYPH) for f in np.nonzero(np.isfinite(false[j][:, 0]))[0]]
        b = data["rd_boxes"][j]
        if np.all(np.isfinite(b[0])) and np.all(np.isfinite(b[2])):
            out.append((j, REGION_TAIL_SLOT, NO_GLYPH))
    return np.array(out, np.int64).reshape(-1, 3)


def glyph_box(data, j, k):
    """The printed box of slot k of sample j, or the box of a no-glyph crop."""
    if k == REGION_TAIL_SLOT:
        region, first = data["rd_boxes"][j][0], data["rd_boxes"][j][2]
        return np.float32([region[0] + region[2] - first[2], first[1], first[2], first[3]])
    if k >= FALSE_PEAK_SLOT:
        return data["rd_false_boxes"][j][k - FALSE_PEAK_SLOT]
    return data["rd_boxes"][j][k]


def cut_crop(img, box, size, margins):
    """The box (fractions of the reader input) grown by margins (fractions of the box: left, top, right,
    bottom), resized to size (h, w); as the engine cuts it."""
    H, W = img.shape[:2]
    x, y, w, h = box[0] * W, box[1] * H, box[2] * W, box[3] * H
    x0, y0 = x - margins[0] * w, y - margins[1] * h
    x1, y1 = x + w + margins[2] * w, y + h + margins[3] * h
    x0, y0 = int(np.clip(np.floor(x0), 0, W - 1)), int(np.clip(np.floor(y0), 0, H - 1))
    x1, y1 = int(np.clip(np.ceil(x1), x0 + 1, W)), int(np.clip(np.ceil(y1), y0 + 1, H))
    return cv2.resize(img[y0:y1, x0:x1], (size[1], size[0]), interpolation=cv2.INTER_AREA)


def normalised_crop(crop, light_ink):
    """Grey, stretched between its 5th and 95th percentiles and, for light ink on a dark ground, inverted:
    every plate colour then reaches the classifier as dark ink on a light ground (the engine does the same,
    integer for integer)."""
    grey = cv2.cvtColor(crop, cv2.COLOR_BGR2GRAY)
    n = grey.size
    cum = np.cumsum(np.bincount(grey.ravel(), minlength=256))
    lo = int(np.argmax(cum * 20 > n))
    above = n - np.concatenate([[0], cum[:-1]])  # pixels at or above each value
    hi = int(255 - np.argmax((above * 20 > n)[::-1]))
    span = max(hi - lo, STRETCH_MIN_SPAN)
    lut = np.clip(((np.arange(256) - lo) * 255 + span // 2) // span, 0, 255).astype(np.uint8)
    if light_ink:
        lut = 255 - lut
    return cv2.cvtColor(lut[grey], cv2.COLOR_GRAY2BGR)


def normalised_batch(x, data, entries):
    """A float batch (after photometric changes) normalised crop by crop."""
    imgs = (x.permute(0, 2, 3, 1).numpy() * 255.0 + 0.5).astype(np.uint8)
    light = np.isin(data["rd_color"][entries[:, 0]], LIGHT_INK_COLORS)
    return to_tensor(np.stack([normalised_crop(c, l) for c, l in zip(imgs, light)]))


# Video with non-square pixels and plates seen at an angle give fewer pixels across a plate than down it:
# the aligned plate is stretched back to its shape and its upright strokes fade first. Training crops of
# that kind are cut from the reader input shrunk across to a share in this range and enlarged back.
FEWER_COLUMNS = (0.4, 0.9)


def fewer_columns(img, share):
    """The image with the horizontal detail of `share` of its columns, at its own size."""
    h, w = img.shape[:2]
    narrow = cv2.resize(img, (max(4, round(w * share)), h), interpolation=cv2.INTER_AREA)
    return cv2.resize(narrow, (w, h), interpolation=cv2.INTER_LINEAR)


# A passing car or a panning video camera smears a small plate sideways by a good part of a glyph's width:
# upright strokes fade into the ground while the bars stay. Smeared training crops are cut from the reader
# input blurred along its rows (the camera model's motion blur) over a length in this range (reader pixels; a
# kana is about 15 wide).
SMEAR_PX = (2.0, 7.0)


def crop_batch(data, entries, size, rng=None, reader_share=0.0, view_shift=0.0, narrow_share=0.0, smear_share=0.0):
    """Crops of the entries: at test time the reader's box where there is one (as the engine cuts them);
    in training the reader's box for reader_share of the entries, else the printed glyph's, with jittered
    margins and, for half of them, moved sideways by up to view_shift of the box width (the engine's shifted
    views); narrow_share of them from a plate with fewer columns (FEWER_COLUMNS), smear_share from a plate
    smeared sideways (SMEAR_PX)."""
    crops = []
    pred = data.get("rd_pred_boxes")
    for j, k, _ in entries:
        box = glyph_box(data, j, k)
        if (k < FALSE_PEAK_SLOT and pred is not None and np.all(np.isfinite(pred[j][k]))
                and (rng is None or rng.random() < reader_share)):
            box = pred[j][k]
        if rng is None:
            m = (CROP_MARGIN,) * 4
        else:
            m = rng.uniform(-0.04, 0.22, 4)
            if view_shift > 0 and rng.random() < 0.5:
                s = rng.uniform(-view_shift, view_shift)
                m = m + np.float64([-s, 0, s, 0])
        img = data["rd_imgs"][j]
        if rng is not None and narrow_share > 0 and rng.random() < narrow_share:
            img = fewer_columns(img, rng.uniform(*FEWER_COLUMNS))
        if rng is not None and smear_share > 0 and rng.random() < smear_share:
            img = camera.motion(img, rng, length=rng.uniform(*SMEAR_PX), angle=0.0)
        crops.append(cut_crop(img, box, size, m))
    return to_tensor(np.stack(crops)), torch.from_numpy(entries[:, 2])


@torch.no_grad()
def evaluate_classifier(model, data, entries, size, normalise=False):
    """Accuracy on the crops of glyphs, and the mean best-class probability on no-glyph crops (low is good)."""
    model.eval()
    ok = glyphs = 0
    no_glyph_best = []
    for i in range(0, len(entries), 512):
        part = entries[i:i + 512]
        x, y = crop_batch(data, part, size)
        if normalise:
            x = normalised_batch(x, data, part)
        p = torch.softmax(model(x), 1)
        real = y != NO_GLYPH
        ok += int((p[real].argmax(1) == y[real]).sum())
        glyphs += int(real.sum())
        no_glyph_best += p[~real].max(1).values.tolist()
    return ok / max(1, glyphs), float(np.mean(no_glyph_best)) if no_glyph_best else float("nan")


def classifier_loss(logits, y):
    """Cross entropy with smoothed labels; a no-glyph crop is pulled towards equal probabilities for all
    classes, so that its best class stays too unsure for the number reading to keep it."""
    real = y != NO_GLYPH
    loss = logits.new_zeros(())
    if real.any():
        loss = loss + F.cross_entropy(logits[real], y[real], label_smoothing=0.05, reduction="sum")
    if (~real).any():
        loss = loss - F.log_softmax(logits[~real], 1).mean(1).sum()
    return loss / len(y)


def train_classifier(kind, data, out, steps, threads, seed, test=None, batch=128, init=None, lr=2e-3,
                     letter_weight=1.0, reader_share=0.0, view_shift=0.0, normalise=False, no_glyph=False, arch=None,
                     narrow_share=0.0, smear_share=0.0):
    torch.manual_seed(seed)
    torch.set_num_threads(threads)
    g = torch.Generator().manual_seed(seed)
    kinds, size = CROP_KINDS[kind]
    n_classes = {"glyph": len(labels.NUMBER_CHARS), "kana": len(labels.table("kana")),
                 "region": len(labels.table("regions"))}[kind]
    entries = crop_index(data, kinds)
    test_entries = crop_index(test, kinds) if test is not None else None
    if no_glyph:
        entries = np.concatenate([entries, no_glyph_index(data)])
        if test is not None:
            test_entries = np.concatenate([test_entries, no_glyph_index(test)])
    model = Classifier(size, n_classes, **(arch or {}))
    if init:
        load_initial(model, init)
    opt = torch.optim.AdamW(model.parameters(), lr=lr, weight_decay=5e-4)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=lr, total_steps=steps, pct_start=0.1)
    rng = np.random.default_rng(seed)
    # Class-number letters are rare on plates; drawn more often they are learnt as well as digits.
    weight = np.where(entries[:, 2] >= 10, letter_weight, 1.0) if kind == "glyph" else np.ones(len(entries))
    weight /= weight.sum()
    t0 = time.time()
    tot = 0.0
    for step in range(steps):
        model.train()
        drawn = entries[rng.choice(len(entries), batch, p=weight)]
        x, y = crop_batch(data, drawn, size, rng, reader_share, view_shift, narrow_share, smear_share)
        x = photometric(x, g)
        if normalise:
            x = normalised_batch(x, data, drawn)
        loss = classifier_loss(model(x), y)
        opt.zero_grad()
        loss.backward()
        opt.step()
        sched.step()
        tot += loss.item()
        if step % 500 == 499 or step == steps - 1:
            msg = f"{kind} step {step + 1}/{steps} loss {tot / 500:.4f} {time.time() - t0:.0f}s"
            tot = 0.0
            if test_entries is not None:
                acc, no_glyph_best = evaluate_classifier(model, test, test_entries, size, normalise)
                msg += f" test-font accuracy {acc:.4f}"
                if no_glyph:
                    msg += f", best-class probability on no-glyph crops {no_glyph_best:.3f}"
            print(msg, flush=True)
            export_onnx(model, out, torch.zeros(1, 3, *size))
            torch.save(model.state_dict(), out + ".pt")
    return model


def load(paths, prefix="", boxes=None):
    """One data file, or several joined with commas (their samples concatenated); only arrays whose name
    starts with `prefix`. `boxes` names the reader_boxes.py files of the same data files, in the same order."""
    parts = []
    box_paths = boxes.split(",") if boxes else []
    if box_paths and len(box_paths) != len(paths.split(",")):
        raise SystemExit("train: give one reader-box file per data file")
    for n, path in enumerate(paths.split(",")):
        d = np.load(path, allow_pickle=True)
        part = {k: d[k] for k in d.files if k.startswith(prefix)}
        if box_paths:
            found = np.load(box_paths[n])
            part.update({k: found[k] for k in found.files})
            if part["rd_pred_boxes"].shape != part["rd_boxes"].shape:
                raise SystemExit(f"train: {box_paths[n]} does not belong to {path}")
        parts.append(part)
    if len(parts) == 1:
        return parts[0]
    return {k: np.concatenate([p[k] for p in parts]) for k in parts[0]}


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("net", choices=["detector", "reader", "columns", "glyph", "kana", "region"])
    ap.add_argument("--data", required=True)
    ap.add_argument("--test")
    ap.add_argument("--out", required=True)
    ap.add_argument("--epochs", type=int, default=20)
    ap.add_argument("--steps", type=int, default=3000, help="training steps of a glyph classifier")
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--checkpoint", help="also save the reader's weights here")
    ap.add_argument("--init", help="start from these weights: a saved state dict, or an ONNX file this tool exported")
    ap.add_argument("--lr", type=float, help="peak learning rate (default 3e-3 for the detector and the reader, "
                                          "2e-3 for a glyph classifier)")
    ap.add_argument("--letter-weight", type=float, default=1.0, help="how much more often letters are drawn")
    ap.add_argument("--boxes", help="reader_boxes.py files for --data (comma-separated, same order)")
    ap.add_argument("--test-boxes", help="reader_boxes.py file for --test: test crops are cut as the engine cuts them")
    ap.add_argument("--reader-share", type=float, default=0.0,
                    help="share of classifier training crops cut from the reader's boxes instead of the printed ones")
    ap.add_argument("--view-shift", type=float, default=0.0,
                    help="sideways shift (of the box width) up to which classifier training crops are moved")
    ap.add_argument("--narrow-share", type=float, default=0.0,
                    help="share of classifier training crops cut from a plate with fewer columns than rows")
    ap.add_argument("--smear-share", type=float, default=0.0,
                    help="share of classifier training crops cut from a plate smeared sideways")
    ap.add_argument("--no-glyph", action="store_true",
                    help="also train number-glyph crops that show no glyph (they need the --boxes files)")
    ap.add_argument("--normalise", action="store_true",
                    help="classifier crops grey, contrast-stretched and dark ink on light (as the engine feeds them)")
    ap.add_argument("--widths", help="layer widths, comma-separated (detector: three fine layers, the coarse "
                    "branch, the head; reader: three local, two context layers; classifier: the convolutions)")
    ap.add_argument("--hidden", type=int, help="classifier: width of the layer before the classes")
    ap.add_argument("--stem-stride", type=int, choices=[1, 2], help="reader: stride of the first layer")
    ap.add_argument("--stop-after", type=int, help="reader: stop after this many epochs of the --epochs schedule")
    ap.add_argument("--class-heat-weight", type=float, default=1.0,
                    help="reader: how many times the class-number centre map's loss counts: its focal loss over "
                    "its own centres is added W - 1 times to the loss of all maps")
    a = ap.parse_args()
    arch = {}
    if a.widths:
        arch["widths"] = tuple(int(v) for v in a.widths.split(","))
    if a.hidden:
        arch["hidden"] = a.hidden
    if a.stem_stride:
        arch["stem_stride"] = a.stem_stride
    data = load(a.data, "det_" if a.net == "detector" else "rd_", a.boxes)
    if a.net == "detector":
        train_detector(data, a.out, a.epochs, a.threads, a.seed, arch=arch, init=a.init, lr=a.lr or 3e-3)
    elif a.net == "reader":
        train_reader(data, a.out, a.epochs, a.threads, a.seed, load(a.test, "rd_") if a.test else None,
                     checkpoint=a.checkpoint, init=a.init, arch=arch, stop_after=a.stop_after, lr=a.lr or 3e-3,
                     class_heat_weight=a.class_heat_weight)
    elif a.net == "columns":
        train_columns(data, a.out, a.epochs, a.threads, a.seed, load(a.test, "rd_") if a.test else None,
                      lr=a.lr or 2e-3)
    else:
        train_classifier(a.net, data, a.out, a.steps, a.threads, a.seed,
                         load(a.test, "rd_", a.test_boxes) if a.test else None, init=a.init, lr=a.lr or 2e-3,
                         letter_weight=a.letter_weight, reader_share=a.reader_share, view_shift=a.view_shift,
                         normalise=a.normalise, no_glyph=a.no_glyph, arch=arch, narrow_share=a.narrow_share,
                         smear_share=a.smear_share)
