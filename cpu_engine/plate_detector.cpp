// Plate detection: peaks of the centre map, corner decoding, overlap suppression.
#include "plate_detector.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "reader_layout.h"

namespace qorvax::cpu {
namespace {

// A centre logit below this is no plate; kept low because the reader verifies every candidate.
constexpr float kCentreLogitThreshold = -2.0f;
constexpr float kSuppressIou = 0.3f;
constexpr double kMaxUpscale = 2.0;
constexpr double kMinScale = 0.36;
constexpr double kMaxLongSide = 768.0;
// Seen at this long side, a plate as wide as the whole picture is about as large as the largest plates the
// detector still finds at the usual scale.
constexpr double kCloseUpLongSide = 288.0;

int round_up(int v, int to) { return ((v + to - 1) / to) * to; }

float sigmoid(float v) { return 1.0f / (1.0f + std::exp(-v)); }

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

// The detector learnt on pictures shrunk by area averaging and enlarged bilinearly.
void shrink_for_detector(const cv::Mat& bgr, cv::Mat& out) {
    if (out.cols <= bgr.cols && out.rows <= bgr.rows && bgr.depth() == CV_8U && out.type() == bgr.type()) {
        area_shrink(bgr, out);
    } else {
        cv::resize(bgr, out, out.size(), 0, 0, cv::INTER_LINEAR);
    }
}

double detector_scale(cv::Size size) {
    const double longSide = std::max(1, std::max(size.width, size.height));
    // Large pictures are not shrunk below kMinScale (up to a long side of kMaxLongSide), so that a plate of
    // about 100 px stays large enough to find.
    const double fit = double(kDetectorLongSide) / longSide;
    return std::min({kMaxUpscale, std::max(fit, kMinScale), std::max(fit, kMaxLongSide / longSide)});
}

double close_up_detector_scale(cv::Size size) {
    return kCloseUpLongSide / std::max(1, std::max(size.width, size.height));
}

cv::Size detector_input_size(cv::Size size, double scale) {
    const int w = std::max(1, static_cast<int>(std::lround(size.width * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(size.height * scale)));
    return {round_up(w, kDetectorAlign), round_up(h, kDetectorAlign)};
}

std::vector<PlateQuad> detect_plates(NetworkSession& net, const cv::Mat& bgr, double scale, int maxPlates) {
    const cv::Size padded = detector_input_size(bgr.size(), scale);
    const cv::Size scaled(std::max(1, static_cast<int>(std::lround(bgr.cols * scale))),
                          std::max(1, static_cast<int>(std::lround(bgr.rows * scale))));
    cv::Mat input(padded, CV_8UC3, cv::Scalar::all(0));
    cv::Mat small = input(cv::Rect(0, 0, scaled.width, scaled.height));
    shrink_for_detector(bgr, small);

    std::vector<cv::Mat> outs;
    if (!run_network(net, image_to_blob(input), outs) || outs.size() != 1) return {};
    const cv::Mat& out = outs.front();
    if (out.dims != 4 || out.size[1] != kDetectorChannels) return {};
    const int gh = out.size[2], gw = out.size[3];
    const float* base = out.ptr<float>();
    const auto at = [&](int c, int y, int x) { return base[(int64_t(c) * gh + y) * gw + x]; };

    std::vector<PlateQuad> found;
    for (int y = 0; y < gh; ++y) {
        for (int x = 0; x < gw; ++x) {
            const float v = at(0, y, x);
            if (!(v > kCentreLogitThreshold)) continue;
            bool peak = true;
            for (int dy = -1; dy <= 1 && peak; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int yy = y + dy, xx = x + dx;
                    if ((dy || dx) && yy >= 0 && yy < gh && xx >= 0 && xx < gw && at(0, yy, xx) > v) {
                        peak = false;
                        break;
                    }
                }
            }
            if (!peak) continue;
            PlateQuad q;
            q.score = sigmoid(v);
            const float cx = (x + 0.5f) * kDetectorStride, cy = (y + 0.5f) * kDetectorStride;
            for (int k = 0; k < 4; ++k) {
                q.corners[k].x = float((cx + at(1 + 2 * k, y, x) * kDetectorOffsetScale) / scale);
                q.corners[k].y = float((cy + at(2 + 2 * k, y, x) * kDetectorOffsetScale) / scale);
            }
            if (quad_is_sane(q)) found.push_back(q);
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const PlateQuad& a, const PlateQuad& b) { return a.score > b.score; });
    std::vector<PlateQuad> kept;
    for (const PlateQuad& q : found) {
        if (static_cast<int>(kept.size()) >= maxPlates) break;
        bool overlaps = false;
        for (const PlateQuad& k : kept) overlaps = overlaps || quad_iou(q, k) > kSuppressIou;
        if (!overlaps) kept.push_back(q);
    }
    return kept;
}

} // namespace qorvax::cpu
