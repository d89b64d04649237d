"""Scores what the recognizer read on real photos against their labels and hand-measured plate rectangles.

The labels (labels.tsv beside the photos) say what each readable plate shows but not where it is; the
rectangles (real_plates.tsv here) say where every plate of a photo is, labelled or not. A read is matched
to a plate by rectangle overlap (greedy, one to one, IoU >= IOU_MATCH: looser than on generated scenes
because the rectangles are measured by eye). Plates whose label is of high or medium confidence are
scored; low-confidence and unlabelled plates only keep their reads from counting as extra plates.
"""

import csv
import dataclasses
import os
from dataclasses import dataclass, field

import scoring

IOU_MATCH = 0.3
SCORED_CONFIDENCES = ("high", "medium")
UNKNOWN = "?"          # a label field that nobody could read: it never matches a read
UNLABELLED = "-"       # serial of a rectangle row for a plate that has no label row
WIDTH_BUCKETS = ((80, "<80px"), (150, "80-149px"), (None, ">=150px"))


@dataclass(frozen=True)
class Plate:
    file: str
    areas: tuple        # region name, class number, kana name, serial; None for an unlabelled plate
    confidence: str     # high, medium, low; "" for an unlabelled plate
    rect: tuple

    @property
    def scored(self):
        return self.confidence in SCORED_CONFIDENCES

    @property
    def source(self):
        return source_of(self.file)

    @property
    def width_bucket(self):
        return next(name for limit, name in WIDTH_BUCKETS if limit is None or self.rect[2] < limit)


def shrink_photos(photo_dir, out_dir, plates, scale):
    """Writes every photo of `photo_dir` shrunk by `scale` (area averaging) under its own name to `out_dir`,
    losslessly (PNG, whatever the name says), and returns `plates` with their rectangles scaled alike."""
    import cv2
    for name in photo_files(photo_dir):
        image = cv2.imread(os.path.join(photo_dir, name), cv2.IMREAD_COLOR)
        if image is None:
            raise ValueError(f"{name}: not an image")
        size = (max(1, round(image.shape[1] * scale)), max(1, round(image.shape[0] * scale)))
        ok, png = cv2.imencode(".png", cv2.resize(image, size, interpolation=cv2.INTER_AREA))
        if not ok:
            raise ValueError(f"{name}: cannot be written shrunk")
        png.tofile(os.path.join(out_dir, name))
    return {file: [dataclasses.replace(p, rect=tuple(round(v * scale) for v in p.rect)) for p in ps]
            for file, ps in plates.items()}


def source_of(file):
    return file.split("__", 1)[0]


def _rows(path):
    with open(path, encoding="utf-8", newline="") as f:
        lines = [line for line in f if line.strip() and not line.startswith("#")]
    return list(csv.DictReader(lines, delimiter="\t"))


def load_plates(labels_path, rects_path):
    """Every plate of every photo: {file: [Plate]}. Each label row needs exactly one rectangle row."""
    rects, unlabelled = {}, []
    for row in _rows(rects_path):
        rect = tuple(int(row[k]) for k in ("x", "y", "w", "h"))
        if row["serial"] == UNLABELLED:
            unlabelled.append(Plate(row["file"], None, "", rect))
            continue
        key = (row["file"], row["serial"])
        if key in rects:
            raise ValueError(f"{rects_path}: two rectangles for {key[0]} serial {key[1]}")
        rects[key] = rect
    plates = {}
    for row in _rows(labels_path):
        key = (row["file"], row["serial"])
        if key not in rects:
            raise ValueError(f"{rects_path}: no rectangle for {key[0]} serial {key[1]}")
        areas = (row["region"], row["class"], row["kana"], row["serial"])
        plates.setdefault(row["file"], []).append(Plate(row["file"], areas, row["confidence"], rects.pop(key)))
    if rects:
        raise ValueError(f"{rects_path}: rectangles without a label row: "
                         + ", ".join(f"{f} serial {s}" for f, s in sorted(rects)))
    for plate in unlabelled:
        plates.setdefault(plate.file, []).append(plate)
    return plates


