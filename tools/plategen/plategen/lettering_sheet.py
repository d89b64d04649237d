"""A contact sheet of plates in the plate lettering, for looking at the shapes beside real photos.

    /usr/bin/python3 -m plategen.lettering_sheet /tmp/lettering_sheet.png [--seed 1] [--rows 6]

Each row is one plate style: the plate at 240 px, the same plate at 90 px (shown enlarged, as a camera
of that resolution would give it) and, last, the same text in a training desktop font for comparison.
"""

import argparse

import cv2
import numpy as np

from . import fonts
from .lettering import Lettering
from .plate_description import PlateDescription, random_plate_description
from .render import render_plate

# Plates that show the figures real plates differ on most (1, 4, 7, 9), long names and dense kanji.
SHOWCASE = [
    PlateDescription("品川", "301", "ら", 1887, "white"),
    PlateDescription("宇都宮", "830", "は", 110, "white"),
    PlateDescription("佐賀", "581", "せ", 1832, "yellow"),
    PlateDescription("横浜", "101", "あ", 3231, "green"),
    PlateDescription("尾張小牧", "47A", "を", 9, "black"),
    PlateDescription("鹿児島", "3KM", "ぬ", 4690, "white"),
]


def sheet(seed=1, rows=6):
    rng = np.random.default_rng(seed)
    descriptions = SHOWCASE + [random_plate_description(rng) for _ in range(max(0, rows - len(SHOWCASE)))]
    desktop = fonts.available("train")
    lines = []
    for i, description in enumerate(descriptions[:rows]):
        style = Lettering.random(rng)
        seed_i = int(rng.integers(1 << 30))
        big = render_plate(description, style, np.random.default_rng(seed_i), width=240).image
        small = render_plate(description, style, np.random.default_rng(seed_i), width=90).image
        small = cv2.resize(small, (240, 120), interpolation=cv2.INTER_LINEAR)
        font = desktop[i % len(desktop)]
        ref = render_plate(description, font, np.random.default_rng(seed_i), width=240).image
        gap = np.full((120, 8, 3), 255, np.uint8)
        lines.append(np.hstack([big, gap, small, gap, ref]))
        lines.append(np.full((8, lines[-1].shape[1], 3), 255, np.uint8))
    return np.vstack(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--rows", type=int, default=6)
    a = ap.parse_args()
    cv2.imwrite(a.out, sheet(a.seed, a.rows))


if __name__ == "__main__":
    main()
