// First stage: a small fully convolutional network that marks plate centres on a downscaled picture and
// regresses each plate's four corners.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "network.h"
#include "plate_quad.h"

namespace qorvax::cpu {

// Plate outlines in input-image pixels, most confident first, at most `maxPlates`, found in the picture
// scaled by `scale`.
std::vector<PlateQuad> detect_plates(NetworkSession& net, const cv::Mat& bgr, double scale, int maxPlates);

// The scale and padded size at which the detector sees an image of `size` (shared with training).
double detector_scale(cv::Size size);
// A coarser scale for a second look at a picture in which nothing was found: a close-up whose plate fills
// most of the picture is larger than any plate the detector learnt to find at the usual scale.
double close_up_detector_scale(cv::Size size);
cv::Size detector_input_size(cv::Size size, double scale);
// Fills `out` (already at the detector's size and of the picture's type) with the picture as the detector
// learnt to see it: an area average where it shrinks, bilinear where it enlarges.
void shrink_for_detector(const cv::Mat& bgr, cv::Mat& out);

} // namespace qorvax::cpu
