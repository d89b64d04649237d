"""Glyph boxes as the engine's reader finds them, for cutting classifier training crops the way the engine
cuts them (its boxes sit a little off the printed glyphs, and a one-character region name gets a box as wide
as the reader expects a name to be).

For every reader sample of a data file, runs the trained reader through OpenCV (as the engine does) and, for
each printed glyph, keeps the box of the centre-map peak of its kind that lies nearest the glyph (NaN where
the reader found none near it). Writes rd_pred_boxes, shaped like rd_boxes, and rd_false_boxes, the boxes of
number-glyph peaks that stand on no printed glyph (the last character of a long region name, a stain), to
its own file.
"""

import argparse
import time

import cv2
import numpy as np

from layout import CLASS_SLOTS, GLYPH_BOXES, GRID_H, GRID_W, KINDS

MIN_WORD_HEAT = 0.1   # as the engine: the strongest region or kana centre above this is the word
MIN_GLYPH_HEAT = 0.3  # number glyph centres
MATCH_DISTANCE = 0.6  # centre distance (in box widths plus box heights) within which a peak is a glyph's
FALSE_PEAKS = 4       # number-glyph peaks on no printed glyph kept per sample


def kind_of_slot(k):
    return 0 if k == 0 else 1 if k == 1 else 2 if k < 2 + CLASS_SLOTS else 3


def sigmoid(v):
    return 1.0 / (1.0 + np.exp(-v))


def peak_cells(heat, threshold):
    """3x3 local maxima above threshold, as (y, x)."""
    padded = np.pad(heat, 1, constant_values=-np.inf)
    around = np.max([padded[dy:dy + GRID_H, dx:dx + GRID_W] for dy in range(3) for dx in range(3)], axis=0)
    return list(zip(*np.nonzero((heat > threshold) & (heat >= around))))


def cell_box(grid, y, x):
    n = len(KINDS)
    cx = (x + 0.5 + grid[n, y, x]) / GRID_W
    cy = (y + 0.5 + grid[n + 1, y, x]) / GRID_H
    w, h = max(0.0, grid[n + 2, y, x]), max(0.0, grid[n + 3, y, x])
    return np.float32([cx - w / 2, cy - h / 2, w, h])


def matched_boxes(grid, truth):
    """The reader's box for each true glyph box of one plate sample (NaN where none lies near it), and the
    boxes of number-glyph peaks that stand on no printed glyph (NaN-padded to FALSE_PEAKS)."""
    heat = sigmoid(grid[:len(KINDS)])
    out = np.full((GLYPH_BOXES, 4), np.nan, np.float32)
    cells = {}
    for kind in range(len(KINDS)):
        if kind < 2:
            y, x = np.unravel_index(np.argmax(heat[kind]), heat[kind].shape)
            cells[kind] = [(y, x)] if heat[kind, y, x] > MIN_WORD_HEAT else []
        else:
            cells[kind] = peak_cells(heat[kind], MIN_GLYPH_HEAT)
    for k, b in enumerate(truth):
        if not np.all(np.isfinite(b)):
            continue
        kind = kind_of_slot(k)
        tcx, tcy = b[0] + b[2] / 2, b[1] + b[3] / 2
        best, best_d = None, np.inf
        for y, x in cells[kind]:
            p = cell_box(grid, y, x)
            d = abs(p[0] + p[2] / 2 - tcx) / max(b[2], 1e-3) + abs(p[1] + p[3] / 2 - tcy) / max(b[3], 1e-3)
            if d < best_d:
                best, best_d = p, d
        if best is not None and best_d < MATCH_DISTANCE:  # further off, the peak belongs to a neighbour
            out[k] = best
    false = np.full((FALSE_PEAKS, 4), np.nan, np.float32)
    n = 0
    for kind in (2, 3):
        glyphs = [b for k, b in enumerate(truth) if kind_of_slot(k) >= 2 and np.all(np.isfinite(b))]
        for y, x in cells[kind]:
            p = cell_box(grid, y, x)
            pcx, pcy = p[0] + p[2] / 2, p[1] + p[3] / 2
            on_glyph = any(abs(pcx - b[0] - b[2] / 2) / max(b[2], 1e-3) + abs(pcy - b[1] - b[3] / 2) / max(b[3], 1e-3)
                           < MATCH_DISTANCE for b in glyphs)
            if not on_glyph and n < FALSE_PEAKS:
                false[n] = p
                n += 1
    return out, false


def reader_boxes(reader_path, imgs, plate, boxes, threads=6, batch=256):
    cv2.setNumThreads(threads)
    net = cv2.dnn.readNetFromONNX(reader_path)
    pred = np.full(boxes.shape, np.nan, np.float32)
    false = np.full((len(boxes), FALSE_PEAKS, 4), np.nan, np.float32)
    idx = np.nonzero(plate > 0.5)[0]
    t0 = time.time()
    for i in range(0, len(idx), batch):
        part = idx[i:i + batch]
        net.setInput(cv2.dnn.blobFromImages(list(imgs[part]), 1 / 255.0))
        grid, _ = net.forward(["grid", "plate"])
        for b, j in enumerate(part):
            pred[j], false[j] = matched_boxes(grid[b], boxes[j])
        if i % (batch * 100) == 0:
            print(f"reader boxes {i}/{len(idx)} {time.time() - t0:.0f}s", flush=True)
    return pred, false


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", required=True, help="a make_data.py file")
    ap.add_argument("--reader", required=True, help="the trained reader (ONNX)")
    ap.add_argument("--out", required=True)
    ap.add_argument("--threads", type=int, default=6)
    a = ap.parse_args()
    d = np.load(a.data, allow_pickle=True)
    pred, false = reader_boxes(a.reader, d["rd_imgs"], d["rd_plate"], d["rd_boxes"], a.threads)
    found = np.isfinite(pred[..., 0]) & np.isfinite(d["rd_boxes"][..., 0])
    print(f"matched {found.sum()} of {np.isfinite(d['rd_boxes'][..., 0]).sum()} glyph boxes, "
          f"{np.isfinite(false[..., 0]).sum()} number-glyph peaks on no glyph")
    np.savez(a.out, rd_pred_boxes=pred, rd_false_boxes=false)
