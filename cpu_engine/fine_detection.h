// The detector's finer pass over a frame: windows around the coarse pass's weak centre responses, seen at a
// scale at which the smallest plates worth finding are as large as the smallest the detector learnt.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "network.h"
#include "plate_detector.h"
#include "plate_quad.h"

namespace qorvax::cpu {

// How the finer pass looks at a picture: at `scale` (0 when the picture gets no finer pass), in at most
// `maxWindows` windows of `windowSide` detector pixels square, around coarse centre peaks of at least
// `proposalLogit`.
struct FineLook {
    double scale = 0.0;
    int windowSide = 0;
    int maxWindows = 0;
    float proposalLogit = 0.0f;
};

// The finer pass over a picture of `size` that the coarse pass saw at `coarseScale`; none when the coarse pass
// already sees its smallest plates large enough, or the picture may be a plate crop.
FineLook fine_look(cv::Size size, double coarseScale);

// Whether the coarse pass (at `coarseScale`) saw a plate of `bounds` (picture pixels) at least as large as the
// smallest the detector learnt, so that its outline stands; smaller ones get the finer pass's look too.
bool seen_whole_by_coarse_pass(const cv::Rect& bounds, double coarseScale);

// The windows (in picture pixels) worth a closer look: around the strongest coarse centre peaks that lie in
// no plate already found (`found`, picture pixels), within the look's budget.
std::vector<cv::Rect> fine_windows(const DetectorMap& coarse, cv::Size picture, const FineLook& look,
                                   const std::vector<cv::Rect>& found);

// Plate outlines found in `windows` of the picture seen at `fineScale`, in picture pixels, overlaps suppressed
// across windows, most confident first, at most `maxPlates`.
std::vector<PlateQuad> detect_in_windows(NetworkSession& net, const cv::Mat& bgr, const std::vector<cv::Rect>& windows,
                                         double fineScale, int maxPlates);

} // namespace qorvax::cpu
