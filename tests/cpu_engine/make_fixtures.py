"""Regenerates the engine test pictures in fixtures/ with the project's plate generator (held-out fonts, fixed
seed): a close-up whose plate fills most of a 1024x684 photo, a plate crop with hardly any margin, and two
camera crops as plategen's camera scenes make them: a blurred 96 px plate with a tracker's margins (the first
crop of this seed that the engine missed before it looked at crops at their own scale), one enlarged 3.6
times (the first enlarged crop of this seed in which the engine read part of the plate as a second plate) and
a faint night crop of a 62 px plate (the first crop of this seed that the engine found only once it stretched
a faint crop's contrast); and a blurred 81 px plate whose class number the engine read wrong until it read
unsure plates again from a grown and a shrunk outline; and a blurred 108 px plate of the crop evaluation whose
second class-number glyph stands out clearly on the reader's map but is named unsurely (the core dropped it
until such glyphs were kept); and an 87 px black kei plate of the same evaluation whose crowded first
class-number glyph shows no centre on the reader's map (the engine read 68 for 968 until the class-number
columns found it); and a 52 px plate of the same evaluation whose class number 343 the engine read 38,
the classifier unsure of its small glyphs, until the class-number columns had a vote in naming them; and a 115 px plate of the same evaluation seen from the side (`--side-view-share 1`), which
the detector outlines too wide and whose class number the engine read 58 for 516 while it re-warped the outline
only once; and a 153 px plate of the same evaluation drawn in the plate makers' lettering (`--lettering-share 1`),
whose two class-number digits stand apart as on real plates and which the engine read 716 for 76, taking the
gap between them for a hidden middle glyph, and a 218 px one of the same whose wide 3 showed the reader's map a
second, weak centre (31 read 3L1). Beside them, street scenes of the evaluation and their
plates' truth (scenes_truth.json): one whose widest plate the classifier once read with a letter before its
class number, and one with a condensed three-glyph class number whose middle glyph the core once dropped as
too narrow.
Run with Debian's /usr/bin/python3 from anywhere."""

import json
import os
import shutil
import sys
import tempfile

import cv2
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "plategen"))

from plategen import augment, fonts, random_plate_description, render_plate  # noqa: E402
from plategen.camera_scene import generate_real_scene  # noqa: E402
from plategen.writer import scene_name, write_scenes  # noqa: E402

SEED = 20261222
CAMERA_CROPS = (("camera_crop.png", 23, False), ("enlarged_crop.png", 90, True), ("faint_crop.png", 106, False),
                ("unsure_crop.png", 150, False))  # name, index of SEED, enlarged
SCENES = (("stray_glyph_scene.jpg", 8, 51), ("condensed_class_scene.jpg", 8, 19))  # name, evaluation seed, index
# name, seed and index of eval/camera_crops.py
EVAL_CROPS = (("faint_class_glyph_crop.png", 7, 123), ("crowded_class_crop.png", 7, 187),
              ("unsure_class_glyphs_crop.png", 7, 131), ("unsure_kana_crop.png", 8, 288))
SIDE_VIEW_CROPS = (("side_view_crop.png", 7, 95), ("narrow_side_view_crop.png", 9, 32))  # the same, every plate seen from the side
LETTERING_CROPS = (("spread_class_crop.png", 7, 416), ("wide_spread_class_crop.png", 7, 446))  # the same, every plate in the plate makers' lettering


def place(rng, plate, size, offset):
    """The plate pasted onto a noisy car-paint ground of `size` (w, h) at `offset`; returns image and rect."""
    w, h = size
    ground = np.empty((h, w, 3), np.uint8)
    ground[:] = rng.integers(30, 200, 3)
    ground = cv2.add(ground, rng.integers(0, 24, ground.shape, dtype=np.uint8))
    ph, pw = plate.shape[:2]
    x, y = offset
    ground[y:y + ph, x:x + pw] = plate
    return ground, [x, y, pw, ph]


def main():
    rng = np.random.default_rng(SEED)
    face = fonts.available("test")[0]
    out = os.path.join(HERE, "fixtures")
    os.makedirs(out, exist_ok=True)
    truth = []
    for name, size, width, offset in (("close_up.jpg", (1024, 684), 960, (30, 100)),
                                      ("plate_crop.jpg", (250, 128), 240, (5, 4))):
        description = random_plate_description(rng, color="white")
        plate = augment(render_plate(description, face, rng, width=width).image, rng, strength=0.5)
        image, rect = place(rng, plate, size, offset)
        cv2.imwrite(os.path.join(out, name), image, [cv2.IMWRITE_JPEG_QUALITY, 85])
        truth.append({"image": name, "rect": rect, "areas": description.areas()})
    crops = [(name, [SEED, index], {"upscale": enlarged}) for name, index, enlarged in CAMERA_CROPS]
    crops += [(name, [seed, index], {"lettering_share": 0.0}) for name, seed, index in EVAL_CROPS]
    crops += [(name, [seed, index], {"lettering_share": 0.0, "side_view_share": 1.0})
              for name, seed, index in SIDE_VIEW_CROPS]
    crops += [(name, [seed, index], {"lettering_share": 1.0}) for name, seed, index in LETTERING_CROPS]
    for name, seeds, options in crops:
        image, crop = generate_real_scene(np.random.default_rng(seeds), split="test", kind="crop", **options)
        plate = crop["plates"][0]
        cv2.imwrite(os.path.join(out, name), image)
        truth.append({"image": name, "rect": plate["rect"], "areas": plate["areas"], "kana_index": plate["kana_index"],
                      "angle": plate["angle"]})
    with open(os.path.join(out, "truth.json"), "w", encoding="utf-8") as f:
        json.dump(truth, f, ensure_ascii=False, indent=1)
    scenes = {}
    with tempfile.TemporaryDirectory() as tmp:
        for name, seed, index in SCENES:
            scene = write_scenes(tmp, 1, seed=seed, split="test", indices=[index])[0]
            shutil.copy(os.path.join(tmp, scene_name(index)), os.path.join(out, name))
            scenes[name] = [{"rect": p["rect"], "areas": p["areas"]} for p in scene["plates"]]
    with open(os.path.join(out, "scenes_truth.json"), "w", encoding="utf-8") as f:
        json.dump(scenes, f, ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main()
