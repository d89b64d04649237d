"""Evaluation of the whole library on generated scenes in held-out fonts, or on the labelled real photos.

Generates seeded scenes (plates in TEST fonts only, which training never sees), runs the `qorvax`
command-line tool of a build over them and prints the plate detection rate, false plates per image,
whole-plate exact rate, per-area rates and milliseconds per image, with breakdowns and the first
misreads. `--real` scores the tool on the real photos against their labels instead (see real_scoring.py).
`--min-exact`, `--min-detection` and `--max-false-per-image` turn a run into a check that fails below a floor.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(REPO, "tools", "plategen"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import real_scoring  # noqa: E402
import scoring  # noqa: E402

LABELS_DIR = os.path.join(REPO, "cpu_engine", "models")
REAL_DIR = os.path.normpath(os.path.join(REPO, "..", "shared", "real-plates"))
REAL_RECTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "real_plates.tsv")
DEFAULT_SEED = 20240601
CLI_PLACES = ("bin/qorvax", "tools/qorvax/qorvax", "qorvax")


def find_cli(build):
    for base in (os.path.abspath(build), os.path.join(REPO, build)):
        for rel in CLI_PLACES:
            path = os.path.join(base, rel)
            if os.path.isfile(path) and os.access(path, os.X_OK):
                return path
    raise SystemExit(f"run-eval: no qorvax tool under {build} (looked for {', '.join(CLI_PLACES)}); build it first")


def parse_objects(text):
    """The tool prints one JSON object per image; accept them on one line each, pretty-printed or in a list."""
    dec, pos, out = json.JSONDecoder(), 0, []
    while True:
        while pos < len(text) and text[pos] in " \t\r\n,[]":
            pos += 1
        if pos >= len(text):
            return out
        obj, pos = dec.raw_decode(text, pos)
        out.extend(obj if isinstance(obj, list) else [obj])


def run_cli(cli, image_dir, jobs, extra):
    cmd = [cli, "recognize", "--format", "json", "--labels", LABELS_DIR, "--jobs", str(jobs), *extra, image_dir]
    start = time.monotonic()
    proc = subprocess.run(cmd, capture_output=True, text=True)
    wall = time.monotonic() - start
    if proc.returncode != 0:
        sys.stderr.write(proc.stderr)
        raise SystemExit(f"run-eval: {' '.join(cmd)} exited with {proc.returncode}")
    by_image = {}
    for obj in parse_objects(proc.stdout):
        by_image[os.path.basename(str(obj.get("image", "")))] = obj
    return by_image, wall


def pct(n, d):
    return f"{100.0 * n / d:5.1f}%" if d else "  n/a"


def plate_text(areas):
    """A plate's four areas as the tool reports them, region and kana named; "(not found)" for None."""
    from plategen import labels
    if areas is None:
        return "(not found)"
    def name(table, v):
        return table[int(v)] if v.isdigit() and int(v) < len(table) else f"?{v}"
    return f"{name(labels.table('regions'), areas[0])} {areas[1]} {name(labels.table('kana'), areas[2])} {areas[3]}"


def figures(t):
    """The figures of a tally that floors apply to, with their names."""
    return {
        "exact": (100.0 * t.rate(t.exact), "whole-plate exact rate"),
        "detection": (100.0 * t.rate(t.detected), "plate detection rate"),
        "false_per_image": (t.false_plates / max(1, t.images), "false plates per image"),
    }


