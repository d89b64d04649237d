// The area average that shrinks a picture: each output pixel the mean of the source cell it covers, partial
// pixels weighed by their share. Matches OpenCV's INTER_AREA shrink to within one grey level.
#pragma once

#include <opencv2/core.hpp>

namespace qorvax::cpu {

// The area average of `src` at the size of `out`, written into `out` (8-bit pictures of one type).
void area_shrink(const cv::Mat& src, cv::Mat& out);

} // namespace qorvax::cpu
