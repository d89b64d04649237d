// First stage: a small fully convolutional network that marks plate centres on a downscaled picture and
// regresses each plate's four corners.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "network.h"
#include "plate_quad.h"

namespace qorvax::cpu {

// A centre logit below this is no plate candidate; kept low because the reader verifies every candidate.
inline constexpr float kCandidateLogit = -2.0f;
// Plate crops are small, unless a viewer enlarged them (up to four times): this long side keeps the 1280x720
// and larger frames of street cameras out.
inline constexpr int kPlateCropMaxSide = 1024;

// The detector's answer for a picture seen at `scale`: a centre logit and four corner offsets per cell.
struct DetectorMap {
    cv::Mat out; // 1 x kDetectorChannels x rows x cols floats; empty when the network failed
    double scale = 1.0;
};

// A local maximum of the centre map, at its cell centre in input-image pixels.
struct CentrePeak {
    float logit = 0.0f;
    cv::Point2f centre;
    int row = 0, col = 0;
};

DetectorMap run_detector(NetworkSession& net, const cv::Mat& bgr, double scale);
// The local maxima of the centre map above `threshold`, row by row.
std::vector<CentrePeak> centre_peaks(const DetectorMap& map, float threshold);
// Plate outlines in input-image pixels, most confident first, at most `maxPlates`, overlaps suppressed.
std::vector<PlateQuad> decode_plates(const DetectorMap& map, int maxPlates);
// Keeps the most confident of overlapping outlines, at most `maxPlates` of them, most confident first.
std::vector<PlateQuad> suppress_overlaps(std::vector<PlateQuad> quads, int maxPlates);
std::vector<PlateQuad> detect_plates(NetworkSession& net, const cv::Mat& bgr, double scale, int maxPlates);

// The scale and padded size at which the detector sees an image of `size` (shared with training).
double detector_scale(cv::Size size);
// A coarser scale for a second look at a picture in which nothing was found: a close-up whose plate fills
// most of the picture is larger than any plate the detector learnt to find at the usual scale.
double close_up_detector_scale(cv::Size size);
// The scales for looks at a plate crop, a small picture that a plate fills nearly edge to edge, in the order to
// try them: its width shown at each of kCropLookWidths, so that the plate comes out as wide as the plates the
// detector learnt on.
std::vector<double> crop_detector_scales(cv::Size size);
cv::Size detector_input_size(cv::Size size, double scale);
// Fills `out` (already at the detector's size and of the picture's type) with the picture as the detector
// learnt to see it: an area average where it shrinks, bilinear where it enlarges.
void shrink_for_detector(const cv::Mat& bgr, cv::Mat& out);

} // namespace qorvax::cpu
