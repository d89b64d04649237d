"""Scores what the recognizer read against scene ground truth.

A predicted plate counts as the detection of a true plate when their rectangles overlap with an
intersection over union of at least IOU_MATCH; pairs are taken greedily from the highest overlap, each
plate at most once. Every rate is over all true plates, so a missed plate counts against each area.
"""

from dataclasses import dataclass, field

IOU_MATCH = 0.5
AREAS = ("region", "class_number", "kana", "serial")


def parse_rect(value):
    """A rectangle from the tool's output: [x, y, w, h] or the text "x,y,w,h"."""
    if isinstance(value, str):
        value = [v for v in value.replace("|", "").split(",") if v.strip()]
    x, y, w, h = (int(float(v)) for v in value[:4])
    return (x, y, w, h)


def iou(a, b):
    ix = max(0, min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0]))
    iy = max(0, min(a[1] + a[3], b[1] + b[3]) - max(a[1], b[1]))
    inter = ix * iy
    union = a[2] * a[3] + b[2] * b[3] - inter
    return inter / union if union > 0 else 0.0


def match(truth_rects, pred_rects, threshold=IOU_MATCH):
    """Greedy one-to-one matching: list of (truth index, predicted index)."""
    pairs = sorted(((iou(t, p), ti, pi) for ti, t in enumerate(truth_rects) for pi, p in enumerate(pred_rects)),
                   reverse=True)
    used_t, used_p, out = set(), set(), []
    for v, ti, pi in pairs:
        if v < threshold:
            break
        if ti in used_t or pi in used_p:
            continue
        used_t.add(ti)
        used_p.add(pi)
        out.append((ti, pi))
    return sorted(out)


def truth_areas(plate):
    """The four areas as the tool reports them: region and kana as class indexes in decimal."""
    return (str(plate["region_index"]), plate["class_number"], str(plate["kana_index"]), plate["serial"])


def read_areas(result):
    areas = list(result.get("areaPlates") or [])
    areas += [""] * (4 - len(areas))
    return tuple(str(a).strip() for a in areas[:4])


@dataclass
class Tally:
    images: int = 0
    plates: int = 0
    detected: int = 0
    false_plates: int = 0
    exact: int = 0
    area_ok: list = field(default_factory=lambda: [0, 0, 0, 0])
    ms: list = field(default_factory=list)
    groups: dict = field(default_factory=dict)   # (kind, value) -> [plates, detected, exact]
    misreads: list = field(default_factory=list)  # (image, truth text, read text)

    def _group(self, key, detected, exact):
        g = self.groups.setdefault(key, [0, 0, 0])
        g[0] += 1
        g[1] += detected
        g[2] += exact

    def add(self, truth_scene, output):
        """Adds one image: its truth entry and the tool's JSON object for it (None when missing)."""
        self.images += 1
        results = (output or {}).get("results") or []
        if output is not None and output.get("processingTime") is not None:
            self.ms.append(float(output["processingTime"]))
        plates = truth_scene["plates"]
        pairs = dict(match([tuple(p["rect"]) for p in plates], [parse_rect(r.get("rect", [0, 0, 0, 0])) for r in results]))
        self.plates += len(plates)
        self.false_plates += len(results) - len(pairs)
        for ti, plate in enumerate(plates):
            want = truth_areas(plate)
            got = read_areas(results[pairs[ti]]) if ti in pairs else None
            ok = [got is not None and g == w for g, w in zip(got or ("",) * 4, want)]
            exact = all(ok)
            self.detected += ti in pairs
            self.exact += exact
            for k in range(4):
                self.area_ok[k] += ok[k]
            width = plate["plate_width"]
            size = "<130px" if width < 130 else "130-199px" if width < 200 else ">=200px"
            for key in (("colour", plate["color"]), ("width", size), ("font", plate["font"])):
                self._group(key, ti in pairs, exact)
            if not exact:
                self.misreads.append((truth_scene["image"], want, got))

    def rate(self, n):
        return n / self.plates if self.plates else 0.0
