"""Tests of the evaluation's scoring: matching reads to plates, exactness, labels, and the floors of a run."""

import argparse
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import real_scoring  # noqa: E402
import run_eval  # noqa: E402
import scoring  # noqa: E402
from real_scoring import Plate, RealTally  # noqa: E402

REGIONS = ("品川", "横浜", "佐賀")
KANA = ("あ", "せ", "?")
SAGA = ("佐賀", "581", "せ", "1832")


def read(region, class_number, kana, serial, rect, conf=(0.9, 0.9, 0.9, 0.9)):
    """One result as the tool prints it: region and kana as class indexes."""
    return {"areaPlates": [str(REGIONS.index(region)), class_number, str(KANA.index(kana)), serial],
            "areaConfidences": list(conf), "rect": list(rect)}


def plate(rect, areas=SAGA, confidence="high", file="src__a.jpg"):
    return Plate(file, areas, confidence, rect)


def tally_of(plates, results, file="src__a.jpg"):
    t = RealTally(REGIONS, KANA)
    t.add(file, plates, {"processingTime": 5, "results": results})
    return t


class RealMatching(unittest.TestCase):
    def test_exactness_per_read(self):
        # (read, exact, per-area matches)
        cases = [
            (("佐賀", "581", "せ", "1832"), True, [True, True, True, True]),
            (("佐賀", "58", "せ", "1832"), False, [True, False, True, True]),
            (("横浜", "581", "あ", "0832"), False, [False, True, False, False]),
        ]
        for areas, exact, ok in cases:
            with self.subTest(areas=areas):
                t = tally_of([plate((10, 10, 100, 50))], [read(*areas, (12, 11, 98, 50))])
                self.assertEqual(t.counts(), (1, 1, int(exact), [int(v) for v in ok]))
                self.assertEqual(t.extra, [])

    def test_unknown_label_field_never_matches(self):
        # The kana table of this fixture even holds a "?" class: the label's "?" must not match it.
        t = tally_of([plate((0, 0, 100, 50), ("佐賀", "581", "?", "1832"))],
                     [read("佐賀", "581", "?", "1832", (0, 0, 100, 50))])
        self.assertEqual(t.counts(), (1, 1, 0, [1, 1, 0, 1]))

    def test_one_read_over_two_plates_is_matched_once(self):
        plates = [plate((0, 0, 100, 50)), plate((60, 0, 100, 50), ("横浜", "101", "あ", "3231"))]
        t = tally_of(plates, [read(*SAGA, (30, 0, 100, 50))])
        self.assertEqual(t.counts()[:2], (2, 1))
        self.assertEqual(sum(o.read is not None for o in t.outcomes), 1)
        self.assertEqual(t.extra, [])

    def test_second_read_of_one_plate_and_far_reads_are_extra(self):
        t = tally_of([plate((0, 0, 100, 50))],
                     [read(*SAGA, (0, 0, 100, 50)), read(*SAGA, (5, 0, 100, 50)), read(*SAGA, (500, 500, 100, 50))])
        self.assertEqual(t.counts()[:3], (1, 1, 1))
        self.assertEqual(len(t.extra), 2)

    def test_weak_overlap_does_not_find_the_plate(self):
        # IoU of these two rectangles is 0.2, under the matching threshold.
        t = tally_of([plate((0, 0, 100, 50))], [read(*SAGA, (67, 0, 100, 50))])
        self.assertEqual(t.counts()[:3], (1, 0, 0))
        self.assertEqual(len(t.extra), 1)
        self.assertIsNone(t.outcomes[0].read)

    def test_low_confidence_and_unlabelled_plates_are_neither_scored_nor_extra(self):
        plates = [plate((0, 0, 100, 50), confidence="low"), Plate("src__a.jpg", None, "", (300, 0, 100, 50))]
        t = tally_of(plates, [read(*SAGA, (0, 0, 100, 50)), read(*SAGA, (300, 0, 100, 50))])
        self.assertEqual(t.counts()[0], 0)
        self.assertEqual(len(t.outcomes), 1)          # the low-confidence plate is still listed
        self.assertEqual(t.extra, [])
        self.assertEqual(len(t.unlabelled_reads), 1)

    def test_reads_on_a_photo_without_labels_are_kept_apart(self):
        t = tally_of([], [read(*SAGA, (0, 0, 100, 50))], file="street__b.jpg")
        self.assertEqual((t.unlabelled_photos, t.labelled_photos, len(t.unlabelled_reads), t.extra), (1, 0, 1, []))

    def test_photo_the_tool_skipped_counts_its_plates_as_not_found(self):
        t = RealTally(REGIONS, KANA)
        t.add("src__a.jpg", [plate((0, 0, 100, 50))], None)
        self.assertEqual(t.counts()[:2], (1, 0))
        self.assertEqual(t.missing, ["src__a.jpg"])

    def test_width_buckets_and_source(self):
        for width, bucket in ((79, "<80px"), (80, "80-149px"), (149, "80-149px"), (150, ">=150px")):
            self.assertEqual(plate((0, 0, width, 40)).width_bucket, bucket)
        self.assertEqual(plate((0, 0, 1, 1), file="hnt0607__car__01.jpg").source, "hnt0607")


