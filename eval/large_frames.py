"""Detection of small plates in large frames: generated scenes of 3840x2160 and 2688x1520 (and, for
comparison, 1280x720) whose plates are 50 to 150 px wide, in held-out fonts, read by a build's `qorvax` tool.

The scenes are composed like the evaluation's (plategen's background, distractors, cars with and without
plates) but with plates drawn from the given width range, which the evaluation's scenes (100 px and up) never
hold. Scene i depends only on (seed, size, i).

    /usr/bin/python3 eval/large_frames.py --build build/release [-n 40] [--size 3840x2160] [--widths 50-150]
"""

import argparse
import json
import math
import os
import sys
import tempfile

import cv2
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "plategen"))
sys.path.insert(0, HERE)

import run_eval  # noqa: E402
import scoring  # noqa: E402
from plategen import damage as aug  # noqa: E402
from plategen import fonts as fontlib  # noqa: E402
from plategen import labels, random_plate_description, render_plate  # noqa: E402
from plategen import scene as scenes  # noqa: E402
from plategen.workers import worker_pool  # noqa: E402

DEFAULT_SEED = 20261225
SIZES = ((3840, 2160), (2688, 1520))


def large_frame(rng, size, widths, n_plates):
    """A scene of `size` with `n_plates` plates of widths drawn log-uniformly from `widths` (min, max)."""
    faces = fontlib.available("test")
    W, H = size
    scale = W / 1280.0
    img = scenes._background(rng, W, H)
    n_distractors = int(rng.integers(4, 16))
    for _ in range(n_distractors):
        scenes._distractor(img, rng, faces, scale)
    car_names = labels.table("car_colors")
    taken, plates = [], []
    for _ in range(int(rng.integers(0, 4))):  # cars that show no plate, at the size of the plated ones
        name = car_names[rng.integers(len(car_names))]
        patch, alpha, _slot = scenes._car_patch(rng, int(rng.uniform(*widths)), scenes.CAR_BGR[name], rng.random() < 0.5)
        scenes._place_patch(img, patch, alpha, rng, taken, np.float32([[0, 0]]), margin=-10 ** 6)
    for _ in range(n_plates * 3):
        if len(plates) == n_plates:
            break
        plate_description = random_plate_description(rng)
        face = faces[rng.integers(len(faces))]
        pw = int(math.exp(rng.uniform(math.log(widths[0]), math.log(widths[1]))))
        plate = render_plate(plate_description, face, rng, width=pw, split_faces=faces)
        pimg = aug.augment(plate.image, rng, strength=0.4)
        ph = pimg.shape[0]
        car = car_names[rng.integers(len(car_names))]
        patch, alpha, (px, py) = scenes._car_patch(rng, pw, scenes.CAR_BGR[car], rng.random() < 0.5)
        patch[py:py + ph, px:px + pw] = pimg
        local = np.float32([[px, py], [px + pw, py], [px + pw, py + ph], [px, py + ph]])
        placed = scenes._place_patch(img, patch, alpha, rng, taken, local)
        if placed is None:
            continue
        quad, M, angle = placed
        to_scene = M @ np.array([[1, 0, px], [0, 1, py], [0, 0, 1]])
        plates.append(scenes.plate_truth(plate, quad, to_scene, car, angle, pw))
        taken.append(tuple(plates[-1]["rect"]))
    if rng.random() < 0.5:
        img = aug.noise(img, rng, max_sigma=6.0)
    if rng.random() < 0.3:
        img = cv2.GaussianBlur(img, (0, 0), rng.uniform(0.3, 0.9))
    return img, {"width": W, "height": H, "split": "test", "plates": plates}


def _one(job):
    i, out_dir, seed, size, widths = job
    rng = np.random.default_rng([seed, size[0], i])
    # About one frame in six shows no plate, the others one to three.
    n_plates = int(rng.choice([0, 1, 2, 3], p=[1 / 6, 1 / 2, 1 / 6, 1 / 6]))
    img, truth = large_frame(rng, size, widths, n_plates)
    name = f"frame_{size[0]}x{size[1]}_{i:04d}.jpg"
    cv2.imwrite(os.path.join(out_dir, name), img, [cv2.IMWRITE_JPEG_QUALITY, int(rng.integers(80, 96))])
    truth["image"] = name
    return truth


