"""Prints the figures of a real-photo run: rates over the scored plates, breakdowns, and every misread."""

import scoring
from real_scoring import IOU_MATCH, WIDTH_BUCKETS


def pct(n, d):
    return f"{100.0 * n / d:5.1f}%" if d else "  n/a"


def text(areas):
    return "not found" if areas is None else " ".join(areas)


def confidences(values):
    return "" if values is None else "  area conf [" + ", ".join(f"{float(v):.2f}" for v in values) + "]"


def breakdown(tally, title, groups):
    parts = []
    for name, outcomes in groups.items():
        plates, found, exact, _ = tally.counts(outcomes)
        parts.append(f"{name} found {pct(found, plates).strip()} exact {pct(exact, plates).strip()} (n={plates})")
    print(f"by {title}: " + ", ".join(parts))


def report(tally, wall, jobs, folder):
    """Prints the run and returns the measured figures a floor can be put on: {key: (value, description)}."""
    plates, found, exact, area_ok = tally.counts()
    images = tally.labelled_photos + tally.unlabelled_photos
    not_scored = [o for o in tally.outcomes if not o.plate.scored]
    extra_per_photo = len(tally.extra) / max(1, tally.labelled_photos)
    print(f"real photos {images} in {folder}: {tally.labelled_photos} labelled, {tally.unlabelled_photos} unlabelled; "
          f"{plates} plates scored (labels of high or medium confidence), {len(not_scored)} not scored")
    print(f"whole-plate exact rate  {pct(exact, plates)}  ({exact}/{plates})")
    print("per area: " + "  ".join(f"{a} {pct(n, plates)}" for a, n in zip(scoring.AREAS, area_ok)))
    print(f"found plates            {pct(found, plates)}  ({found}/{plates}, read overlapping the plate's "
          f"rectangle with IoU >= {IOU_MATCH})")
    print(f"extra plates            {len(tally.extra)}  ({extra_per_photo:.3f} per photo with plates)")
    print(f"reads on unlabelled plates and photos  {len(tally.unlabelled_reads)}")
    engine_ms = sum(tally.ms) / len(tally.ms) if tally.ms else float("nan")
    print(f"ms per image: {engine_ms:.1f} engine (processingTime), {1000.0 * wall / max(1, images):.1f} wall "
          f"(whole tool run with --jobs {jobs})")
    breakdown(tally, "plate width", tally.groups(lambda p: p.width_bucket, [name for _, name in WIDTH_BUCKETS]))
    breakdown(tally, "source", tally.groups(lambda p: p.source))
    misreads = [o for o in tally.scored if not o.exact]
    print(f"misreads ({len(misreads)} of {plates} scored plates):")
    for o in misreads:
        print(f"  {o.plate.file}: truth {text(o.plate.areas)}  read {text(o.read)}{confidences(o.confidences)}")
    if not_scored:
        print(f"not scored, labels of low confidence ({len(not_scored)}):")
        for o in not_scored:
            print(f"  {o.plate.file}: label {text(o.plate.areas)}  read {text(o.read)}{confidences(o.confidences)}")
    for title, reads in (("extra plates", tally.extra),
                         ("reads on unlabelled plates and photos", tally.unlabelled_reads)):
        if reads:
            print(f"{title} ({len(reads)}):")
            for file, areas, rect in reads:
                print(f"  {file}: read {text(areas)}  rect {list(rect)}")
    if tally.missing:
        print(f"warning: the tool printed nothing for {len(tally.missing)} photo(s): {', '.join(tally.missing)}")
    return {
        "exact": (100.0 * exact / plates if plates else 0.0, "real photos: whole-plate exact rate"),
        "detection": (100.0 * found / plates if plates else 0.0, "real photos: found plates"),
        "false_per_image": (extra_per_photo, "real photos: extra plates per photo with plates"),
    }

