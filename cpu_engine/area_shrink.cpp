// The area average of an 8-bit picture, computed separably.
#include "area_shrink.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace qorvax::cpu {
namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// Asked once; a plain check, not a load-time resolver, so that sanitiser runtimes that start before the
// resolvers run see nothing unusual.
bool cpu_has_avx2() {
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
}
#endif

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

// Every output pixel's taps in a fixed count, the shorter lists padded with weight 0 at their last source
// pixel: adding 0 x (a finite value) to a sum leaves it exactly as it was, and a fixed count lets
// neighbouring output pixels be summed side by side.
struct PaddedTaps {
    int count = 0;
    std::vector<int> index;    // output i: [i * count, (i + 1) * count)
    std::vector<float> weight;
};

PaddedTaps padded(const AreaTaps& t) {
    PaddedTaps p;
    const size_t outputs = t.first.size() - 1;
    for (size_t i = 0; i < outputs; ++i) p.count = std::max(p.count, t.first[i + 1] - t.first[i]);
    p.index.assign(outputs * size_t(p.count), 0);
    p.weight.assign(outputs * size_t(p.count), 0.0f);
    for (size_t i = 0; i < outputs; ++i) {
        const int n = t.first[i + 1] - t.first[i];
        for (int k = 0; k < p.count; ++k) {
            const int from = t.first[i] + std::min(k, n - 1);
            p.index[i * size_t(p.count) + size_t(k)] = n > 0 ? t.index[size_t(from)] : 0;
            p.weight[i * size_t(p.count) + size_t(k)] = k < n ? t.weight[size_t(from)] : 0.0f;
        }
    }
    return p;
}

// Combines source rows into one float row: row[x] = w[0] in[0][x] + w[1] in[1][x] + ..., each product rounded
// and added in that order (the first product is the sum of zero and itself), sixteen pixels at a time with
// the sums kept in registers. The AVX2 build, chosen at run time, keeps multiplication and addition apart (no
// fused multiply-add), so every build rounds exactly alike.
void combine_rows_plain(const uchar* const* in, const float* w, int taps, float* row, size_t from, size_t n) {
    for (size_t x = from; x < n; ++x) {
        float sum = w[0] * static_cast<float>(in[0][x]);
        for (int k = 1; k < taps; ++k) sum += w[k] * static_cast<float>(in[k][x]);
        row[x] = sum;
    }
}

#if defined(__SSE2__)
// Sixteen source bytes as four groups of four floats.
inline void widen_sse2(const uchar* in, __m128 v[4]) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i lo = _mm_unpacklo_epi8(bytes, zero), hi = _mm_unpackhi_epi8(bytes, zero);
    v[0] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero));
    v[1] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero));
    v[2] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero));
    v[3] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero));
}

void combine_rows_sse2(const uchar* const* in, const float* w, int taps, float* row, size_t n) {
    size_t x = 0;
    for (; x + 16 <= n; x += 16) {
        __m128 sum[4], v[4];
        widen_sse2(in[0] + x, v);
        const __m128 w0 = _mm_set1_ps(w[0]);
        for (int j = 0; j < 4; ++j) sum[j] = _mm_mul_ps(w0, v[j]);
        for (int k = 1; k < taps; ++k) {
            widen_sse2(in[k] + x, v);
            const __m128 wk = _mm_set1_ps(w[k]);
            for (int j = 0; j < 4; ++j) sum[j] = _mm_add_ps(sum[j], _mm_mul_ps(wk, v[j]));
        }
        for (int j = 0; j < 4; ++j) _mm_storeu_ps(row + x + 4 * size_t(j), sum[j]);
    }
    combine_rows_plain(in, w, taps, row, x, n);
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen source bytes as two groups of eight floats.
__attribute__((target("avx2"))) inline void widen_avx2(const uchar* in, __m256 v[2]) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    v[0] = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
    v[1] = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8)));
}

