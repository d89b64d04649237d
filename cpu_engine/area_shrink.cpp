// The area average of an 8-bit picture, computed separably.
#include "area_shrink.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qorvax::cpu {
namespace {

// Source pixels that output pixel i of an area average covers, each weighed by its share of the cell.
struct AreaTaps {
    std::vector<int> first; // taps of output i are [first[i], first[i + 1])
    std::vector<int> index;
    std::vector<float> weight;
};

AreaTaps area_taps(int from, int to) {
    AreaTaps t;
    const double cell = double(from) / double(to);
    t.first.reserve(size_t(to) + 1);
    for (int i = 0; i < to; ++i) {
        t.first.push_back(static_cast<int>(t.index.size()));
        const double a = i * cell, b = std::min((i + 1) * cell, double(from));
        for (int j = static_cast<int>(std::floor(a)); j < std::min(from, static_cast<int>(std::ceil(b))); ++j) {
            const double share = std::min(b, j + 1.0) - std::max(a, double(j));
            if (share <= 1e-9) continue;
            t.index.push_back(j);
            t.weight.push_back(static_cast<float>(share / (b - a)));
        }
    }
    t.first.push_back(static_cast<int>(t.index.size()));
    return t;
}

#if defined(__SSE2__)
// Combines the taps of each output pixel across one combined row of 3-channel pixels, a pixel's channels in
// four lanes (the fourth is never stored): the same products and sums, in the same order, as the general loop
// in area_shrink.
void combine_bgr(const float* row, const AreaTaps& cols, uchar* dst, int width) {
    for (int x = 0; x < width; ++x) {
        __m128 sum = _mm_setzero_ps();
        for (int k = cols.first[x]; k < cols.first[x + 1]; ++k) {
            const __m128 px = _mm_loadu_ps(row + size_t(cols.index[k]) * 3);
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(cols.weight[k]), px));
        }
        // Round to nearest even, then saturate to 0..255, as saturate_cast does.
        const __m128i wide = _mm_cvtps_epi32(sum);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(wide, wide), _mm_setzero_si128());
        const int packed = _mm_cvtsi128_si32(bytes);
        dst[3 * x] = static_cast<uchar>(packed & 0xff);
        dst[3 * x + 1] = static_cast<uchar>((packed >> 8) & 0xff);
        dst[3 * x + 2] = static_cast<uchar>((packed >> 16) & 0xff);
    }
}
#endif

} // namespace

// OpenCV's area average at a fractional factor walks every source pixel once per output pixel it touches, with
// per-pixel tables, and costs about as much as the detector. The same average is separable: whole source rows
// are first combined into one (which vectorises), then only that row's pixels are combined across.
void area_shrink(const cv::Mat& src, cv::Mat& out) {
    const int channels = src.channels();
    const AreaTaps rows = area_taps(src.rows, out.rows);
    const AreaTaps cols = area_taps(src.cols, out.cols);
    const size_t rowLength = size_t(src.cols) * size_t(channels);
    std::vector<float> combined(rowLength + 1); // one spare float: a pixel is read four lanes wide
    float* row = combined.data();
    for (int y = 0; y < out.rows; ++y) {
        std::fill(combined.begin(), combined.begin() + std::ptrdiff_t(rowLength), 0.0f);
        for (int k = rows.first[y]; k < rows.first[y + 1]; ++k) {
            const uchar* in = src.ptr<uchar>(rows.index[k]);
            const float w = rows.weight[k];
            for (size_t x = 0; x < rowLength; ++x) row[x] += w * static_cast<float>(in[x]);
        }
        uchar* dst = out.ptr<uchar>(y);
#if defined(__SSE2__)
        if (channels == 3) {
            combine_bgr(row, cols, dst, out.cols);
            continue;
        }
#endif
        for (int x = 0; x < out.cols; ++x) {
            for (int c = 0; c < channels; ++c) {
                float sum = 0.0f;
                for (int k = cols.first[x]; k < cols.first[x + 1]; ++k) {
                    sum += cols.weight[k] * row[size_t(cols.index[k]) * size_t(channels) + size_t(c)];
                }
                dst[x * channels + c] = cv::saturate_cast<uchar>(sum);
            }
        }
    }
}

} // namespace qorvax::cpu
