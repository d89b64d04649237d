"""Network geometry shared with the engine (cpu_engine/reader_layout.h): keep the two in step."""

READER_W, READER_H = 128, 64
READER_STRIDE = 4
GRID_W, GRID_H = READER_W // READER_STRIDE, READER_H // READER_STRIDE
# Glyph kinds with a centre map each, in this order.
KINDS = ("region", "kana", "class", "serial")
NUMBER_CLASSES = 20  # "0123456789ACFHKLMPXY"
CLASS_SLOTS, SERIAL_SLOTS = 3, 4
CLASS_BLANK, SERIAL_DOT = 20, 10  # slot labels in the training data for "no glyph here"
GLYPH_BOXES = 2 + CLASS_SLOTS + SERIAL_SLOTS  # region, kana, class slots, serial slots
PLATE_COLORS = ("white", "yellow", "green", "black")
CORNER_VALUES = 8

DET_STRIDE = 8
DET_CHANNELS = 9
DET_OFFSET_SCALE = 64.0
DET_LONG_SIDE = 512
DET_ALIGN = 32
DET_MAX_UPSCALE = 2.0
DET_MIN_SCALE = 0.36      # large pictures are not shrunk below this ...
DET_MAX_LONG_SIDE = 1280  # ... unless their long side would pass this
# The engine's finer pass (cpu_engine/fine_detection.cpp): pictures whose long side passes FINE_MIN_LONG_SIDE
# are looked at again in windows of DET_FINE_WINDOW px square at the detector's input, at the scale that shows
# a plate FINE_PLATE_WIDTH px wide at DET_SMALLEST_PLATE px, the smallest plate the detector learns to find,
# when the coarse scale is at most FINER_LOOK_FACTOR of that.
FINE_MIN_LONG_SIDE = 1280
# Frames longer than PLATE_CROP_MAX_SIDE and up to FINE_MIN_LONG_SIDE get a lighter look at the same scale, in
# windows of FINE_LIGHT_WINDOW px around the coarse pass's own candidates.
PLATE_CROP_MAX_SIDE = 1024
FINE_LIGHT_WINDOW = 128
FINER_LOOK_FACTOR = 0.75
FINE_PLATE_WIDTH = 50
DET_SMALLEST_PLATE = 40
DET_FINE_WINDOW = 256


# Reader grid channels: a centre map per kind, then the box at each cell (dx, dy in cells from the cell
# centre; width, height as fractions of the plate).
GRID_CHANNELS = len(KINDS) + 4

# The class-number columns: the top CLASS_COLUMN_ROWS rows of the reader input read as CLASS_COLUMNS columns,
# each naming the number glyph whose centre it holds (1 + its class) or none (0).
CLASS_COLUMN_ROWS = 40
CLASS_COLUMNS = READER_W // 2
CLASS_COLUMN_NONE = 0

# Glyph classifiers: crop size (height, width) per kind; crops are cut from the reader input with a margin.
GLYPH_CROP = (24, 16)
KANA_CROP = (24, 24)
REGION_CROP = (24, 64)
CROP_MARGIN = 0.08  # of the box size on every side, at run time
# Number-glyph (and region) crops are fed grey, stretched between their 5th and 95th percentiles (at least
# this many grey levels apart) and inverted on plates of these colours (indexes of PLATE_COLORS), whose ink
# is light; the engine's side of this is in cpu_engine/plate_reader.cpp (normalised_crop).
STRETCH_MIN_SPAN = 32
LIGHT_INK_COLORS = (2, 3)


def plate_layout():
    """Offsets in the reader's per-plate vector."""
    return {"plate": (0, 1), "color": (1, 1 + len(PLATE_COLORS)),
            "corners": (1 + len(PLATE_COLORS), 1 + len(PLATE_COLORS) + CORNER_VALUES),
            "total": 1 + len(PLATE_COLORS) + CORNER_VALUES}


def fine_scale(w, h):
    """Scale of the engine's finer pass over a w x h picture, or 0 when it gets none."""
    coarse = detector_geometry(w, h)[0]
    fine = min(1.0, DET_SMALLEST_PLATE / FINE_PLATE_WIDTH)
    return fine if max(w, h) > PLATE_CROP_MAX_SIDE and coarse <= FINER_LOOK_FACTOR * fine else 0.0


def detector_geometry(w, h):
    """Scale and padded input size at which the detector sees a w x h image (as the engine does)."""
    long_side = max(1, max(w, h))
    fit = DET_LONG_SIDE / long_side
    scale = min(DET_MAX_UPSCALE, max(fit, DET_MIN_SCALE), max(fit, DET_MAX_LONG_SIDE / long_side))
    sw, sh = max(1, round(w * scale)), max(1, round(h * scale))
    pad = lambda v: ((v + DET_ALIGN - 1) // DET_ALIGN) * DET_ALIGN
    return scale, (sw, sh), (pad(sw), pad(sh))
