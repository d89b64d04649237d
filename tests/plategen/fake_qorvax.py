#!/usr/bin/python3
"""Stands in for the qorvax tool in tests of the evaluation: answers `recognize ... DIR` from the scenes'
truth (DIR.truth.json) with three planted faults: scene 0 loses its first plate, scene 1 gains a false
plate, scene 2 reads the wrong kana on its first plate. Rectangles are shifted a little, as real reads are."""

import json
import sys

image_dir = sys.argv[-1].rstrip("/")
with open(image_dir + ".truth.json", encoding="utf-8") as f:
    truths = json.load(f)
for i, scene in enumerate(truths):
    results = []
    for k, p in enumerate(scene["plates"]):
        if i == 0 and k == 0:
            continue
        x, y, w, h = p["rect"]
        kana = (p["kana_index"] + 1) % 42 if i == 2 and k == 0 else p["kana_index"]
        rect = [x + 2, y - 1, w - 3, h + 2] if k % 2 else f"{x},{y},{w},{h}"
        results.append({"areaPlates": [str(p["region_index"]), p["class_number"], str(kana), p["serial"]],
                        "rect": rect, "conf": 0.9})
    if i == 1:
        results.append({"areaPlates": ["0", "300", "10", "0001"], "rect": [0, 0, 50, 25]})
    print(json.dumps({"image": "/somewhere/" + scene["image"], "processingTime": 10 + i, "results": results}))