def report(t, wall, jobs, seed, show_misreads):
    print(f"scenes {t.images} (seed {seed}, held-out fonts), plates {t.plates}")
    print(f"plate detection rate    {pct(t.detected, t.plates)}  ({t.detected}/{t.plates})")
    print(f"false plates per image  {t.false_plates / max(1, t.images):.3f}  ({t.false_plates})")
    print(f"whole-plate exact rate  {pct(t.exact, t.plates)}  ({t.exact}/{t.plates})")
    print("per area: " + "  ".join(f"{a} {pct(n, t.plates)}" for a, n in zip(scoring.AREAS, t.area_ok)))
    engine_ms = sum(t.ms) / len(t.ms) if t.ms else float("nan")
    print(f"ms per image: {engine_ms:.1f} engine (processingTime), {1000.0 * wall / max(1, t.images):.1f} wall "
          f"(whole tool run with --jobs {jobs})")
    for kind in ("colour", "width", "font"):
        keys = sorted(k for k in t.groups if k[0] == kind)
        print(f"by {kind}: " + ", ".join(
            f"{k[1]} det {pct(t.groups[k][1], t.groups[k][0]).strip()} exact {pct(t.groups[k][2], t.groups[k][0]).strip()}"
            f" (n={t.groups[k][0]})" for k in keys))
    if show_misreads and t.misreads:
        print(f"misreads ({min(show_misreads, len(t.misreads))} of {len(t.misreads)}):")
        for image, want, got in t.misreads[:show_misreads]:
            print(f"  {image}: truth {plate_text(want)}  read {plate_text(got)}")
    return figures(t)


# Option name, measured figure, whether the option is a ceiling rather than a floor, and the figure's unit.
FLOORS = (("min_exact", "exact", False, "%"), ("min_detection", "detection", False, "%"),
          ("max_false_per_image", "false_per_image", True, ""))


def add_floor_options(ap, detection, false_plates):
    """The options of FLOORS, their help naming what a run measures as `detection` and `false_plates`."""
    ap.add_argument("--min-exact", type=float, metavar="PCT", help="fail when the whole-plate exact rate is lower")
    ap.add_argument("--min-detection", type=float, metavar="PCT", help=f"fail when {detection} is lower")
    ap.add_argument("--max-false-per-image", type=float, metavar="N", help=f"fail when {false_plates} exceed N")


def floor_failures(measured, args):
    """One message for every floor the run falls below (or ceiling it exceeds); empty when none is set."""
    out = []
    for option, key, ceiling, unit in FLOORS:
        limit = getattr(args, option, None)
        if limit is None:
            continue
        value, what = measured[key]
        if (value > limit) if ceiling else (value < limit):
            shown = f"{value:.1f}%" if unit == "%" else f"{value:.3f}"
            out.append(f"{what} {shown} is {'above the ceiling' if ceiling else 'below the floor'} {limit:g}{unit}"
                       f" (--{option.replace('_', '-')})")
    return out


def finish(measured, args):
    """The exit status of a run: 1 when a floor is missed, with the reasons on stderr."""
    failures = floor_failures(measured, args)
    for message in failures:
        sys.stderr.write(f"run-eval: FAILED: {message}\n")
    if failures:
        return 1
    limits = [f"--{option.replace('_', '-')} {getattr(args, option):g}" for option, *_ in FLOORS
              if getattr(args, option, None) is not None]
    if limits:
        print("floors met: " + ", ".join(limits))
    return 0


def evaluate(args):
    from plategen.writer import write_scenes
    count = args.count or (40 if args.short else 300)
    size = (1280, 720) if args.short else None
    cli = args.cli or find_cli(args.build)
    with tempfile.TemporaryDirectory(prefix="qorvax-eval-") as tmp:
        # The truth stays out of the image folder, so that the tool sees only images.
        image_dir = args.keep or os.path.join(tmp, "images")
        truth_path = args.keep.rstrip("/") + ".truth.json" if args.keep else os.path.join(tmp, "truth.json")
        truths = write_scenes(image_dir, count, args.seed, "test", size, args.jobs, truth_path=truth_path)
        outputs, wall = run_cli(cli, image_dir, args.jobs, args.cli_arg)
    tally = scoring.Tally()
    for truth in truths:
        tally.add(truth, outputs.get(truth["image"]))
    measured = report(tally, wall, args.jobs, args.seed, args.misreads)
    missing = sum(1 for tr in truths if tr["image"] not in outputs)
    if missing:
        print(f"warning: the tool printed nothing for {missing} of {len(truths)} images")
    return finish(measured, args)


