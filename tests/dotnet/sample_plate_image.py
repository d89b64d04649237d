"""Writes one clean synthetic plate on a grey background, for the sample host's run against the package.
Usage: /usr/bin/python3 sample_plate_image.py <repo root> <output .png>"""
import sys

sys.path.insert(0, sys.argv[1] + "/tools/plategen")
import cv2  # noqa: E402
import numpy as np  # noqa: E402
from plategen import fonts, render_plate  # noqa: E402
from plategen.plate_spec import PlateSpec  # noqa: E402

rng = np.random.default_rng(3)
plate = render_plate(PlateSpec("品川", "330", "さ", 1234, "white"), fonts.available("test")[0], rng, width=300)
scene = np.full((480, 640, 3), 90, np.uint8)
h, w = plate.image.shape[:2]
scene[180:180 + h, 170:170 + w] = plate.image
if not cv2.imwrite(sys.argv[2], scene):
    sys.exit("could not write " + sys.argv[2])
