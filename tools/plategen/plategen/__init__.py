"""Synthetic Japanese licence plates and street scenes with exact ground truth, for training and evaluation."""

from . import fonts, labels
from .render import PlateRender, render_plate
from .plate_spec import COLOR_SCHEMES, PlateSpec, random_plate_spec
from . import damage
from .damage import augment, transform_box, transform_points, warp
from .scene import generate_scene
