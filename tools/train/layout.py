"""Network geometry shared with the engine (cpu_engine/reader_layout.h): keep the two in step."""

READER_W, READER_H = 128, 64
CLASS_SLOTS, CLASS_CLASSES, CLASS_BLANK = 3, 21, 20
SERIAL_SLOTS, SERIAL_CLASSES, SERIAL_DOT = 4, 11, 10
GLYPH_BOXES = 2 + CLASS_SLOTS + SERIAL_SLOTS  # region, kana, class slots, serial slots
PLATE_COLORS = ("white", "yellow", "green", "black")
CORNER_VALUES = 8

DET_STRIDE = 8
DET_CHANNELS = 9
DET_OFFSET_SCALE = 64.0
DET_LONG_SIDE = 512
DET_ALIGN = 32
DET_MAX_UPSCALE = 2.0


def reader_layout(n_regions, n_kana):
    """Offsets of each head in the reader's flat output."""
    o = {}
    pos = 0
    for name, size in (("region", n_regions), ("kana", n_kana), ("class", CLASS_SLOTS * CLASS_CLASSES),
                       ("serial", SERIAL_SLOTS * SERIAL_CLASSES), ("boxes", 4 * GLYPH_BOXES),
                       ("color", len(PLATE_COLORS)), ("plate", 1), ("corners", CORNER_VALUES)):
        o[name] = (pos, pos + size)
        pos += size
    o["total"] = pos
    return o


def detector_geometry(w, h):
    """Scale and padded input size at which the detector sees a w x h image (as the engine does)."""
    scale = min(DET_MAX_UPSCALE, DET_LONG_SIDE / max(1, max(w, h)))
    sw, sh = max(1, round(w * scale)), max(1, round(h * scale))
    pad = lambda v: ((v + DET_ALIGN - 1) // DET_ALIGN) * DET_ALIGN
    return scale, (sw, sh), (pad(sw), pad(sh))
