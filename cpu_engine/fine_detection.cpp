// Finer detection pass: choice of the windows from the coarse centre map, the detector run on each, and the
// outlines mapped back into the picture.
#include "fine_detection.h"

#include <algorithm>
#include <cmath>

namespace qorvax::cpu {
namespace {

// The smallest plate the engine looks for (picture pixels) and the smallest the detector learnt to find at its
// input: the finer pass shows the one at the size of the other. Shared with training (FINE_PLATE_WIDTH and
// DET_SMALLEST_PLATE in tools/train/layout.py): keep them in step, and lower the second when the detector
// learns smaller plates (the finer pass then sees more of the picture per window at the same cost).
constexpr double kSmallestPlateWidth = 50.0;
constexpr double kDetectorSmallestPlate = 40.0;
// Pictures whose long side passes this (FINE_MIN_LONG_SIDE) get the full finer pass below.
constexpr int kFineMinLongSide = 1280;
// Nor does a picture that the finer scale would show hardly finer than the coarse one (FINER_LOOK_FACTOR).
constexpr double kFinerLookFactor = 0.75;
// A window is a square of this side at the detector's input (DET_FINE_WINDOW): a plate of up to about 150 px
// is seen whole around the coarse peak at its centre, with room for the peak to be a cell or two off.
constexpr int kFineWindowSide = 256;
// The finer pass's budget: at most this many windows, around peaks of at least this logit, none centred
// inside another. On generated 3840x2160 and 2688x1520 frames with plates of 50 to 150 px, the
// engine found 88 % of the plates with 8 windows, 91 % with 10, 94 % with 12 and with 16 (33 % without the
// finer pass); windows centred as near to each other as 0.35 of their side found fewer (91 % with 12).
constexpr int kMaxFineWindows = 12;
constexpr float kProposalLogit = -4.0f;
// Frames too large to be plate crops and no larger than kFineMinLongSide (1280x720 and the like) are seen by
// the coarse pass at 0.4, which shows their plates under 100 px (distant or seen from the side) below the
// size the detector learnt. They get a lighter look (FINE_LIGHT_WINDOW), sized for those small plates and
// cheap enough for pictures whose whole reading costs about 10 ms: smaller windows, fewer of them, and only
// around peaks the coarse pass itself took for candidates. On generated 1280x720 camera frames the windows of
// the full pass found hardly more; windows around every weak response cost 20 % more time.
constexpr int kLightWindowSide = 128;
constexpr int kMaxLightWindows = 6;
// A peak this near a chosen window's centre (a fraction of its side) is left to it: the whole window.
constexpr float kCoveredFraction = 0.5f;
// Peaks this near a plate already found (a fraction of its size from its centre) are its own response.
constexpr float kFoundReach = 1.0f;
// Outlines that reach this close to a window's edge inside the picture are cut by it.
constexpr float kEdgeMargin = 2.0f;

cv::Rect window_around(cv::Point2f centre, int side, cv::Size picture) {
    const int w = std::min(side, picture.width), h = std::min(side, picture.height);
    const int x = std::clamp(int(std::lround(centre.x - w / 2.0f)), 0, picture.width - w);
    const int y = std::clamp(int(std::lround(centre.y - h / 2.0f)), 0, picture.height - h);
    return {x, y, w, h};
}

bool inside(cv::Point2f p, const cv::Rect& r, float fraction) {
    const float cx = r.x + r.width * 0.5f, cy = r.y + r.height * 0.5f;
    return std::abs(p.x - cx) <= r.width * fraction && std::abs(p.y - cy) <= r.height * fraction;
}

bool cut_by_window(const PlateQuad& q, const cv::Rect& window, cv::Size picture) {
    for (const cv::Point2f& c : q.corners) {
        if ((window.x > 0 && c.x < window.x + kEdgeMargin) || (window.y > 0 && c.y < window.y + kEdgeMargin) ||
            (window.br().x < picture.width && c.x > window.br().x - kEdgeMargin) ||
            (window.br().y < picture.height && c.y > window.br().y - kEdgeMargin)) {
            return true;
        }
    }
    return false;
}

} // namespace

FineLook fine_look(cv::Size size, double coarseScale) {
    const int longSide = std::max(size.width, size.height);
    const double fine = std::min(1.0, kDetectorSmallestPlate / kSmallestPlateWidth);
    if (longSide <= kPlateCropMaxSide || coarseScale > kFinerLookFactor * fine) return {};
    if (longSide <= kFineMinLongSide) return {fine, kLightWindowSide, kMaxLightWindows, kCandidateLogit};
    return {fine, kFineWindowSide, kMaxFineWindows, kProposalLogit};
}

bool seen_whole_by_coarse_pass(const cv::Rect& bounds, double coarseScale) {
    return bounds.width * coarseScale >= kDetectorSmallestPlate;
}

std::vector<cv::Rect> fine_windows(const DetectorMap& coarse, cv::Size picture, const FineLook& look,
                                   const std::vector<cv::Rect>& found) {
    std::vector<cv::Rect> windows;
    if (!(look.scale > 0.0)) return windows;
    std::vector<CentrePeak> peaks = centre_peaks(coarse, look.proposalLogit);
    std::stable_sort(peaks.begin(), peaks.end(), [](const CentrePeak& a, const CentrePeak& b) { return a.logit > b.logit; });
    const int side = std::max(1, int(std::lround(look.windowSide / look.scale)));
    for (const CentrePeak& peak : peaks) {
        if (static_cast<int>(windows.size()) >= look.maxWindows) break;
        bool seen = false;
        for (const cv::Rect& f : found) seen = seen || inside(peak.centre, f, kFoundReach);
        for (const cv::Rect& w : windows) seen = seen || inside(peak.centre, w, kCoveredFraction);
        if (!seen) windows.push_back(window_around(peak.centre, side, picture));
    }
    return windows;
}

std::vector<PlateQuad> detect_in_windows(NetworkSession& net, const cv::Mat& bgr, const std::vector<cv::Rect>& windows,
                                         double fineScale, int maxPlates) {
    std::vector<PlateQuad> quads;
    for (const cv::Rect& window : windows) {
        for (PlateQuad q : decode_plates(run_detector(net, bgr(window), fineScale), maxPlates)) {
            for (cv::Point2f& c : q.corners) c += cv::Point2f(float(window.x), float(window.y));
            if (!cut_by_window(q, window, bgr.size())) quads.push_back(q);
        }
    }
    return suppress_overlaps(std::move(quads), maxPlates);
}

} // namespace qorvax::cpu
