// The aspect ratio of the aligned plate, which region calibration and the number checks both weigh.
#pragma once

#include <cstdint>
#include <limits>

// W / H in double precision as IEEE division gives it, spelled out so that H = 0 is defined behaviour: +-inf
// for a non-zero width (by its sign), NaN for a zero one.
inline double jp_plate_aspect_ratio(int32_t W, int32_t H) {
    if (H != 0) return static_cast<double>(W) / static_cast<double>(H);
    if (W == 0) return std::numeric_limits<double>::quiet_NaN();
    return W > 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
}
