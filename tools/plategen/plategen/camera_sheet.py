"""Contact sheet of camera scenes, to look at what training sees: each frame shrunk beside a close view of its
smallest plate at that plate's own pixels, crops enlarged whole.

    /usr/bin/python3 -m plategen.camera_sheet OUT.png [-n 20] [--seed 1] [--kind frame|crop] [--night ir|colour]
"""

import argparse
import sys

import cv2
import numpy as np

from .scene import generate_scene

TILE = (480, 300)


def _fit(img, w, h, interpolation):
    s = min(w / img.shape[1], h / img.shape[0])
    return cv2.resize(img, (max(1, int(img.shape[1] * s)), max(1, int(img.shape[0] * s))), interpolation=interpolation)


def tile(img, truth):
    W, H = TILE
    out = np.zeros((H, W, 3), np.uint8)
    if truth["kind"] == "frame" and truth["plates"]:
        overview = img.copy()
        for p in truth["plates"]:
            cv2.polylines(overview, [np.int32(np.round(p["quad"]))], True, (0, 0, 255), max(1, img.shape[1] // 800))
        a = _fit(overview, W // 2, H, cv2.INTER_AREA)
        x, y, w, h = min(truth["plates"], key=lambda p: p["plate_width"])["rect"]
        m = max(w, h)
        close = img[max(0, y - m // 2):y + h + m // 2, max(0, x - m // 3):x + w + m // 3]
        b = _fit(close, W // 2, H, cv2.INTER_NEAREST)
        out[:a.shape[0], :a.shape[1]] = a
        out[:b.shape[0], W // 2:W // 2 + b.shape[1]] = b
    else:
        small = img.shape[1] < W and img.shape[0] < H
        a = _fit(img, W, H, cv2.INTER_NEAREST if small else cv2.INTER_AREA)
        out[:a.shape[0], :a.shape[1]] = a
    label = f"{truth['kind']} {img.shape[1]}x{img.shape[0]} {truth['night'] or ''}"
    cv2.putText(out, label, (4, H - 6), cv2.FONT_HERSHEY_SIMPLEX, 0.45, (0, 255, 255), 1)
    return out


def main(argv=None):
    ap = argparse.ArgumentParser(prog="plategen.camera_sheet", description=__doc__.splitlines()[0])
    ap.add_argument("out")
    ap.add_argument("-n", "--count", type=int, default=20)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--split", choices=["train", "test"], default="train")
    ap.add_argument("--kind", choices=["frame", "crop"])
    ap.add_argument("--night", choices=["ir", "colour"])
    a = ap.parse_args(argv)
    tiles = []
    for i in range(a.count):
        img, truth = generate_scene(np.random.default_rng([a.seed, i]), split=a.split, profile="real", kind=a.kind,
                                    night=a.night)
        tiles.append(tile(img, truth))
    while len(tiles) % 4:
        tiles.append(np.zeros_like(tiles[0]))
    cv2.imwrite(a.out, np.vstack([np.hstack(tiles[i:i + 4]) for i in range(0, len(tiles), 4)]))
    print(f"{a.count} scenes -> {a.out}")


if __name__ == "__main__":
    sys.exit(main())
