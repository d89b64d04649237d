"""Command line: python3 -m plategen scenes OUT_DIR [-n N] [--seed S] [--split test|train] [--size WxH] [--jobs J]"""

import argparse
import sys

from .writer import write_scenes


def main(argv=None):
    ap = argparse.ArgumentParser(prog="plategen", description="Writes synthetic plate scenes with ground truth.")
    sub = ap.add_subparsers(dest="cmd", required=True)
    sc = sub.add_parser("scenes", help="JPEG scenes plus truth.json")
    sc.add_argument("out_dir")
    sc.add_argument("-n", "--count", type=int, default=20)
    sc.add_argument("--seed", type=int, default=1)
    sc.add_argument("--split", choices=["train", "test"], default="test")
    sc.add_argument("--size", help="WxH, e.g. 1280x720 (mixed sizes when absent)")
    sc.add_argument("--jobs", type=int, default=1)
    sc.add_argument("--quality", default="75-95", help="JPEG quality range, e.g. 60-80")
    sc.add_argument("--truth", help="truth file (default OUT_DIR/truth.json)")
    sc.add_argument("--index", type=int, nargs="+", help="write only the scenes with these numbers")
    a = ap.parse_args(argv)
    size = tuple(int(v) for v in a.size.lower().split("x")) if a.size else None
    q = [int(v) for v in a.quality.split("-")]
    truths = write_scenes(a.out_dir, a.count, a.seed, a.split, size, a.jobs, (q[0], q[-1]), a.truth, a.index)
    print(f"{len(truths)} scenes, {sum(len(t['plates']) for t in truths)} plates -> {a.out_dir}")


if __name__ == "__main__":
    sys.exit(main())
