"""Synthetic Japanese licence plates and street scenes with exact ground truth, for training and evaluation."""

from . import fonts, labels
from .render import PlateRender, render_plate
from .spec import COLOR_SCHEMES, PlateSpec, random_plate_spec
from . import augment as augmentation
from .augment import augment, transform_box, transform_points, warp
