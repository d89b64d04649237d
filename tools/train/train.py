"""Trains the detector and the reader on data from make_data.py and exports them as ONNX for the engine."""

import argparse
import math
import os
import sys
import time

import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "plategen"))
from plategen import labels  # noqa: E402

from layout import (CLASS_CLASSES, CLASS_SLOTS, DET_OFFSET_SCALE, DET_STRIDE, GLYPH_BOXES,  # noqa: E402
                    PLATE_COLORS, READER_H, READER_W, SERIAL_CLASSES, SERIAL_SLOTS, reader_layout)
from nets import Detector, Reader, export_onnx  # noqa: E402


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


def detector_targets(quads_batch, gh, gw):
    heat = np.zeros((len(quads_batch), 1, gh, gw), np.float32)
    offs = np.zeros((len(quads_batch), 8, gh, gw), np.float32)
    mask = np.zeros((len(quads_batch), 1, gh, gw), np.float32)
    ys, xs = np.mgrid[0:gh, 0:gw]
    for b, quads in enumerate(quads_batch):
        for q in np.asarray(quads, np.float32).reshape(-1, 4, 2):
            c = q.mean(0)
            gx, gy = c[0] / DET_STRIDE - 0.5, c[1] / DET_STRIDE - 0.5
            if not (0 <= gx < gw and 0 <= gy < gh):
                continue
            w = np.linalg.norm(q[1] - q[0]) / DET_STRIDE
            sigma = max(0.5, w / 6.0)
            heat[b, 0] = np.maximum(heat[b, 0], np.exp(-((xs - gx) ** 2 + (ys - gy) ** 2) / (2 * sigma ** 2)))
            ix, iy = int(round(gx)), int(round(gy))
            heat[b, 0, iy, ix] = 1.0
            for yy in range(max(0, iy - 1), min(gh, iy + 2)):
                for xx in range(max(0, ix - 1), min(gw, ix + 2)):
                    cc = np.float32([(xx + 0.5) * DET_STRIDE, (yy + 0.5) * DET_STRIDE])
                    offs[b, :, yy, xx] = ((q - cc) / DET_OFFSET_SCALE).reshape(-1)
                    mask[b, 0, yy, xx] = 1.0
    return torch.from_numpy(heat), torch.from_numpy(offs), torch.from_numpy(mask)


def focal_loss(logit, target):
    p = torch.sigmoid(logit).clamp(1e-4, 1 - 1e-4)
    pos = target.eq(1).float()
    neg = 1 - pos
    pos_loss = -torch.log(p) * (1 - p) ** 2 * pos
    neg_loss = -torch.log(1 - p) * p ** 2 * (1 - target) ** 4 * neg
    return (pos_loss.sum() + neg_loss.sum()) / pos.sum().clamp(min=1)


def train_detector(data, out, epochs, threads, seed, batch=32):
    torch.manual_seed(seed)
    torch.set_num_threads(threads)
    g = torch.Generator().manual_seed(seed)
    imgs, quads = data["det_imgs"], data["det_quads"]
    model = Detector()
    opt = torch.optim.AdamW(model.parameters(), lr=3e-3, weight_decay=1e-4)
    steps = epochs * math.ceil(len(imgs) / batch)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=3e-3, total_steps=steps, pct_start=0.15)
    rng = np.random.default_rng(seed)
    t0 = time.time()
    for ep in range(epochs):
        model.train()
        order = rng.permutation(len(imgs))
        tot = 0.0
        for i in range(0, len(order), batch):
            idx = order[i:i + batch]
            x = photometric(to_tensor(imgs[idx]), g)
            pred = model(x)
            heat, offs, mask = detector_targets([quads[j] for j in idx], pred.shape[2], pred.shape[3])
            lh = focal_loss(pred[:, :1], heat)
            lo = (F.smooth_l1_loss(pred[:, 1:], offs, reduction="none", beta=0.05) * mask).sum() / mask.sum().clamp(min=1) / 8
            loss = lh + 4.0 * lo
            opt.zero_grad()
            loss.backward()
            opt.step()
            sched.step()
            tot += loss.item() * len(idx)
        print(f"detector epoch {ep + 1}/{epochs} loss {tot / len(order):.4f} {time.time() - t0:.0f}s", flush=True)
    export_onnx(model, out, torch.zeros(1, 3, 288, 512))
    return model


def reader_loss(pred, t, lay):
    def seg(name):
        a, b = lay[name]
        return pred[:, a:b]
    plate = t["plate"]
    pos = plate > 0.5
    loss = F.binary_cross_entropy_with_logits(seg("plate")[:, 0], plate)
    if pos.any():
        p = {k: v[pos] for k, v in t.items()}
        pp = pred[pos]
        s = lambda name: pp[:, lay[name][0]:lay[name][1]]
        loss = loss + F.cross_entropy(s("region"), p["region"], label_smoothing=0.05)
        loss = loss + F.cross_entropy(s("kana"), p["kana"], label_smoothing=0.05)
        loss = loss + F.cross_entropy(s("class").reshape(-1, CLASS_CLASSES), p["cls"].reshape(-1))
        loss = loss + F.cross_entropy(s("serial").reshape(-1, SERIAL_CLASSES), p["ser"].reshape(-1))
        loss = loss + 0.3 * F.cross_entropy(s("color"), p["color"])
        boxes = s("boxes").reshape(-1, GLYPH_BOXES, 4)
        bm = torch.isfinite(p["boxes"])
        loss = loss + 20.0 * F.smooth_l1_loss(boxes[bm], p["boxes"][bm], beta=0.02)
        cm = torch.isfinite(p["corners"])
        loss = loss + 20.0 * F.smooth_l1_loss(s("corners")[cm], p["corners"][cm], beta=0.02)
    return loss