def read_names(result, regions, kana):
    """The four areas of one read with region and kana as names (the tool reports class indexes)."""
    areas = scoring.read_areas(result)

    def name(table, value):
        return table[int(value)] if value.isdigit() and int(value) < len(table) else f"?{value}"
    return (name(regions, areas[0]), areas[1], name(kana, areas[2]), areas[3])


def areas_equal(want, got):
    """Per area: does the read equal the label? An unknown label field never matches."""
    return [got is not None and w != UNKNOWN and g == w for w, g in zip(want, got or ("",) * 4)]


@dataclass
class Outcome:
    plate: Plate
    read: tuple          # area names read, None when no read matched the plate
    confidences: list    # the read's area confidences, None when not found
    ok: list             # per area

    @property
    def exact(self):
        return all(self.ok)


@dataclass
class RealTally:
    regions: tuple
    kana: tuple
    labelled_photos: int = 0
    unlabelled_photos: int = 0
    extra: list = field(default_factory=list)          # (file, read names, rect) matched to no plate
    unlabelled_reads: list = field(default_factory=list)  # (file, read names, rect) on unlabelled photos/plates
    outcomes: list = field(default_factory=list)       # one per plate with a label row
    ms: list = field(default_factory=list)
    missing: list = field(default_factory=list)        # photos the tool printed nothing for

    def add(self, file, plates, output):
        """Adds one photo: its plates (possibly none) and the tool's JSON object for it (None when missing)."""
        results = (output or {}).get("results") or []
        if output is None:
            self.missing.append(file)
        elif output.get("processingTime") is not None:
            self.ms.append(float(output["processingTime"]))
        reads = [read_names(r, self.regions, self.kana) for r in results]
        rects = [scoring.parse_rect(r.get("rect", [0, 0, 0, 0])) for r in results]
        if not any(p.areas is not None for p in plates):
            self.unlabelled_photos += 1
            self.unlabelled_reads += [(file, reads[i], rects[i]) for i in range(len(results))]
            return
        self.labelled_photos += 1
        pairs = dict(scoring.match([p.rect for p in plates], rects, IOU_MATCH))
        matched = set(pairs.values())
        self.extra += [(file, reads[i], rects[i]) for i in range(len(results)) if i not in matched]
        for ti, plate in enumerate(plates):
            pi = pairs.get(ti)
            if plate.areas is None:
                if pi is not None:
                    self.unlabelled_reads.append((file, reads[pi], rects[pi]))
                continue
            read = reads[pi] if pi is not None else None
            conf = results[pi].get("areaConfidences") if pi is not None else None
            self.outcomes.append(Outcome(plate, read, conf, areas_equal(plate.areas, read)))

    @property
    def scored(self):
        return [o for o in self.outcomes if o.plate.scored]

    def counts(self, outcomes=None):
        """(plates, found, exact, per-area matches) over the given outcomes, by default the scored ones."""
        outcomes = self.scored if outcomes is None else outcomes
        area_ok = [sum(o.ok[k] for o in outcomes) for k in range(4)]
        return (len(outcomes), sum(o.read is not None for o in outcomes), sum(o.exact for o in outcomes), area_ok)

    def groups(self, key, order=None):
        """Scored outcomes grouped by key(plate), in the given order of keys or else sorted."""
        out = {}
        for o in self.scored:
            out.setdefault(key(o.plate), []).append(o)
        keys = [k for k in order if k in out] if order is not None else sorted(out)
        return {k: out[k] for k in keys}


def photo_files(folder):
    return sorted(n for n in os.listdir(folder)
                  if os.path.splitext(n)[1].lower() in (".jpg", ".jpeg", ".png", ".bmp"))
