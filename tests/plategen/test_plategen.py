"""Checks that the generator's ground truth matches what it draws, and that the evaluation scores reads right."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

import cv2
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tools", "plategen"))
sys.path.insert(0, os.path.join(REPO, "eval"))

from plategen import PlateDescription, fonts, generate_scene, render_plate  # noqa: E402
from plategen.writer import write_scenes  # noqa: E402
import scoring  # noqa: E402


def ink_outside(render, grow=1):
    """Binary ink of the plate with every glyph box (grown by `grow` px) erased."""
    ink = (render.text_mask >= 128).astype(np.uint8)
    for _, _, (x, y, w, h) in render.glyphs():
        ink[max(0, y - grow):y + h + grow, max(0, x - grow):x + w + grow] = 0
    return ink


class PlateTruth(unittest.TestCase):
    # region, class number, kana, serial, colour, width
    CASES = [
        ("品川", "330", "さ", 1234, "white", 400),
        ("柏", "58", "わ", 1, "yellow", 400),
        ("尾張小牧", "3C7", "あ", 12, "green", 400),
        ("なにわ", "50A", "を", 123, "black", 400),
        ("袖ヶ浦", "100", "れ", 9999, "white", 100),
        ("富士山", "5XY", "ろ", 7, "yellow", 100),
    ]

    def faces(self):
        return [fonts.available("train")[0], fonts.available("test")[0], fonts.by_name("seto")]

    def test_boxes_hold_the_glyph_ink_and_nothing_but_dots_and_hyphen_lies_outside(self):
        rng = np.random.default_rng(11)
        for region, cls, kana, serial, colour, width in self.CASES:
            plate_description = PlateDescription(region, cls, kana, serial, colour)
            for face in self.faces():
                with self.subTest(plate=plate_description.text, font=face.name, width=width):
                    r = render_plate(plate_description, face, rng, width=width, weight=2)
                    h, w = r.image.shape[:2]
                    self.assertEqual((w, h), (width, width // 2))
                    self.assertEqual(len(r.class_boxes), len(cls))
                    self.assertEqual(len(r.serial_boxes), len(str(serial)))
                    boxes = [b for _, _, b in r.glyphs()]
                    for x, y, bw, bh in boxes:
                        self.assertTrue(bw > 0 and bh > 0 and x >= 0 and y >= 0 and x + bw <= w and y + bh <= h)
                        self.assertGreater(int(r.text_mask[y:y + bh, x:x + bw].max()), 128)
                    # Upper line above lower line; serial digits left to right after the kana.
                    self.assertLess(r.region_box[1] + r.region_box[3], r.serial_boxes[0][1] + 2)
                    xs = [b[0] for b in [r.kana_box] + r.serial_boxes]
                    self.assertEqual(xs, sorted(xs))
                    if width < 200:
                        continue  # dots and the hyphen blur into too few pixels to count below
                    n, lab, stats, cent = cv2.connectedComponentsWithStats(ink_outside(r))
                    blobs = [c for c, s in zip(cent[1:], stats[1:]) if s[cv2.CC_STAT_AREA] >= 4]
                    expect = (4 - len(str(serial))) if serial < 1000 else 1
                    self.assertEqual(len(blobs), expect, f"ink outside glyph boxes: {blobs}")
                    first_digit = r.serial_boxes[0]
                    for cx, cy in blobs:  # all in the lower line; dots before the first printed digit
                        self.assertGreater(cy, h * 0.45)
                        if serial < 1000:
                            self.assertLess(cx, first_digit[0])
                        else:
                            self.assertTrue(r.serial_boxes[1][0] + r.serial_boxes[1][2] <= cx <= r.serial_boxes[2][0])

    def test_serial_forms(self):
        for serial, display, text in [(1, "・・・1", "0001"), (12, "・・12", "0012"), (123, "・123", "0123"),
                                      (1234, "12-34", "1234"), (9999, "99-99", "9999")]:
            plate_description = PlateDescription("品川", "330", "さ", serial, "white")
            self.assertEqual((plate_description.serial_display, plate_description.serial_text), (display, text))
            self.assertEqual(plate_description.areas(), ["品川", "330", "さ", text])
        for bad in [dict(serial=0), dict(serial=10000), dict(class_number="3B7"), dict(class_number=""),
                    dict(color="red")]:
            args = dict(region="品川", class_number="330", kana="さ", serial=5, color="white") | bad
            with self.subTest(bad=bad), self.assertRaises(ValueError):
                PlateDescription(**args)


class SceneTruth(unittest.TestCase):
    def test_plates_lie_inside_apart_and_map_back_to_their_quads(self):
        for i in range(12):
            img, truth = generate_scene(np.random.default_rng([5, i]), size=(1280, 720), n_plates=4)
            rects = [p["rect"] for p in truth["plates"]]
            for p in truth["plates"]:
                x, y, w, h = p["rect"]
                self.assertTrue(0 <= x and 0 <= y and x + w <= 1280 and y + h <= 720 and w >= 90)
                pw, ph = p["plate_size"]
                corners = cv2.perspectiveTransform(np.float64([[[0, 0], [pw, 0], [pw, ph], [0, ph]]]),
                                                   np.array(p["plate_to_scene"]))[0]
                np.testing.assert_allclose(corners, p["quad"], atol=0.2)
                self.assertIn(p["font"], [f.name for f in fonts.TEST_FONTS])
            for a in range(len(rects)):
                for b in range(a + 1, len(rects)):
                    self.assertEqual(scoring.iou(rects[a], rects[b]), 0.0)

    def test_a_scene_depends_only_on_its_seed_and_index(self):
        with tempfile.TemporaryDirectory() as d:
            one = write_scenes(os.path.join(d, "a"), 3, seed=9, jobs=1)
            two = write_scenes(os.path.join(d, "b"), 3, seed=9, jobs=2)
            self.assertEqual(one, two)
            for t in one:
                with open(os.path.join(d, "a", t["image"]), "rb") as f1, open(os.path.join(d, "b", t["image"]), "rb") as f2:
                    self.assertEqual(f1.read(), f2.read())


class Scoring(unittest.TestCase):
    def test_matching(self):
        a, b = (100, 100, 200, 100), (600, 300, 120, 60)
        cases = [
            ([a, b], [b, a], [(0, 1), (1, 0)]),                   # order does not matter
            ([a], [(110, 105, 200, 100)], [(0, 0)]),              # a slightly shifted read still matches
            ([a], [(200, 100, 200, 100)], []),                    # half overlap: IoU 1/3 is no match
            ([a], [(105, 100, 200, 100), a], [(0, 1)]),           # the better of two reads takes the plate
            ([], [a], []),
        ]
        for truth, pred, want in cases:
            with self.subTest(truth=truth, pred=pred):
                self.assertEqual(scoring.match(truth, pred), want)

    def test_run_eval_end_to_end_against_a_stand_in_tool(self):
        with tempfile.TemporaryDirectory() as d:
            scenes = os.path.join(d, "scenes")
            out = subprocess.run([sys.executable, os.path.join(REPO, "eval", "run_eval.py"), "-n", "6", "--jobs", "2",
                                  "--seed", "3", "--keep", scenes, "--cli", os.path.join(HERE, "fake_qorvax.py")],
                                 capture_output=True, text=True, check=True).stdout
            with open(scenes + ".truth.json", encoding="utf-8") as f:
                truths = json.load(f)
        plates = sum(len(t["plates"]) for t in truths)
        lost = 1 if truths[0]["plates"] else 0
        misread = 1 if truths[2]["plates"] else 0
        self.assertIn(f"plate detection rate    {100.0 * (plates - lost) / plates:5.1f}%  ({plates - lost}/{plates})", out)
        self.assertIn(f"false plates per image  {1 / 6:.3f}  (1)", out)
        exact = plates - lost - misread
        self.assertIn(f"whole-plate exact rate  {100.0 * exact / plates:5.1f}%  ({exact}/{plates})", out)
        self.assertIn(f"kana {100.0 * exact / plates:5.1f}%", out)
        self.assertIn(f"serial {100.0 * (plates - lost) / plates:5.1f}%", out)
        self.assertIn(f"ms per image: {sum(10 + i for i in range(6)) / 6:.1f} engine", out)


if __name__ == "__main__":
    unittest.main()
