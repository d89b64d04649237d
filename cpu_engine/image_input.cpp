// Input normalisation: depth and channel conversion.
#include "image_input.h"

#include <opencv2/imgproc.hpp>

namespace qorvax::cpu {

bool to_bgr8(const cv::Mat& in, cv::Mat& out) {
    if (in.empty() || in.dims != 2 || in.rows < 1 || in.cols < 1) return false;
    const int channels = in.channels();
    if (channels != 1 && channels != 3 && channels != 4) return false;
    cv::Mat depth8;
    switch (in.depth()) {
    case CV_8U: depth8 = in; break;
    case CV_16U: in.convertTo(depth8, CV_8U, 1.0 / 257.0); break;
    case CV_32F:
    case CV_64F: {
        // Floating-point pictures are taken as 0..1 intensities; NaN becomes 0 through the saturating cast.
        cv::Mat clean;
        in.convertTo(clean, CV_32F);
        cv::patchNaNs(clean, 0.0);
        clean.convertTo(depth8, CV_8U, 255.0);
        break;
    }
    default: in.convertTo(depth8, CV_8U); break;
    }
    if (channels == 1) cv::cvtColor(depth8, out, cv::COLOR_GRAY2BGR);
    else if (channels == 4) cv::cvtColor(depth8, out, cv::COLOR_BGRA2BGR);
    else out = depth8;
    return true;
}

} // namespace qorvax::cpu
