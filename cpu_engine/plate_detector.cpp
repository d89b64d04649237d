// Plate detection: the detector run on a shrunk picture, peaks of its centre map, corner decoding, overlap
// suppression.
#include "plate_detector.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "area_shrink.h"
#include "reader_layout.h"

namespace qorvax::cpu {
namespace {

constexpr float kSuppressIou = 0.3f;
constexpr double kMaxUpscale = 2.0;
constexpr double kMinScale = 0.36;
constexpr double kMaxLongSide = 1280.0;
// Seen at this long side, a plate as wide as the whole picture is about as large as the largest plates the
// detector still finds at the usual scale.
constexpr double kCloseUpLongSide = 288.0;
// A crop cut around a plate, with the margins a tracker or a person leaves, shows the plate over 60 to 95 % of
// its width: at the first width the plate comes out 60 to 95 px wide, amid the sizes the detector learnt; the
// second, for a crop in which the first finds nothing, shows it a little larger.
constexpr double kCropLookWidths[] = {100.0, 140.0};

int round_up(int v, int to) { return ((v + to - 1) / to) * to; }

float sigmoid(float v) { return 1.0f / (1.0f + std::exp(-v)); }

} // namespace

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

std::vector<double> crop_detector_scales(cv::Size size) {
    std::vector<double> scales;
    for (double width : kCropLookWidths) scales.push_back(width / std::max(1, size.width));
    return scales;
}

cv::Size detector_input_size(cv::Size size, double scale) {
    const int w = std::max(1, static_cast<int>(std::lround(size.width * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(size.height * scale)));
    return {round_up(w, kDetectorAlign), round_up(h, kDetectorAlign)};
}

DetectorMap run_detector(NetworkSession& net, const cv::Mat& bgr, double scale) {
    const cv::Size padded = detector_input_size(bgr.size(), scale);
    const cv::Size scaled(std::max(1, static_cast<int>(std::lround(bgr.cols * scale))),
                          std::max(1, static_cast<int>(std::lround(bgr.rows * scale))));
    cv::Mat input(padded, CV_8UC3, cv::Scalar::all(0));
    cv::Mat small = input(cv::Rect(0, 0, scaled.width, scaled.height));
    shrink_for_detector(bgr, small);

    DetectorMap map;
    map.scale = scale;
    std::vector<cv::Mat> outs;
    if (!run_network(net, image_to_blob(input), outs) || outs.size() != 1) return map;
    const cv::Mat& out = outs.front();
    if (out.dims != 4 || out.size[0] != 1 || out.size[1] != kDetectorChannels) return map;
    map.out = out;
    return map;
}

std::vector<CentrePeak> centre_peaks(const DetectorMap& map, float threshold) {
    std::vector<CentrePeak> peaks;
    if (map.out.empty()) return peaks;
    const int gh = map.out.size[2], gw = map.out.size[3];
    const float* heat = map.out.ptr<float>();
    const auto at = [&](int y, int x) { return heat[int64_t(y) * gw + x]; };
    for (int y = 0; y < gh; ++y) {
        for (int x = 0; x < gw; ++x) {
            const float v = at(y, x);
            if (!(v > threshold)) continue;
            bool peak = true;
            for (int dy = -1; dy <= 1 && peak; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int yy = y + dy, xx = x + dx;
                    if ((dy || dx) && yy >= 0 && yy < gh && xx >= 0 && xx < gw && at(yy, xx) > v) {
                        peak = false;
                        break;
                    }
                }
            }
            if (!peak) continue;
            const cv::Point2f centre(float((x + 0.5) * kDetectorStride / map.scale),
                                     float((y + 0.5) * kDetectorStride / map.scale));
            peaks.push_back({v, centre, y, x});
        }
    }
    return peaks;
}

std::vector<PlateQuad> suppress_overlaps(std::vector<PlateQuad> quads, int maxPlates) {
    std::stable_sort(quads.begin(), quads.end(), [](const PlateQuad& a, const PlateQuad& b) { return a.score > b.score; });
    std::vector<PlateQuad> kept;
    for (const PlateQuad& q : quads) {
        if (static_cast<int>(kept.size()) >= maxPlates) break;
        bool overlaps = false;
        for (const PlateQuad& k : kept) overlaps = overlaps || quad_iou(q, k) > kSuppressIou;
        if (!overlaps) kept.push_back(q);
    }
    return kept;
}

std::vector<PlateQuad> decode_plates(const DetectorMap& map, int maxPlates) {
    std::vector<PlateQuad> found;
    if (map.out.empty()) return found;
    const int gh = map.out.size[2], gw = map.out.size[3];
    const float* base = map.out.ptr<float>();
    const auto at = [&](int c, int y, int x) { return base[(int64_t(c) * gh + y) * gw + x]; };
    for (const CentrePeak& peak : centre_peaks(map, kCandidateLogit)) {
        PlateQuad q;
        q.score = sigmoid(peak.logit);
        const float cx = (peak.col + 0.5f) * kDetectorStride, cy = (peak.row + 0.5f) * kDetectorStride;
        for (int k = 0; k < 4; ++k) {
            q.corners[k].x = float((cx + at(1 + 2 * k, peak.row, peak.col) * kDetectorOffsetScale) / map.scale);
            q.corners[k].y = float((cy + at(2 + 2 * k, peak.row, peak.col) * kDetectorOffsetScale) / map.scale);
        }
        if (quad_is_sane(q)) found.push_back(q);
    }
    return suppress_overlaps(std::move(found), maxPlates);
}

std::vector<PlateQuad> detect_plates(NetworkSession& net, const cv::Mat& bgr, double scale, int maxPlates) {
    return decode_plates(run_detector(net, bgr, scale), maxPlates);
}

} // namespace qorvax::cpu