__attribute__((target("avx2"))) void combine_rows_avx2(const uchar* const* in, const float* w, int taps, float* row,
                                                      size_t n) {
    size_t x = 0;
    for (; x + 16 <= n; x += 16) {
        __m256 sum[2], v[2];
        widen_avx2(in[0] + x, v);
        const __m256 w0 = _mm256_set1_ps(w[0]);
        for (int j = 0; j < 2; ++j) sum[j] = _mm256_mul_ps(w0, v[j]);
        for (int k = 1; k < taps; ++k) {
            widen_avx2(in[k] + x, v);
            const __m256 wk = _mm256_set1_ps(w[k]);
            for (int j = 0; j < 2; ++j) sum[j] = _mm256_add_ps(sum[j], _mm256_mul_ps(wk, v[j]));
        }
        _mm256_storeu_ps(row + x, sum[0]);
        _mm256_storeu_ps(row + x + 8, sum[1]);
    }
    combine_rows_plain(in, w, taps, row, x, n);
}
#endif

// At least one tap.
void combine_rows(const uchar* const* in, const float* w, int taps, float* row, size_t n) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (cpu_has_avx2()) return combine_rows_avx2(in, w, taps, row, n);
#endif
#if defined(__SSE2__)
    combine_rows_sse2(in, w, taps, row, n);
#else
    combine_rows_plain(in, w, taps, row, 0, n);
#endif
}

#if defined(__SSE2__)
// The sums of one output pixel of a combined row of 3-channel pixels, its channels in four lanes (the fourth
// is never stored).
inline __m128 pixel_sum(const float* row, const PaddedTaps& cols, size_t x) {
    const int* idx = cols.index.data() + x * size_t(cols.count);
    const float* w = cols.weight.data() + x * size_t(cols.count);
    __m128 sum = _mm_setzero_ps();
    for (int k = 0; k < cols.count; ++k) {
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w[k]), _mm_loadu_ps(row + size_t(idx[k]) * 3)));
    }
    return sum;
}

// Rounds to nearest even and saturates to 0..255, as saturate_cast does, and stores the three channels.
inline void store_pixel(__m128 sum, uchar* dst) {
    const __m128i wide = _mm_cvtps_epi32(sum);
    const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(wide, wide), _mm_setzero_si128()));
    dst[0] = static_cast<uchar>(packed & 0xff);
    dst[1] = static_cast<uchar>((packed >> 8) & 0xff);
    dst[2] = static_cast<uchar>((packed >> 16) & 0xff);
}

// Combines the taps of each output pixel across one combined row: the same products and sums, in the same
// order, as the general loop in area_shrink. Four pixels at a time, so that their sums do not wait on each other.
void combine_bgr(const float* row, const PaddedTaps& cols, uchar* dst, int width) {
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128 s0 = pixel_sum(row, cols, size_t(x)), s1 = pixel_sum(row, cols, size_t(x) + 1);
        const __m128 s2 = pixel_sum(row, cols, size_t(x) + 2), s3 = pixel_sum(row, cols, size_t(x) + 3);
        store_pixel(s0, dst + 3 * x);
        store_pixel(s1, dst + 3 * x + 3);
        store_pixel(s2, dst + 3 * x + 6);
        store_pixel(s3, dst + 3 * x + 9);
    }
    for (; x < width; ++x) store_pixel(pixel_sum(row, cols, size_t(x)), dst + 3 * x);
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
#if defined(__SSE2__)
    const PaddedTaps paddedCols = channels == 3 ? padded(cols) : PaddedTaps{};
#endif
    std::vector<const uchar*> sources;
    for (int y = 0; y < out.rows; ++y) {
        const int begin = rows.first[y], end = rows.first[y + 1];
        if (begin == end) {
            std::fill(combined.begin(), combined.begin() + std::ptrdiff_t(rowLength), 0.0f);
        } else {
            sources.clear();
            for (int k = begin; k < end; ++k) sources.push_back(src.ptr<uchar>(rows.index[k]));
            combine_rows(sources.data(), rows.weight.data() + begin, end - begin, row, rowLength);
        }
        uchar* dst = out.ptr<uchar>(y);
#if defined(__SSE2__)
        if (channels == 3) {
            combine_bgr(row, paddedCols, dst, out.cols);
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
