"""Regenerates the pictures from which the engine tests and benchmarks compose large frames (held-out fonts,
fixed seed): a 1280x720 scene without plates (small cars without plates, signs, tags), enlarged to 3840x2160 by its
users, and two cars whose plates are 60 and 80 px wide, pasted into it at their own size.
Run with Debian's /usr/bin/python3 from anywhere."""

import json
import os
import sys

import cv2
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "plategen"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "eval"))

from large_frames import large_frame  # noqa: E402
from plategen import augment, fonts, random_plate_description, render_plate  # noqa: E402
from plategen import scene as scenes  # noqa: E402

SEED = 20261225


def main():
    rng = np.random.default_rng(SEED)
    out = os.path.join(HERE, "fixtures")
    os.makedirs(out, exist_ok=True)
    # Cars a third of the size of the pasted ones, which the enlargement makes as large.
    background, _ = large_frame(rng, (1280, 720), (20, 50), n_plates=0)
    cv2.imwrite(os.path.join(out, "no_plate_scene.jpg"), background, [cv2.IMWRITE_JPEG_QUALITY, 85])
    face = fonts.available("test")[0]
    truth = []
    for name, width, body in (("car_plate_60.png", 60, "white"), ("car_plate_80.png", 80, "red")):
        description = random_plate_description(rng, color="white")
        plate = augment(render_plate(description, face, rng, width=width).image, rng, strength=0.4)
        patch, _alpha, (px, py) = scenes._car_patch(rng, width, scenes.CAR_BGR[body], rear=True)
        patch[py:py + plate.shape[0], px:px + width] = plate
        cv2.imwrite(os.path.join(out, name), patch)
        truth.append({"image": name, "rect": [int(px), int(py), width, int(plate.shape[0])], "areas": description.areas()})
    with open(os.path.join(out, "large_frame_truth.json"), "w", encoding="utf-8") as f:
        json.dump(truth, f, ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main()