def print_reads(outputs, wall):
    """What the tool read on each photo, for a person to look at."""
    for name in sorted(outputs):
        obj = outputs[name]
        results = obj.get("results") or []
        print(f"{name}: {len(results)} plate(s), {obj.get('processingTime')} ms")
        for r in results:
            a = scoring.read_areas(r)
            print(f"  {r.get('display') or ' '.join(a)}"
                  f"  conf {r.get('conf')}  areas {r.get('areaConfidences')}  rect {r.get('rect')}")
    print(f"{len(outputs)} images, {1000.0 * wall / max(1, len(outputs)):.1f} ms per image (wall)")
    print()


def real_scale(text):
    value = float(text)
    if not 0.0 < value <= 1.0:
        raise argparse.ArgumentTypeError(f"{text} is not a factor above 0 and at most 1")
    return value


def real(args):
    from plategen import labels
    import real_report
    cli = args.cli or find_cli(args.build)
    if not os.path.isdir(args.real_dir):
        raise SystemExit(f"run-eval: no real photos at {args.real_dir}")
    try:
        plates = real_scoring.load_plates(os.path.join(args.real_dir, "labels.tsv"), args.real_rects)
    except (OSError, KeyError, ValueError) as e:
        raise SystemExit(f"run-eval: cannot read the real-photo labels and rectangles: {e}")
    if args.real_scale == 1.0:
        outputs, wall = run_cli(cli, args.real_dir, args.jobs, args.cli_arg)
    else:
        with tempfile.TemporaryDirectory(prefix="qorvax-real-") as tmp:
            plates = real_scoring.shrink_photos(args.real_dir, tmp, plates, args.real_scale)
            outputs, wall = run_cli(cli, tmp, args.jobs, args.cli_arg)
    if args.verbose:
        print_reads(outputs, wall)
    tally = real_scoring.RealTally(labels.table("regions"), labels.table("kana"))
    for name in sorted(set(real_scoring.photo_files(args.real_dir)) | set(plates)):
        tally.add(name, plates.get(name, []), outputs.get(name))
    if args.real_scale != 1.0:
        print(f"every photo shrunk to {args.real_scale:g} of its size before reading")
    measured = real_report.report(tally, wall, args.jobs, args.real_dir)
    return finish(measured, args)


def main(argv=None):
    ap = argparse.ArgumentParser(prog="run-eval", description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default="build/release", help="build directory holding the qorvax tool")
    ap.add_argument("--cli", help="path of the qorvax tool (overrides --build)")
    ap.add_argument("--cli-arg", action="append", default=[], help="extra argument for the tool (repeatable)")
    ap.add_argument("--short", action="store_true", help="about 40 scenes of 1280x720, for CI")
    ap.add_argument("-n", "--count", type=int, help="number of scenes (default 300, 40 with --short)")
    ap.add_argument("--seed", type=int, default=DEFAULT_SEED)
    ap.add_argument("--jobs", type=int, default=max(1, min(4, os.cpu_count() or 1)))
    ap.add_argument("--keep", metavar="DIR", help="write the scenes to DIR (truth to DIR.truth.json) and keep them")
    ap.add_argument("--misreads", type=int, default=10, help="how many misread plates to list")
    ap.add_argument("--real", action="store_true", help="score the labelled real photos instead")
    ap.add_argument("--real-dir", default=REAL_DIR, help="folder of the real photos and their labels.tsv")
    ap.add_argument("--real-rects", default=REAL_RECTS, help="plate rectangles of the real photos")
    ap.add_argument("--real-scale", type=real_scale, default=1.0,
                    help="with --real, shrink every photo by this factor (0 to 1) before reading it: the same "
                         "plates at lower resolution")
    ap.add_argument("--verbose", action="store_true", help="with --real, first print what was read on each photo")
    add_floor_options(ap, "the detection rate (found plates with --real)",
                      "false plates per image (extra plates per photo with plates with --real)")
    args = ap.parse_args(argv)
    return real(args) if args.real else evaluate(args)


if __name__ == "__main__":
    sys.exit(main())
