"""Confidences in JSON as the qorvax tool writes them: the shortest decimal that reads back to the same
single-precision value (0.925, not 0.9250000119209290)."""
import math
import struct

_SINGLE = struct.Struct("<f")


def shortest_single(value):
    """The float whose repr is the shortest decimal that rounds to the same single-precision value as value;
    None for NaN and infinities, which JSON cannot hold (the tool writes null)."""
    if not math.isfinite(value):
        return None
    single = _SINGLE.pack(value)
    for digits in range(1, 10):  # nine significant digits always read back to the same single
        candidate = float(f"{value:.{digits}g}")
        if _SINGLE.pack(candidate) == single:
            return candidate
    return value