def reader_batch(data, idx):
    return {
        "plate": torch.from_numpy(data["rd_plate"][idx]),
        "region": torch.from_numpy(data["rd_region"][idx]),
        "kana": torch.from_numpy(data["rd_kana"][idx]),
        "cls": torch.from_numpy(data["rd_cls"][idx]),
        "ser": torch.from_numpy(data["rd_ser"][idx]),
        "color": torch.from_numpy(data["rd_color"][idx]),
        "boxes": torch.from_numpy(data["rd_boxes"][idx]),
        "corners": torch.from_numpy(data["rd_corners"][idx]),
    }


@torch.no_grad()
def evaluate_reader(model, data, lay):
    """Whole-plate exact rate on positives (region, class number, kana, serial all right) and plate accuracy."""
    model.eval()
    pos = np.nonzero(data["rd_plate"] > 0.5)[0]
    exact = 0
    for i in range(0, len(pos), 256):
        idx = pos[i:i + 256]
        pred = model(to_tensor(data["rd_imgs"][idx]))
        ok = (pred[:, lay["region"][0]:lay["region"][1]].argmax(1).numpy() == data["rd_region"][idx])
        ok &= (pred[:, lay["kana"][0]:lay["kana"][1]].argmax(1).numpy() == data["rd_kana"][idx])
        cls = pred[:, lay["class"][0]:lay["class"][1]].reshape(-1, CLASS_SLOTS, CLASS_CLASSES).argmax(2).numpy()
        ser = pred[:, lay["serial"][0]:lay["serial"][1]].reshape(-1, SERIAL_SLOTS, SERIAL_CLASSES).argmax(2).numpy()
        ok &= (cls == data["rd_cls"][idx]).all(1) & (ser == data["rd_ser"][idx]).all(1)
        exact += int(ok.sum())
    allx = to_tensor(data["rd_imgs"])
    plate_ok = 0
    for i in range(0, len(allx), 512):
        pr = model(allx[i:i + 512])[:, lay["plate"][0]].numpy() > 0
        plate_ok += int((pr == (data["rd_plate"][i:i + 512] > 0.5)).sum())
    return exact / max(1, len(pos)), plate_ok / len(allx)


def train_reader(data, out, epochs, threads, seed, test=None, batch=128):
    torch.manual_seed(seed)
    torch.set_num_threads(threads)
    g = torch.Generator().manual_seed(seed)
    n_regions, n_kana = len(labels.table("regions")), len(labels.table("kana"))
    lay = reader_layout(n_regions, n_kana)
    model = Reader(n_regions, n_kana)
    opt = torch.optim.AdamW(model.parameters(), lr=2e-3, weight_decay=5e-4)
    n = len(data["rd_imgs"])
    steps = epochs * math.ceil(n / batch)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=2e-3, total_steps=steps, pct_start=0.15)
    rng = np.random.default_rng(seed)
    t0 = time.time()
    for ep in range(epochs):
        model.train()
        order = rng.permutation(n)
        tot = 0.0
        for i in range(0, n, batch):
            idx = np.sort(order[i:i + batch])
            x = photometric(to_tensor(data["rd_imgs"][idx]), g)
            loss = reader_loss(model(x), reader_batch(data, idx), lay)
            opt.zero_grad()
            loss.backward()
            opt.step()
            sched.step()
            tot += loss.item() * len(idx)
        msg = f"reader epoch {ep + 1}/{epochs} loss {tot / n:.4f} {time.time() - t0:.0f}s"
        if test is not None and (ep % 3 == 2 or ep == epochs - 1):
            exact, plate_acc = evaluate_reader(model, test, lay)
            msg += f" test-font exact {exact:.4f} plate/not {plate_acc:.4f}"
        print(msg, flush=True)
    export_onnx(model, out, torch.zeros(1, 3, READER_H, READER_W))
    return model


def load(path):
    d = np.load(path, allow_pickle=True)
    return {k: d[k] for k in d.files}


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("net", choices=["detector", "reader"])
    ap.add_argument("--data", required=True)
    ap.add_argument("--test")
    ap.add_argument("--out", required=True)
    ap.add_argument("--epochs", type=int, default=20)
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    data = load(a.data)
    if a.net == "detector":
        train_detector(data, a.out, a.epochs, a.threads, a.seed)
    else:
        train_reader(data, a.out, a.epochs, a.threads, a.seed, load(a.test) if a.test else None)
