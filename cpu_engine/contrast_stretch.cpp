// Percentile spans and stretch tables, integer for integer as the training tool computes them
// (tools/train/train.py, normalised_crop).
#include "contrast_stretch.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace qorvax::cpu {

// Counts every channel into one histogram, then walks in from each end until the running count
// passes its share of n. In an empty picture nothing stops either walk, so lo ends at 255 and hi
// at 0.
ValueSpan value_span(const cv::Mat& image, int tailDivisor) {
    CV_Assert(image.depth() == CV_8U && tailDivisor > 0);
    std::array<int64_t, 256> hist{};
    const int values = image.cols * image.channels();
    for (int y = 0; y < image.rows; ++y) {
        const uchar* row = image.ptr<uchar>(y);
        for (int x = 0; x < values; ++x) ++hist[row[x]];
    }
    const int64_t n = static_cast<int64_t>(image.total()) * image.channels();
    ValueSpan span;
    // Multiplying instead of dividing keeps the test exact: with 100 values and a divisor of 20,
    // lo moves on while at most 5 values are covered.
    for (int64_t below = 0; span.lo < 255 && (below += hist[span.lo]) * tailDivisor <= n;) ++span.lo;
    for (int64_t above = 0; span.hi > 0 && (above += hist[span.hi]) * tailDivisor <= n;) --span.hi;
    return span;
}

cv::Mat stretch_table(ValueSpan span, bool invert) {
    const int width = std::max(span.hi - span.lo, kStretchMinSpan);
    cv::Mat table(1, 256, CV_8U);
    for (int v = 0; v < 256; ++v) {
        // Half the width is added to round: in a span of 50..150, 100 becomes 12800 / 100 = 128.
        const int stretched = std::clamp(((v - span.lo) * 255 + width / 2) / width, 0, 255);
        table.at<uchar>(v) = static_cast<uchar>(invert ? 255 - stretched : stretched);
    }
    return table;
}

} // namespace qorvax::cpu
