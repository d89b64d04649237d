"""Reading of plate crops as real cameras and trackers deliver them: generated pictures of one plate of 45 to
160 px filling the picture (cut with the margins a tracker or a person leaves, up to half the plate's height
above and below it; some enlarged 2 to 4 times), with the camera model
applied at the plate's final size (blur, video compression, night and infrared pictures), in held-out fonts,
read by a build's `qorvax` tool. Crop i depends only on (seed, i).

    /usr/bin/python3 eval/camera_crops.py --build build/release [-n 300] [--seed S] [--lettering-share 0.5]
        [--min-exact PCT] [--min-detection PCT] [--max-false-per-image N]

`--lettering-share` draws that share of the plates in the plate makers' lettering instead of a held-out font
(the lettering's styles are drawn afresh, but training sees the same lettering, so report those figures apart).
"""

import argparse
import json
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
from large_frames import width_group  # noqa: E402
from plategen.camera_scene import generate_real_scene  # noqa: E402
from plategen.workers import worker_pool  # noqa: E402

DEFAULT_SEED = 20261225


def _one(job):
    i, out_dir, seed, lettering_share, side_view_share = job
    rng = np.random.default_rng([seed, i])
    img, truth = generate_real_scene(rng, split="test", kind="crop", lettering_share=lettering_share,
                                     side_view_share=side_view_share)
    name = f"crop_{i:04d}.png"
    cv2.imwrite(os.path.join(out_dir, name), img)
    truth["image"] = name
    return truth


def write_crops(out_dir, count, seed, lettering_share, jobs, side_view_share=0.0):
    os.makedirs(out_dir, exist_ok=True)
    with worker_pool(jobs) as pool:
        return pool.map(_one, [(i, out_dir, seed, lettering_share, side_view_share) for i in range(count)])


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default="build/release")
    ap.add_argument("-n", "--count", type=int, default=300, help="number of crops")
    ap.add_argument("--seed", type=int, default=DEFAULT_SEED)
    ap.add_argument("--lettering-share", type=float, default=0.0)
    ap.add_argument("--side-view-share", type=float, default=0.0,
                    help="share of the plates seen from beside the car's path (narrowed to 0.55 to 0.9)")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--keep", metavar="DIR", help="write the crops to DIR (truth to DIR.truth.json) and keep them")
    ap.add_argument("--misreads", type=int, default=0, help="how many misread plates to list")
    ap.add_argument("--cli-arg", action="append", default=[], help="extra argument for the tool (repeatable)")
    run_eval.add_floor_options(ap, "the share of crops found", "false plates per crop")
    args = ap.parse_args(argv)
    cli = run_eval.find_cli(args.build)
    with tempfile.TemporaryDirectory(prefix="qorvax-crops-") as tmp:
        image_dir = args.keep or os.path.join(tmp, "images")
        truths = write_crops(image_dir, args.count, args.seed, args.lettering_share, args.jobs,
                             args.side_view_share)
        if args.keep:
            with open(args.keep.rstrip("/") + ".truth.json", "w", encoding="utf-8") as f:
                json.dump(truths, f, ensure_ascii=False, indent=1)
        outputs, _wall = run_eval.run_cli(cli, image_dir, args.jobs, args.cli_arg)
    tally, groups = scoring.Tally(), {}
    for truth in truths:
        out = outputs.get(truth["image"])
        exact_before, detected_before = tally.exact, tally.detected
        tally.add(truth, out)
        g = groups.setdefault(width_group(truth["plates"][0]["plate_width"]), [0, 0, 0])
        g[0] += 1
        g[1] += tally.detected - detected_before
        g[2] += tally.exact - exact_before
    ms = sum(tally.ms) / len(tally.ms) if tally.ms else float("nan")
    print(f"{tally.images} crops (seed {args.seed}, lettering share {args.lettering_share})")
    print(f"  found {run_eval.pct(tally.detected, tally.plates)} ({tally.detected}), exact "
          f"{run_eval.pct(tally.exact, tally.plates)} ({tally.exact}), false plates {tally.false_plates}, "
          f"engine {ms:.1f} ms per crop")
    print("  per area: " + ", ".join(f"{a} {run_eval.pct(n, tally.plates).strip()}"
                                     for a, n in zip(scoring.AREAS, tally.area_ok)))
    print("  by plate width (found, exact): " + ", ".join(
        f"{k} {run_eval.pct(v[1], v[0]).strip()} {run_eval.pct(v[2], v[0]).strip()} (n={v[0]})"
        for k, v in sorted(groups.items())))
    for image, want, got in tally.misreads[:args.misreads]:
        print(f"  {image}: truth {run_eval.plate_text(want)}  read {run_eval.plate_text(got)}")
    return run_eval.finish(run_eval.figures(tally), args)


if __name__ == "__main__":
    sys.exit(main())
