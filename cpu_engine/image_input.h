// Turns whatever image a host hands over into the 8-bit BGR picture the engine works on.
#pragma once

#include <opencv2/core.hpp>

namespace qorvax::cpu {

// False when the image holds nothing the engine can read (empty, not 2-D, or an unusual channel count).
bool to_bgr8(const cv::Mat& in, cv::Mat& out);

} // namespace qorvax::cpu