class RealTables(unittest.TestCase):
    LABELS = "file\tregion\tclass\tkana\tserial\tconfidence\na.jpg\t佐賀\t581\tせ\t1832\thigh\n"

    def load(self, rects, labels=LABELS):
        with tempfile.TemporaryDirectory() as tmp:
            lp, rp = os.path.join(tmp, "labels.tsv"), os.path.join(tmp, "rects.tsv")
            with open(lp, "w", encoding="utf-8") as f:
                f.write(labels)
            with open(rp, "w", encoding="utf-8") as f:
                f.write("# comment\nfile\tserial\tx\ty\tw\th\n" + rects)
            return real_scoring.load_plates(lp, rp)

    def test_label_rows_meet_their_rectangles(self):
        plates = self.load("a.jpg\t1832\t1\t2\t30\t40\na.jpg\t-\t100\t2\t30\t40\n")
        self.assertEqual(plates["a.jpg"], [Plate("a.jpg", SAGA, "high", (1, 2, 30, 40)),
                                           Plate("a.jpg", None, "", (100, 2, 30, 40))])

    def test_tables_that_disagree_are_refused(self):
        cases = {
            "no rectangle": "b.jpg\t1832\t1\t2\t30\t40\n",
            "two rectangles": "a.jpg\t1832\t1\t2\t30\t40\na.jpg\t1832\t5\t2\t30\t40\n",
        }
        for name, rects in cases.items():
            with self.subTest(name):
                with self.assertRaises(ValueError):
                    self.load(rects)


class ShrunkPhotos(unittest.TestCase):
    def test_photos_and_rectangles_shrink_alike_under_their_names(self):
        import cv2
        import numpy as np
        with tempfile.TemporaryDirectory() as src, tempfile.TemporaryDirectory() as out:
            photo = np.zeros((100, 200, 3), np.uint8)
            photo[40:60, 80:120] = 255  # a bright block that stands for the plate
            cv2.imwrite(os.path.join(src, "a.jpg"), photo, [cv2.IMWRITE_JPEG_QUALITY, 100])
            with open(os.path.join(src, "notes.txt"), "w") as f:
                f.write("not a photo")
            plates = {"a.jpg": [plate((80, 40, 40, 20), file="a.jpg")]}
            shrunk = real_scoring.shrink_photos(src, out, plates, 0.5)
            self.assertEqual(os.listdir(out), ["a.jpg"])
            small = cv2.imread(os.path.join(out, "a.jpg"))
            self.assertEqual(small.shape, (50, 100, 3))
            self.assertEqual(shrunk["a.jpg"], [plate((40, 20, 20, 10), file="a.jpg")])
            x, y, w, h = shrunk["a.jpg"][0].rect
            self.assertGreater(small[y + 2:y + h - 2, x + 2:x + w - 2].min(), 200)
            self.assertEqual(plates["a.jpg"][0].rect, (80, 40, 40, 20))

    def test_scale_outside_zero_to_one_is_refused(self):
        for text in ("0", "-0.5", "1.5"):
            with self.subTest(text), self.assertRaises(argparse.ArgumentTypeError):
                run_eval.real_scale(text)
        self.assertEqual(run_eval.real_scale("1"), 1.0)


class GeneratedScoring(unittest.TestCase):
    @staticmethod
    def truth(rect, serial="1832"):
        return {"rect": list(rect), "region_index": 2, "class_number": "581", "kana_index": 1, "serial": serial,
                "plate_width": rect[2], "color": "white", "font": "f"}

    @staticmethod
    def result(rect, serial="1832"):
        return {"areaPlates": ["2", "581", "1", serial], "rect": list(rect)}

    def test_misread_and_shared_read(self):
        scene = {"image": "s.jpg", "plates": [self.truth((0, 0, 100, 50)), self.truth((400, 0, 100, 50), "0080")]}
        t = scoring.Tally()
        t.add(scene, {"results": [self.result((0, 0, 100, 50)), self.result((400, 0, 100, 50), "0081")]})
        self.assertEqual((t.detected, t.exact, t.area_ok, t.false_plates), (2, 1, [2, 2, 2, 1], 0))
        t = scoring.Tally()
        scene = {"image": "s.jpg", "plates": [self.truth((0, 0, 100, 50)), self.truth((10, 0, 100, 50))]}
        t.add(scene, {"results": [self.result((5, 0, 100, 50))]})
        self.assertEqual((t.detected, t.exact), (1, 1))


class Floors(unittest.TestCase):
    MEASURED = {"exact": (47.2, "exact (%)"), "detection": (88.9, "found (%)"), "false_per_image": (0.05, "extra")}

    @staticmethod
    def args(**kw):
        return argparse.Namespace(**{"min_exact": None, "min_detection": None, "max_false_per_image": None, **kw})

    def test_floors_and_ceiling(self):
        cases = [
            ({}, 0),
            ({"min_exact": 47.2, "min_detection": 88.0, "max_false_per_image": 0.05}, 0),
            ({"min_exact": 50.0}, 1),
            ({"min_detection": 90.0, "min_exact": 48.0}, 2),
            ({"max_false_per_image": 0.0}, 1),
        ]
        for limits, failures in cases:
            with self.subTest(limits):
                self.assertEqual(len(run_eval.floor_failures(self.MEASURED, self.args(**limits))), failures)
                with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()) as err:
                    self.assertEqual(run_eval.finish(self.MEASURED, self.args(**limits)), int(failures > 0))
                self.assertEqual(err.getvalue().count("FAILED"), failures)


if __name__ == "__main__":
    unittest.main()
