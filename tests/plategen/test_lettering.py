"""Checks the plate lettering: every label character draws with exact boxes, shapes keep their topology,
kana and kanji are drawn again with the plate's pen, no held-out font leaks in, and the desktop-font
plates are what they were before the lettering existed."""

import hashlib
import math
import os
import sys
import unittest
from unittest import mock

import cv2
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tools", "plategen"))

from plategen import PlateDescription, fonts, labels, lettering, random_plate_description, render_plate  # noqa: E402
from plategen.lettering import Lettering  # noqa: E402


def style(**changes):
    base = dict(condense=1.0, waist=0.0, digit_pen=6.5, class_pen=6.5, slant=0.0, flat_caps=True,
                kana_face=fonts.by_name("ipa-gothic"), kana_pen=0.04,
                kanji_face=fonts.by_name("ipa-gothic"), kanji_pen=0.05)
    return Lettering(**(base | changes))


def binary(mask, pad=0):
    return np.pad((mask >= 128).astype(np.uint8), pad)


def half_width(mask):
    """Typical stroke half-width: the distance to the edge along the ink's centre line."""
    b = binary(mask, pad=2)  # a distance transform takes the image border for ink
    return float(np.median(cv2.distanceTransform(b, cv2.DIST_L2, cv2.DIST_MASK_PRECISE)[cv2.ximgproc.thinning(b * 255) > 0]))


def half_gap(mask):
    """Typical half-width of the space between strokes inside the glyph box."""
    background = 1 - binary(mask, pad=2)
    axis = cv2.ximgproc.thinning(background * 255) > 0
    axis[:3] = axis[-3:] = False
    axis[:, :3] = axis[:, -3:] = False
    return float(np.median(cv2.distanceTransform(background, cv2.DIST_L2, cv2.DIST_MASK_PRECISE)[axis]))


def holes(mask):
    contours, hierarchy = cv2.findContours(binary(mask), cv2.RETR_CCOMP, cv2.CHAIN_APPROX_NONE)
    if hierarchy is None:
        return 0
    return sum(1 for c, h in zip(contours, hierarchy[0]) if h[3] >= 0 and cv2.contourArea(c) > 20)


