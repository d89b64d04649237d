// Body colour of the vehicle around a plate, from the paint beside and above it.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace qorvax::cpu {

// Index of the colour in `table` (car_colors.txt), or -1 when the plate has no body around it or the
// table lacks the colour's name.
int car_colour_class(const cv::Mat& bgr, cv::Rect plate, const std::vector<std::string>& table);

// Name of the colour of one HSV pixel (OpenCV ranges), as spelled in car_colors.txt.
const char* colour_name(int hue, int saturation, int value);

} // namespace qorvax::cpu