def write_frames(out_dir, count, seed, sizes, widths, jobs):
    os.makedirs(out_dir, exist_ok=True)
    work = [(i, out_dir, seed, size, widths) for size in sizes for i in range(count)]
    with worker_pool(jobs) as pool:
        return pool.map(_one, work)


def width_group(width):
    """The width groups of small plates, in which detection and reading are reported."""
    return "<80px" if width < 80 else "80-119px" if width < 120 else ">=120px"


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default="build/release")
    ap.add_argument("-n", "--count", type=int, default=40, help="frames per size")
    ap.add_argument("--size", action="append", help="WxH (repeatable; default 3840x2160 and 2688x1520)")
    ap.add_argument("--widths", default="50-150", help="plate widths in px, MIN-MAX")
    ap.add_argument("--seed", type=int, default=DEFAULT_SEED)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--keep", metavar="DIR", help="write the frames to DIR and keep them")
    ap.add_argument("--cli-arg", action="append", default=[], help="extra argument for the tool (repeatable)")
    args = ap.parse_args(argv)
    sizes = [tuple(int(v) for v in s.split("x")) for s in args.size] if args.size else list(SIZES)
    widths = tuple(int(v) for v in args.widths.split("-"))
    cli = run_eval.find_cli(args.build)
    with tempfile.TemporaryDirectory(prefix="qorvax-large-") as tmp:
        image_dir = args.keep or os.path.join(tmp, "images")
        truths = write_frames(image_dir, args.count, args.seed, sizes, widths, args.jobs)
        if args.keep:
            with open(args.keep.rstrip("/") + ".truth.json", "w", encoding="utf-8") as f:
                json.dump(truths, f, ensure_ascii=False, indent=1)
        outputs, wall = run_eval.run_cli(cli, image_dir, args.jobs, args.cli_arg)
    for size in sizes:
        tally, groups = scoring.Tally(), {}
        empty_frames = empty_false = 0
        chosen = [t for t in truths if (t["width"], t["height"]) == size]
        for truth in chosen:
            out = outputs.get(truth["image"])
            false_before = tally.false_plates
            tally.add(truth, out)
            if not truth["plates"]:
                empty_frames += 1
                empty_false += tally.false_plates - false_before
        # Detection by plate width, in this script's own groups.
        for truth in chosen:
            results = (outputs.get(truth["image"]) or {}).get("results") or []
            pairs = dict(scoring.match([tuple(p["rect"]) for p in truth["plates"]],
                                       [scoring.parse_rect(r.get("rect", [0, 0, 0, 0])) for r in results]))
            for ti, plate in enumerate(truth["plates"]):
                g = groups.setdefault(width_group(plate["plate_width"]), [0, 0])
                g[0] += 1
                g[1] += ti in pairs
        ms = sum(tally.ms) / len(tally.ms) if tally.ms else float("nan")
        print(f"{size[0]}x{size[1]}: {tally.images} frames, {tally.plates} plates of {widths[0]}-{widths[1]} px")
        print(f"  detection {run_eval.pct(tally.detected, tally.plates)} ({tally.detected}/{tally.plates}), "
              f"exact {run_eval.pct(tally.exact, tally.plates)}, false plates per frame "
              f"{tally.false_plates / max(1, tally.images):.3f} ({tally.false_plates}; {empty_false} on "
              f"{empty_frames} plate-free frames), engine {ms:.1f} ms per frame")
        print("  detection by width: " + ", ".join(
            f"{k} {run_eval.pct(v[1], v[0]).strip()} ({v[1]}/{v[0]})" for k, v in sorted(groups.items())))
    return 0


if __name__ == "__main__":
    sys.exit(main())
