"""Label tables shared with the engine: line k of each file names class k."""

import functools
import os

MODELS_DIR = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "..", "..", "cpu_engine", "models"))

# Number glyph classes, in the engine's label order.
NUMBER_CHARS = "0123456789ACFHKLMPXY"


@functools.lru_cache(maxsize=16)
def table(name, models_dir=MODELS_DIR):
    """Names of one table ("regions", "kana", "plate_colors", "car_colors")."""
    with open(os.path.join(models_dir, name + ".txt"), encoding="utf-8") as f:
        names = [line.strip() for line in f if line.strip()]
    if len(set(names)) != len(names):
        raise ValueError(f"{name}.txt repeats a name")
    return tuple(names)


def index_of(name, value, models_dir=MODELS_DIR):
    return table(name, models_dir).index(value)
