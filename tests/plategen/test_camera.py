"""Checks the camera model's steps and the camera scenes: truth that still sits on the plate's ink after every
warp, crop and enlargement, steps that behave as the physics they stand for, and evaluation scenes that stay
exactly as they were."""

import hashlib
import json
import os
import sys
import unittest
from unittest import mock

import cv2
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "plategen"))

from plategen import (camera, camera_scene, damage, fonts, generate_scene, mount, random_plate_description,  # noqa: E402
                      reframe, render_plate)


def scene_digest(img, truth):
    d = hashlib.sha256(img.tobytes())
    d.update(json.dumps(truth, sort_keys=True, ensure_ascii=False).encode())
    return d.hexdigest()[:16]


def test_picture(w=97, h=61):
    """Odd-sized, textured, with sharp edges, a colour edge and a highlight, so every step has work to do."""
    rng = np.random.default_rng(3)
    img = np.zeros((h, w, 3), np.uint8)
    img[:, : w // 2] = (40, 60, 200)
    img[:, w // 2:] = (200, 120, 30)
    cv2.putText(img, "12-34", (5, h // 2 + 8), cv2.FONT_HERSHEY_SIMPLEX, 0.8, (250, 250, 250), 2)
    cv2.circle(img, (w - 12, 10), 5, (255, 255, 255), -1)
    return np.clip(img.astype(np.int16) + rng.integers(-10, 11, img.shape), 0, 255).astype(np.uint8)


def run_scene(seed, **kw):
    """A real-profile scene plus the plate renders behind its truth entries (truth keeps placement order)."""
    renders = []
    original = camera_scene.plate_truth

    def recording(plate, *a, **k):
        renders.append(plate)
        return original(plate, *a, **k)
    with mock.patch.object(camera_scene, "plate_truth", recording):
        img, truth = generate_scene(np.random.default_rng(seed), split="train", profile="real", **kw)
    assert len(renders) == len(truth["plates"])
    return img, truth, renders


def ink_alignment(img, p, render, shift=(0.0, 0.0)):
    """Correlation, inside the plate, between the picture's darkness (lightness on dark plates) and the
    plate's own ink mapped into the picture by its truth homography, moved by `shift` picture pixels."""
    H = np.array([[1, 0, shift[0]], [0, 1, shift[1]], [0, 0, 1]]) @ np.float64(p["plate_to_scene"])
    size = (img.shape[1], img.shape[0])
    ink = cv2.warpPerspective(render.text_mask.astype(np.float32), H, size, flags=cv2.INTER_LINEAR)
    inside = cv2.warpPerspective(np.ones(render.text_mask.shape, np.float32), np.float64(p["plate_to_scene"]), size) > 0.99
    grey = cv2.cvtColor(img, cv2.COLOR_BGR2GRAY).astype(np.float32)
    seen = grey if p["color"] in ("green", "black") else 255.0 - grey
    a, b = ink[inside], seen[inside]
    return float(np.corrcoef(a, b)[0, 1])


class CameraSceneTruth(unittest.TestCase):
    CASES = [  # (name, scene keywords, seeds)
        ("enlarged crop", dict(kind="crop", upscale=True), range(6)),
        ("plain crop", dict(kind="crop", upscale=False), range(6)),
        ("frame", dict(kind="frame", size=(1280, 720), n_plates=3, distractors=4), range(3)),
        ("4K frame", dict(kind="frame", size=(3840, 2160), n_plates=2, distractors=2), range(1)),
        ("side-view crop", dict(kind="crop", upscale=False, side_view_share=1.0), range(4)),
        ("side-view frame", dict(kind="frame", size=(1280, 720), n_plates=3, distractors=4, side_view_share=1.0),
         range(2)),
    ]

    def test_truth_lies_on_the_plate_ink_after_warp_crop_and_upscale(self):
        for name, kw, seeds in self.CASES:
            for seed in seeds:
                img, truth, renders = run_scene([seed, 40], strength=0.0, night=False, video=False, **kw)
                self.assertEqual((truth["width"], truth["height"]), (img.shape[1], img.shape[0]))
                for p, r in zip(truth["plates"], renders):
                    with self.subTest(kind=name, seed=seed, plate=p["areas"]):
                        H = np.float64(p["plate_to_scene"])
                        pw, ph = p["plate_size"]
                        corners = damage.transform_points(H, [[0, 0], [pw, 0], [pw, ph], [0, ph]])
                        np.testing.assert_allclose(corners, p["quad"], atol=0.2)
                        self.assertTrue((corners >= 0).all() and (corners[:, 0] <= img.shape[1]).all()
                                        and (corners[:, 1] <= img.shape[0]).all())
                        # Each glyph box holds ink in the plate's own pixels (on 50 px plates a stroke may be
                        # thinner than a pixel, so its peak stays under full ink).
                        for g in p["glyphs"]:
                            x, y, w, h = g["box"]
                            self.assertGreater(int(r.text_mask[y:y + h, x:x + w].max()), 64)
                        aligned = ink_alignment(img, p, r)
                        step = max(1.5, 0.025 * p["plate_width"])
                        shifted = max(ink_alignment(img, p, r, (dx, dy))
                                      for dx, dy in ((step, 0), (-step, 0), (0, step), (0, -step)))
                        self.assertGreater(aligned, 0.25)
                        self.assertGreater(aligned, shifted + 0.04)

    def test_tiles_of_a_large_frame_carry_the_plates_that_lie_in_them(self):
        img, truth, renders = run_scene([2, 44], kind="frame", size=(3840, 2160), n_plates=5, distractors=0,
                                        strength=0.0, night=False, video=False)
        seen = 0
        for box, size in (((0, 0, 1920, 1080), None), ((1280, 720, 3840, 2160), (1280, 720)),
                          ((960, 540, 2880, 1620), (960, 540))):
            view, inside, cut = reframe.reframe(img, truth["plates"], box, size, cv2.INTER_AREA)
            for q in inside:
                r = renders[[p["areas"] for p in truth["plates"]].index(q["areas"])]
                with self.subTest(box=box, plate=q["areas"]):
                    self.assertGreater(ink_alignment(view, q, r), 0.25)
                    seen += 1
            for q in cut:
                c = np.float64(q["quad"])
                self.assertTrue((c < 0).any() or (c[:, 0] > view.shape[1]).any() or (c[:, 1] > view.shape[0]).any())
        self.assertGreater(seen, 0)

    def test_crops_are_filled_by_their_plate_and_frames_hold_small_plates(self):
        widths = []
        for seed in range(12):
            img, truth, _ = run_scene([seed, 41], kind="crop")
            p, = truth["plates"]
            with self.subTest(seed=seed):
                self.assertGreater(p["rect"][2], 0.6 * img.shape[1])
                if truth["upscale"] == 1.0:
                    self.assertLess(img.shape[1], 260)
        for seed in range(3):
            img, truth, _ = run_scene([seed, 42], kind="frame", size=(3840, 2160), n_plates=4)
            self.assertEqual(img.shape, (2160, 3840, 3))
            widths += [p["plate_width"] for p in truth["plates"]]
        self.assertTrue(all(50 <= w <= 400 for w in widths), widths)
        self.assertLess(min(widths), 100, widths)

    def test_side_views_narrow_the_plates(self):
        def narrowing(share):
            ratios = []
            for seed in range(10):
                _img, truth, _ = run_scene([seed, 45], kind="crop", side_view_share=share)
                p, = truth["plates"]
                q = np.float64(p["quad"])
                width = (np.linalg.norm(q[1] - q[0]) + np.linalg.norm(q[2] - q[3])) / 2
                height = (np.linalg.norm(q[3] - q[0]) + np.linalg.norm(q[2] - q[1])) / 2
                ratios.append(width / height / (p["plate_size"][0] / p["plate_size"][1]))
            return np.array(ratios)
        seen_from_beside, seen_from_ahead = narrowing(1.0), narrowing(0.0)
        self.assertLess(seen_from_beside.max(), 1.0)
        self.assertLess(seen_from_beside.mean(), 0.85)
        self.assertGreater(seen_from_ahead.min(), 0.95)

    def test_a_scene_is_a_function_of_its_seed(self):
        for kw in (dict(kind="crop", night="ir"), dict(kind="frame", size=(1280, 720), night="colour"), dict()):
            a, ta, _ = run_scene([5, 43], **kw)
            b, tb, _ = run_scene([5, 43], **kw)
            self.assertEqual(scene_digest(a, ta), scene_digest(b, tb))


class Mounting(unittest.TestCase):
    def test_frames_and_covers_stay_in_place_and_frames_never_touch_the_lettering(self):
        rng = np.random.default_rng(12)
        faces = fonts.available("train")
        for width in (50, 120, 400):
            for seed in range(15):
                plate = render_plate(random_plate_description(rng), faces[seed % len(faces)], rng, width=width)
                ph, pw = plate.image.shape[:2]
                patch = np.full((ph * 2, pw * 2, 3), 90, np.uint8)
                x, y = pw // 2, ph // 2
                patch[y:y + ph, x:x + pw] = plate.image
                before = patch.copy()
                with self.subTest(width=width, seed=seed):
                    mount.plate_frame(patch, (x, y, pw, ph), np.random.default_rng(seed))
                    self.assertFalse(np.array_equal(patch, before))
                    for _, _, (bx, by, bw, bh) in plate.glyphs():
                        box = np.s_[y + by:y + by + bh, x + bx:x + bx + bw]
                        np.testing.assert_array_equal(patch[box], before[box])
                    framed = patch.copy()
                    mount.cover(patch, (x, y, pw, ph), np.random.default_rng(seed))
                    changed = np.argwhere((patch != framed).any(axis=2))
                    self.assertTrue(len(changed))
                    margin = max(1, round(pw * 0.03))
                    self.assertTrue((changed.min(0) >= [y - margin, x - margin]).all()
                                    and (changed.max(0) < [y + ph + margin, x + pw + margin]).all())


class EvaluationScenesUnchanged(unittest.TestCase):
    # Digests of the default scenes as the evaluation has always drawn them. The camera profile must not move
    # them; if the plate renderer or fonts change them on purpose, these are recomputed with that change.
    DIGESTS = [
        ((1, 0), {}, "ec1c70dd01cc7e60"),
        ((2, 0), {}, "2cf2d34c7d36e2eb"),
        ((6, 0), {"size": (1280, 720), "n_plates": 2}, "6c92d2561614d393"),
        ((7, 0), {"n_plates": 0, "distractors": 0}, "644a71fe2b0a7802"),
    ]

    # The camera pictures of the crop evaluation and the video tests, which training options must not move.
    CAMERA_DIGESTS = [
        ((7, 0), dict(kind="crop", lettering_share=0.0), "96e032308b4ca679"),
        ((7, 1), dict(kind="crop", lettering_share=0.0), "d869207ad3719eee"),
        ((8, 5), dict(kind="crop", lettering_share=1.0, video=True), "3131a1d5b1d12819"),
        ((3, 2), dict(kind="frame", size=(1280, 720), video=True), "b855645a5150019d"),
    ]

    def test_default_scenes_keep_their_pixels_and_truth(self):
        for seed, kw, digest in self.DIGESTS:
            with self.subTest(seed=seed, **{k: str(v) for k, v in kw.items()}):
                self.assertEqual(scene_digest(*generate_scene(np.random.default_rng(list(seed)), **kw)), digest)

    def test_camera_scenes_keep_their_pixels_and_truth(self):
        for seed, kw, digest in self.CAMERA_DIGESTS:
            with self.subTest(seed=seed, **{k: str(v) for k, v in kw.items()}):
                rng = np.random.default_rng(list(seed))
                self.assertEqual(scene_digest(*camera_scene.generate_real_scene(rng, split="test", **kw)), digest)


class CameraSteps(unittest.TestCase):
    STEPS = [
        ("defocus", lambda img, rng: camera.defocus(img, rng, 2.5)),
        ("motion", lambda img, rng: camera.motion(img, rng, 7.0)),
        ("bloom", lambda img, rng: camera.bloom(img, rng, threshold=200, amount=1.0)),
        ("colour", camera.colour_response),
        ("exposure", lambda img, rng: camera.exposure(img, rng, gain=1.8)),
        ("noise", camera.sensor_noise),
        ("chroma 4:2:0", lambda img, rng: camera.chroma_subsample(img, rng, "420")),
        ("chroma 4:1:1", lambda img, rng: camera.chroma_subsample(img, rng, "411")),
        ("sharpen", camera.sharpen),
        ("interlace comb", lambda img, rng: camera.interlace(img, rng, "comb", 3)),
        ("interlace double", lambda img, rng: camera.interlace(img, rng, "double")),
        ("jpeg 30", lambda img, rng: camera.jpeg(img, rng, 30)),
        ("video blocks", camera.video_blocks),
        ("night ir", lambda img, rng: camera.night(img, rng, ir=True)),
        ("night colour", lambda img, rng: camera.night(img, rng, ir=False)),
        ("light gradient", damage.light_gradient),
        ("camera", lambda img, rng: camera.camera(img, rng, 1.5)),
        ("camera night", lambda img, rng: camera.camera(img, rng, 0.5, night_mode=True, video=True)),
    ]

    def test_steps_keep_shape_and_type_change_the_picture_and_repeat_per_seed(self):
        for w, h in ((97, 61), (40, 17)):
            img = test_picture(w, h)
            for name, fn in self.STEPS:
                with self.subTest(step=name, size=(w, h)):
                    a = fn(img.copy(), np.random.default_rng(9))
                    b = fn(img.copy(), np.random.default_rng(9))
                    self.assertEqual((a.shape, a.dtype), (img.shape, img.dtype))
                    np.testing.assert_array_equal(a, b)
                    self.assertGreater(float(np.abs(a.astype(np.int16) - img).mean()), 0.2)

    def test_noise_grows_with_gain(self):
        flat = np.full((120, 160, 3), 60, np.uint8)
        quiet, loud = (float(camera.sensor_noise(flat, np.random.default_rng(1), level).astype(np.float32).std())
                       for level in (0.05, 0.9))
        self.assertGreater(loud, 2.5 * quiet)

    def test_infrared_night_lights_the_plate_ground_and_darkens_the_rest(self):
        img = np.full((90, 160, 3), 128, np.uint8)
        retro = np.zeros((90, 160), np.uint8)
        retro[30:60, 50:110] = 255
        for seed in range(5):
            out = camera.night(img, np.random.default_rng(seed), retro, ir=True)
            grey = out.astype(np.float32).mean(axis=2)
            with self.subTest(seed=seed):
                self.assertGreater(grey[retro > 0].mean(), 150)
                self.assertLess(grey[retro == 0].mean(), 90)
                self.assertLess(float(np.abs(out[..., 0].astype(np.int16) - out[..., 2]).max()), 30)

    def test_chroma_subsampling_bleeds_colour_but_keeps_brightness(self):
        img = np.zeros((32, 33, 3), np.uint8)
        img[:, :17] = (20, 20, 220)   # red, up to an odd column
        img[:, 17:] = (220, 60, 20)   # blue
        for mode in ("420", "411"):
            out = camera.chroma_subsample(img, np.random.default_rng(2), mode)
            with self.subTest(mode=mode):
                y_in = cv2.cvtColor(img, cv2.COLOR_BGR2YCrCb)[..., 0].astype(np.int16)
                ycc = cv2.cvtColor(out, cv2.COLOR_BGR2YCrCb).astype(np.int16)
                self.assertLess(int(np.abs(ycc[..., 0] - y_in)[:, 4:-4].max()), 40)
                cr_in = cv2.cvtColor(img, cv2.COLOR_BGR2YCrCb)[..., 1].astype(np.int16)
                self.assertGreater(int(np.abs(ycc[:, 14:20, 1] - cr_in[:, 14:20]).max()), 20)


if __name__ == "__main__":
    unittest.main()
