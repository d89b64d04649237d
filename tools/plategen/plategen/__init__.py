"""Synthetic Japanese licence plates and street scenes with exact ground truth, for training and evaluation."""

from . import fonts, labels
from .render import PlateRender, render_plate
from .plate_description import COLOR_SCHEMES, PlateDescription, random_plate_description
from . import damage
from .damage import augment, transform_box, transform_points, warp
from .scene import generate_scene
