// A plate outline in the input image and the geometry derived from it: the aligned (rectified) size at the
// plate's own resolution, its bounding rectangle, its rotation and the warp into the aligned image.
#pragma once

#include <array>

#include <opencv2/core.hpp>

namespace qorvax::cpu {

struct PlateQuad {
    std::array<cv::Point2f, 4> corners; // top-left, top-right, bottom-right, bottom-left
    float score = 0.0f;
};

cv::Size aligned_size(const PlateQuad& quad);
// Bounding rectangle of the corners, clipped to the image; empty when the plate lies outside it.
cv::Rect plate_bounds(const PlateQuad& quad, cv::Size image);
// Rotation of the plate's horizontal edges in degrees.
float plate_rotation_degrees(const PlateQuad& quad);
// Homography from the input image onto an aligned image of `size`.
cv::Matx33d aligned_homography(const PlateQuad& quad, cv::Size size);
cv::Mat warp_aligned(const cv::Mat& bgr, const PlateQuad& quad, cv::Size size);
// Maps points given in aligned-image pixels of `size` back into the input image.
PlateQuad quad_from_aligned(const PlateQuad& quad, cv::Size size, const std::array<cv::Point2f, 4>& alignedPts);
bool quad_is_sane(const PlateQuad& quad);
float quad_iou(const PlateQuad& a, const PlateQuad& b);
// The share of a's bounding rectangle that lies inside b's; 0 for an empty a.
float quad_share_inside(const PlateQuad& a, const PlateQuad& b);

} // namespace qorvax::cpu
