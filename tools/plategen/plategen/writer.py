"""Writes numbered scenes and one truth file to a folder, reproducibly and in parallel.

Scene i is drawn from numpy's Generator seeded with (seed, i), so any scene can be regenerated on its
own and the output does not depend on the number of worker processes.
"""

import json
import os

import cv2
import numpy as np

from .scene import generate_scene
from .workers import worker_pool


def scene_name(i):
    return f"scene_{i:05d}.jpg"


def _one(job):
    i, out_dir, seed, split, size, quality, profile = job
    rng = np.random.default_rng([seed, i])
    img, truth = generate_scene(rng, split=split, size=size, profile=profile)
    q = int(rng.integers(quality[0], quality[1] + 1))
    name = scene_name(i)
    ok, buf = cv2.imencode(".jpg", img, [cv2.IMWRITE_JPEG_QUALITY, q])
    if not ok:
        raise RuntimeError(f"JPEG encoding failed for {name}")
    with open(os.path.join(out_dir, name), "wb") as f:
        f.write(buf.tobytes())
    truth["image"] = name
    truth["seed"] = [seed, i]
    return truth


def write_scenes(out_dir, count, seed=1, split="test", size=None, jobs=1, quality=(75, 95), truth_path=None,
                 indices=None, profile="default"):
    """Writes `count` JPEG scenes (or the scenes numbered `indices`) to `out_dir` and their truth, a JSON
    list in scene order, to `truth_path` (out_dir/truth.json by default). Returns the truth list.
    `profile` "real" writes camera scenes (see scene.generate_scene)."""
    os.makedirs(out_dir, exist_ok=True)
    work = [(i, out_dir, seed, split, size, quality, profile) for i in (range(count) if indices is None else indices)]
    if jobs > 1:
        with worker_pool(jobs) as pool:
            truths = pool.map(_one, work, chunksize=max(1, count // (jobs * 4)))
    else:
        truths = [_one(w) for w in work]
    with open(truth_path or os.path.join(out_dir, "truth.json"), "w", encoding="utf-8") as f:
        json.dump(truths, f, ensure_ascii=False, indent=1)
    return truths