class LetteredPlates(unittest.TestCase):
    def test_every_label_character_draws_inside_its_plate_with_ink_in_every_box(self):
        rng = np.random.default_rng(21)
        regions, kana = labels.table("regions"), labels.table("kana")
        classes = labels.NUMBER_CHARS
        for i, region in enumerate(regions):
            cls = "".join(classes[(3 * i + k) % len(classes)] for k in range(3))
            if cls[0] == "0":
                cls = "1" + cls[1:]
            plate_description = PlateDescription(region, cls, kana[i % len(kana)], int(rng.integers(1, 10000)), "white")
            width = (400, 240, 100)[i % 3]
            with self.subTest(plate=plate_description.text, width=width):
                r = render_plate(plate_description, Lettering.random(rng), rng, width=width)
                self.assertEqual(r.font.name, "plate-lettering")
                h, w = r.image.shape[:2]
                self.assertEqual((w, h), (width, width // 2))
                self.assertEqual(len(r.region_char_boxes), len(region))
                self.assertEqual(len(r.class_boxes), len(cls))
                self.assertEqual(len(r.serial_boxes), len(plate_description.serial_digits))
                for x, y, bw, bh in [b for _, _, b in r.glyphs()] + r.region_char_boxes:
                    self.assertTrue(bw > 0 and bh > 0 and x >= 0 and y >= 0 and x + bw <= w and y + bh <= h)
                    self.assertGreater(int(r.text_mask[y:y + bh, x:x + bw].max()), 128)
                # Tight boxes: a box grown by a pixel holds no more ink of its own line than the box itself.
                for x, y, bw, bh in r.serial_boxes:
                    inner = int((r.text_mask[y:y + bh, x:x + bw] > 128).sum())
                    rim = r.text_mask[max(0, y - 1):y + bh + 1, x:x + bw]
                    self.assertEqual(int((rim > 128).sum()), inner)

    def test_digits_and_letters_keep_their_shape(self):
        want_holes = {"0": 1, "4": 1, "6": 1, "8": 2, "9": 1, "A": 1, "P": 1}
        for s in (style(), style(condense=0.88, waist=-4.0, digit_pen=7.6, flat_caps=False),
                  style(condense=1.1, waist=3.0, digit_pen=5.2, slant=2.0)):
            for ch in labels.NUMBER_CHARS:
                with self.subTest(ch=ch, style=s):
                    m = s.mask(ch, "serial")
                    self.assertTrue(0.85 * fonts.MASK_PX <= m.shape[0] <= fonts.MASK_PX + 1, m.shape)
                    self.assertEqual(holes(m), want_holes.get(ch, 0))
                    n, _ = cv2.connectedComponents(binary(m))
                    self.assertEqual(n - 1, 1, "a glyph is one piece of ink")
                    aspect = m.shape[1] / m.shape[0]
                    if ch == "1":
                        self.assertLess(aspect, 0.2)  # the plate 1 is a bare bar
                    else:
                        self.assertTrue(0.4 <= aspect <= 0.75, aspect)
        narrow, wide = style(condense=0.88).mask("0", "serial"), style(condense=1.1).mask("0", "serial")
        self.assertLess(narrow.shape[1], wide.shape[1])

    def test_kana_and_kanji_are_drawn_with_the_plates_pen_not_the_fonts_outline(self):
        s = style(kana_pen=0.047)
        for ch, area, pen in [("あ", "kana", s.kana_pen), ("く", "kana", s.kana_pen), ("日", "region", s.kanji_pen),
                              ("川", "region", s.kanji_pen), ("品", "region", s.kanji_pen)]:
            with self.subTest(ch=ch):
                source = fonts.glyph_mask(s.kanji_face, ch)
                m = s.mask(ch, area)
                self.assertAlmostEqual(half_width(m), pen * fonts.MASK_PX, delta=0.2 * pen * fonts.MASK_PX)
                self.assertGreater(abs(half_width(m) - half_width(source)), 0.15 * half_width(source),
                                   "the stroke weight is the pen's, not the font's")
                same = cv2.resize(source, m.shape[::-1], interpolation=cv2.INTER_AREA)
                a, b = binary(m).astype(bool), binary(same).astype(bool)
                self.assertLess((a & b).sum() / (a | b).sum(), 0.85)

    def test_heavy_plate_kana_widen_and_pool_ink_in_corners_but_keep_their_counters(self):
        heavy = lettering.KANA_PEN[1]
        for face in ("ipa-gothic", "konatu"):
            for ch in "せあねぬき":
                with self.subTest(face=face, ch=ch):
                    plain = style(kana_face=fonts.by_name(face), kana_pen=heavy)
                    pooled = style(kana_face=fonts.by_name(face), kana_pen=heavy, kana_join=lettering.MAX_KANA_JOIN)
                    m, p = plain.mask(ch, "kana"), pooled.mask(ch, "kana")
                    self.assertEqual(holes(p), holes(m), "pooled ink closes no counter")
                    self.assertGreater(binary(p).sum(), binary(m).sum())
                    narrow = style(kana_face=fonts.by_name(face), kana_pen=heavy, kana_width=lettering.KANA_WIDTH[0])
                    wide = style(kana_face=fonts.by_name(face), kana_pen=heavy, kana_width=lettering.KANA_WIDTH[1])
                    n, w = narrow.mask(ch, "kana"), wide.mask(ch, "kana")
                    self.assertGreater(w.shape[1], n.shape[1] * 1.1)
                    self.assertEqual(w.shape[0], n.shape[0])
                    self.assertAlmostEqual(half_width(w), half_width(n), delta=0.15 * half_width(n),
                                           msg="the centre line widens, not the pen")

    def test_drawn_kana_keep_their_strokes_apart_and_joined_under_every_pen(self):
        pieces = {"せ": 1, "と": 1, "く": 1, "さ": 2, "き": 2}
        self.assertEqual(set(pieces), set(lettering.KANA_GLYPHS))
        for pen, join, width in [(lettering.KANA_PEN[0], 0.0, lettering.KANA_WIDTH[0]),
                                 (lettering.KANA_PEN[1], lettering.MAX_KANA_JOIN, lettering.KANA_WIDTH[1])]:
            s = style(kana_pen=pen, kana_join=join, kana_width=width, kana_drawn=True)
            for ch, n in pieces.items():
                with self.subTest(ch=ch, pen=pen):
                    m = s.mask(ch, "kana")
                    self.assertEqual(cv2.connectedComponents(binary(m))[0] - 1, n)
                    self.assertAlmostEqual(half_width(m), pen * fonts.MASK_PX, delta=0.2 * pen * fonts.MASK_PX)
                    font = style(kana_pen=pen, kana_join=join, kana_width=width).mask(ch, "kana")
                    self.assertAlmostEqual(m.shape[0], font.shape[0], delta=0.2 * font.shape[0],
                                           msg="drawn kana are as large in the em as a font's")
        self.assertFalse(np.array_equal(style(kana_drawn=True).mask("あ", "kana"), style().mask("せ", "kana")))
        self.assertTrue(np.array_equal(style(kana_drawn=True).mask("あ", "kana"), style().mask("あ", "kana")),
                        "kana without a drawing come from the font")

    def test_risen_kana_lift_their_right_side_and_keep_their_width_and_shape(self):
        rise = lettering.KANA_RISE[1]
        for drawn in (False, True):
            for ch in "せてな":
                if drawn and ch not in lettering.KANA_GLYPHS:
                    continue
                with self.subTest(ch=ch, drawn=drawn):
                    flat, risen = style(kana_drawn=drawn).mask(ch, "kana"), style(kana_drawn=drawn, kana_rise=rise).mask(ch, "kana")
                    slopes = []
                    for m in (flat, risen):
                        ys, xs = np.nonzero(binary(m))
                        slopes.append(float(np.cov(xs, ys)[0, 1] / np.var(xs, ddof=1)))
                    # y grows downwards: a lifted right side turns the ink's x-y slope by -tan(rise).
                    self.assertAlmostEqual(slopes[1] - slopes[0], -math.tan(math.radians(rise)), delta=0.03)
                    self.assertAlmostEqual(risen.shape[1], flat.shape[1], delta=2, msg="upright strokes stay upright")
                    self.assertEqual(holes(risen), holes(flat))
                    self.assertEqual(cv2.connectedComponents(binary(risen))[0], cv2.connectedComponents(binary(flat))[0])

    def test_dense_kanji_keep_open_counters_under_the_heaviest_pen(self):
        s = style(kanji_face=fonts.by_name("migu-1c-bold"), kanji_pen=0.056)
        for ch in "鹿蘭藤曇縄":
            for aspect in (None, 0.7):
                with self.subTest(ch=ch, aspect=aspect):
                    m, source = s.mask(ch, "region", aspect), fonts.glyph_mask(s.kanji_face, ch)
                    self.assertGreater(half_gap(m), 0.45 * half_width(m))
                    self.assertGreater(half_gap(m) / half_width(m), half_gap(source) / half_width(source))
        self.assertLess(half_width(s.mask("蘭", "region")), half_width(s.mask("日", "region")))

    def test_long_region_names_are_condensed_on_the_centre_line(self):
        s = style()
        full, squeezed = s.mask("宮", "region"), s.mask("宮", "region", max_aspect=0.7)
        self.assertLessEqual(squeezed.shape[1] / squeezed.shape[0], 0.75)
        self.assertGreater(full.shape[1] / full.shape[0], 0.85)
        self.assertAlmostEqual(half_width(squeezed), half_width(full), delta=0.2 * half_width(full))


class ClassNumberSpacing(unittest.TestCase):
    def test_two_class_digits_spread_across_the_field_of_three(self):
        def class_boxes(number, seed):
            rng = np.random.default_rng(seed)
            d = random_plate_description(rng)
            d = PlateDescription(d.region, number, d.kana, d.serial, d.color)
            return render_plate(d, Lettering.random(rng), rng, width=330).class_boxes

        def centre(box):  # boxes are (x, y, w, h)
            return box[0] + box[2] / 2

        for seed in range(4):
            with self.subTest(seed=seed):
                two, three = class_boxes("40", seed), class_boxes("581", seed)
                pitch_two = centre(two[1]) - centre(two[0])
                pitch_three = (centre(three[2]) - centre(three[0])) / 2
                self.assertGreater(pitch_two, 1.5 * pitch_three)
                # Spread digits are drawn wider, with a gap between them, not as a three-digit field with
                # its middle glyph missing.
                self.assertGreater(min(b[2] for b in two), 1.2 * three[1][2])
                self.assertLess(two[0][0] + two[0][2], two[1][0])


class SignText(unittest.TestCase):
    def test_a_sign_line_holds_every_character_at_the_asked_height(self):
        s = style()
        for text, height in [("03-1234", 48), ("営業中 ¥980", 30), ("58A わ", 12)]:
            with self.subTest(text=text):
                m = lettering.text_mask(s, text, height)
                self.assertEqual(m.shape[0], height)
                # One ink column run per character and space-separated word: nothing dropped or fused.
                cols = (m >= 128).any(0).astype(np.int8)
                runs = int((np.diff(np.concatenate([[0], cols])) == 1).sum())
                self.assertGreaterEqual(runs, len(text.replace(" ", "")) - 1)


class Sources(unittest.TestCase):
    def test_the_lettering_never_draws_from_a_held_out_font(self):
        rng = np.random.default_rng(4)
        for _ in range(300):
            s = Lettering.random(rng)
            self.assertIn(s.kana_face, fonts.TRAIN_FONTS)
            self.assertIn(s.kanji_face, fonts.TRAIN_FONTS)
        self.assertEqual(fonts.split_of(s), "train")
        with self.assertRaises(RuntimeError):
            lettering.source_faces(tuple(f.name for f in fonts.TEST_FONTS))
        used = set()
        real = fonts.glyph_mask

        def spy(face, ch):
            used.add(face)
            return real(face, ch)
        lettering._mask.cache_clear()
        lettering._centre_line.cache_clear()
        with mock.patch.object(fonts, "glyph_mask", spy):
            for region in labels.table("regions")[:40]:
                render_plate(PlateDescription(region, "3A0", "ぬ", 1234, "green"), Lettering.random(rng), rng, width=120)
        self.assertTrue(used)
        self.assertFalse(used & set(fonts.TEST_FONTS), used & set(fonts.TEST_FONTS))

    def test_glyph_source_shares(self):
        train = fonts.available("train")
        for split, share, lo, hi in [("train", None, 0.4, 0.6), ("train", 0.0, 0.0, 0.0), ("test", None, 0.0, 0.0),
                                     ("train", 1.0, 1.0, 1.0), ("test", 0.3, 0.2, 0.4)]:
            with self.subTest(split=split, share=share):
                rng = np.random.default_rng(8)
                picks = [fonts.glyph_source(rng, split, lettering_share=share) for _ in range(400)]
                lettered = sum(isinstance(p, Lettering) for p in picks) / len(picks)
                self.assertTrue(lo <= lettered <= hi, lettered)
                for p in picks:
                    if not isinstance(p, Lettering):
                        self.assertIn(p, fonts.available(split))
        # Without lettering the pick draws what scenes drew before it existed.
        a, b = np.random.default_rng(3), np.random.default_rng(3)
        self.assertEqual([fonts.glyph_source(a, "train", train, 0.0) for _ in range(20)],
                         [train[b.integers(len(train))] for _ in range(20)])
        self.assertEqual(a.random(), b.random())


class DesktopPathUnchanged(unittest.TestCase):
    # SHA-256 of images, masks and boxes of fifteen desktop-font plates, taken before the lettering was
    # added (Debian 12 fonts, Pillow and OpenCV as installed by scripts/setup-deps).
    REFERENCE = "a825de5a45431f3aad31b9ebd48938b4f45a6612fceb5a8cb40ddd12d405690b"

    def test_desktop_fonts_draw_the_same_plates_as_before(self):
        h = hashlib.sha256()
        for i, face in enumerate(fonts.available("train")[:3] + fonts.available("test")[:2]):
            rng = np.random.default_rng(100 + i)
            for _ in range(3):
                r = render_plate(random_plate_description(rng), face, rng, width=None)
                h.update(r.image.tobytes())
                h.update(r.text_mask.tobytes())
                h.update(repr(r.glyphs()).encode())
        self.assertEqual(h.hexdigest(), self.REFERENCE)


if __name__ == "__main__":
    unittest.main()
