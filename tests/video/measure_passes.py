"""Measures `qorvax video` on many generated test videos: the share of vehicle passes read exactly against the
share of their single frames read exactly, over a range of video seeds, and what went wrong in each pass that
is not exact (split, merged, missed, or which area the vote got wrong and how the frames read it).
Tracker and vote changes are chosen on one range of seeds and reported on another; say which.
Run with Debian's /usr/bin/python3:
  measure_passes.py --tool build/x/bin/qorvax --engine-root build/x/lib --seeds 1001-1100 [--cars 3] [--work DIR]
Videos are cached in the work folder by seed and car count; the tool's output is written beside them."""

import argparse
import collections
import concurrent.futures
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def seed_range(text):
    seeds = []
    for part in text.split(","):
        first, _, last = part.partition("-")
        seeds.extend(range(int(first), int(last or first) + 1))
    return seeds


def make_video(work, seed, cars):
    folder = os.path.join(work, f"seed{seed}-cars{cars}")
    if not os.path.exists(os.path.join(folder, "truth.json")):
        subprocess.run([sys.executable, "-B", os.path.join(HERE, "make_video.py"), folder, "--cars", str(cars),
                        "--seed", str(seed)], check=True)
    return folder


def run_tool(args, folder):
    out = os.path.join(folder, "out.jsonl")
    with open(out, "w", encoding="utf-8") as f:
        subprocess.run([args.tool, "video", "--engine-root", args.engine_root, "--frames", "--jobs", str(args.jobs),
                        os.path.join(folder, "passes.avi")], stdout=f, check=True)
    with open(out, encoding="utf-8") as f:
        return [json.loads(line) for line in f]


def spans_meet(a_first, a_last, b_first, b_last):
    return a_first <= b_last and b_first <= a_last


def area_fault(area, want, got, frames):
    """How one wrongly voted area differs, and how the pass's single frames read it."""
    reads = collections.Counter(p["areaPlates"][area] for p in frames)
    right = reads.get(want, 0)
    voted = reads.get(got, 0)
    if area in (1, 3) and len(want) != len(got):
        kind = "length"
    elif area in (1, 3):
        kind = "chars:" + "".join("^" if w != g else "." for w, g in zip(want, got))
    else:
        kind = "label"
    return f"area {area} {kind} want {want!r} got {got!r} (frames: {right} right, {voted} as voted, " \
           f"{len(frames)} read)"


def score_video(seed, truth, lines):
    frames = {l["frame"]: l["recognition"]["results"] for l in lines if l["event"] == "frame"}
    passes = [l for l in lines if l["event"] == "pass"]
    result = {"passes": 0, "exact": 0, "frames": 0, "frameExact": 0, "faults": [], "extraPasses": 0}
    claimed = set()
    for n, want in enumerate(truth["passes"]):
        first, last = want["firstFrame"], want["lastFrame"]
        result["passes"] += 1
        plates = []
        for i in range(first, last + 1):
            result["frames"] += 1
            read = frames.get(i, [])
            plates.extend(read)
            if any(p["areaPlates"] == want["areas"] for p in read):
                result["frameExact"] += 1
        meeting = [k for k, p in enumerate(passes) if spans_meet(first, last, p["firstFrame"], p["lastFrame"])]
        claimed.update(meeting)
        where = f"seed {seed} pass {n}"
        if not meeting:
            result["faults"].append(f"{where}: missed ({len(plates)} plates read in its frames)")
            continue
        if len(meeting) > 1:
            result["faults"].append(f"{where}: split into {len(meeting)} passes " + ", ".join(
                f"[{passes[k]['firstFrame']}-{passes[k]['lastFrame']} {passes[k]['areaPlates']}]" for k in meeting))
            continue
        got = passes[meeting[0]]
        others = [m for m, t in enumerate(truth["passes"]) if m != n and
                  spans_meet(t["firstFrame"], t["lastFrame"], got["firstFrame"], got["lastFrame"])]
        if others:
            result["faults"].append(f"{where}: merged with pass {others}")
            continue
        if got["areaPlates"] == want["areas"]:
            result["exact"] += 1
            continue
        wrong = [area_fault(k, want["areas"][k], got["areaPlates"][k], plates)
                 for k in range(4) if got["areaPlates"][k] != want["areas"][k]]
        result["faults"].append(f"{where}: " + "; ".join(wrong))
    result["extraPasses"] = len(passes) - len(claimed)
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--engine-root", required=True)
    parser.add_argument("--seeds", required=True, type=seed_range, help="e.g. 1-50 or 1001-1100,2000")
    parser.add_argument("--cars", type=int, default=3)
    parser.add_argument("--jobs", type=int, default=2, help="the tool's --jobs")
    parser.add_argument("--runs", type=int, default=3, help="videos read by the tool at the same time")
    parser.add_argument("--work", default="/tmp/qvx-measure-passes")
    parser.add_argument("--make-jobs", type=int, default=4, help="videos rendered at the same time")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    with concurrent.futures.ThreadPoolExecutor(args.make_jobs) as pool:
        folders = list(pool.map(lambda s: make_video(args.work, s, args.cars), args.seeds))
    with concurrent.futures.ThreadPoolExecutor(args.runs) as pool:
        outputs = list(pool.map(lambda folder: run_tool(args, folder), folders))
    total = collections.Counter()
    faults = []
    for seed, folder, lines in zip(args.seeds, folders, outputs):
        with open(os.path.join(folder, "truth.json"), encoding="utf-8") as f:
            truth = json.load(f)
        r = score_video(seed, truth, lines)
        faults.extend(r.pop("faults"))
        total.update(r)
    for fault in faults:
        print(fault)
    print(f"seeds {args.seeds[0]}-{args.seeds[-1]} ({len(args.seeds)} videos, {args.cars} cars each)")
    print(f"passes read exactly: {total['exact']} of {total['passes']} "
          f"({100.0 * total['exact'] / max(total['passes'], 1):.1f} %); passes outside the truth: "
          f"{total['extraPasses']}")
    print(f"single frames read exactly: {total['frameExact']} of {total['frames']} "
          f"({100.0 * total['frameExact'] / max(total['frames'], 1):.1f} %)")


if __name__ == "__main__":
    main()
