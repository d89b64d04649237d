// Contrast stretching by percentiles: the value span an 8-bit picture mostly covers, and the table that
// spreads that span over 0..255.
#pragma once

#include <opencv2/core.hpp>

namespace qorvax::cpu {

struct ValueSpan {
    int lo = 0;  // the least value above the darkest tail
    int hi = 255; // the greatest value below the brightest tail
};

// The span of the values of every channel of `image` (8-bit) once one value in `tailDivisor` is left off at
// either end: a divisor of 20 gives the 5th and 95th percentiles.
ValueSpan value_span(const cv::Mat& image, int tailDivisor);

// The 256-entry 8-bit table that maps `span` onto 0..255 (a span narrower than kStretchMinSpan is widened to it,
// so that a blank picture's noise is not blown up), inverted when asked.
cv::Mat stretch_table(ValueSpan span, bool invert);

inline constexpr int kStretchMinSpan = 32;

} // namespace qorvax::cpu
