// Plate outline geometry.
#include "plate_quad.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace qorvax::cpu {
namespace {

// Bounds the aligned image so a wild outline cannot ask for a huge warp.
constexpr int kMaxAlignedWidth = 1600;
constexpr int kMaxAlignedHeight = 800;

float distance(cv::Point2f a, cv::Point2f b) { return std::hypot(a.x - b.x, a.y - b.y); }

cv::Rect2f bounds_f(const PlateQuad& q) {
    float x0 = q.corners[0].x, x1 = x0, y0 = q.corners[0].y, y1 = y0;
    for (const auto& p : q.corners) {
        x0 = std::min(x0, p.x); x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y); y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace

// Each side is the mean of two opposite edges, so a top of 100 and a bottom of 110 give a width of
// 105. NaN would pass through the clamp, so a non-finite side takes the minimum, 8 x 4, before the
// integer conversion.
cv::Size aligned_size(const PlateQuad& q) {
    const float w = 0.5f * (distance(q.corners[0], q.corners[1]) + distance(q.corners[3], q.corners[2]));
    const float h = 0.5f * (distance(q.corners[0], q.corners[3]) + distance(q.corners[1], q.corners[2]));
    const int wi = std::isfinite(w) ? static_cast<int>(std::lround(std::clamp(w, 8.0f, float(kMaxAlignedWidth)))) : 8;
    const int hi = std::isfinite(h) ? static_cast<int>(std::lround(std::clamp(h, 4.0f, float(kMaxAlignedHeight)))) : 4;
    return {wi, hi};
}

cv::Rect plate_bounds(const PlateQuad& q, cv::Size image) {
    const cv::Rect2f b = bounds_f(q);
    // Rounds outward so partly covered pixels count: x from 10.3 to 20.2 becomes 10 to 21, width
    // 11. Clamping comes before the cast, keeping far-off corners within int range.
    const double x0 = std::clamp<double>(std::floor(b.x), 0.0, image.width);
    const double y0 = std::clamp<double>(std::floor(b.y), 0.0, image.height);
    const double x1 = std::clamp<double>(std::ceil(b.x + b.width), 0.0, image.width);
    const double y1 = std::clamp<double>(std::ceil(b.y + b.height), 0.0, image.height);
    return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

float plate_rotation_degrees(const PlateQuad& q) {
    const cv::Point2f top = q.corners[1] - q.corners[0];
    const cv::Point2f bottom = q.corners[2] - q.corners[3];
    // Both edges run left to right, so their sum weights the longer one more and avoids averaging
    // angles across the 180-degree wrap. With y pointing down, a positive result is clockwise on
    // screen.
    const cv::Point2f dir = top + bottom;
    return static_cast<float>(std::atan2(dir.y, dir.x) * 180.0 / CV_PI);
}

cv::Matx33d aligned_homography(const PlateQuad& q, cv::Size size) {
    // Same order as PlateQuad's corners; changing one order alone would mirror or twist the warp.
    const cv::Point2f dst[4] = {{0.0f, 0.0f}, {float(size.width), 0.0f},
                                {float(size.width), float(size.height)}, {0.0f, float(size.height)}};
    return cv::Matx33d(cv::getPerspectiveTransform(q.corners.data(), dst));
}

cv::Mat warp_aligned(const cv::Mat& bgr, const PlateQuad& q, cv::Size size) {
    cv::Mat out;
    // Replicating the border fills parts of the plate beyond the picture with its edge pixels
    // instead of black.
    cv::warpPerspective(bgr, out, aligned_homography(q, size), size, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return out;
}

PlateQuad quad_from_aligned(const PlateQuad& q, cv::Size size, const std::array<cv::Point2f, 4>& pts) {
    // `size` must be the one the points were measured in, since the homography is rebuilt from it.
    const cv::Matx33d inv = aligned_homography(q, size).inv();
    PlateQuad out = q;
    for (int i = 0; i < 4; ++i) {
        const cv::Vec3d p = inv * cv::Vec3d(pts[i].x, pts[i].y, 1.0);
        // A point whose divisor is almost zero maps towards infinity, so it keeps its old corner.
        out.corners[i] = std::abs(p[2]) > 1e-9 ? cv::Point2f(float(p[0] / p[2]), float(p[1] / p[2])) : q.corners[i];
    }
    return out;
}

bool quad_is_sane(const PlateQuad& q) {
    for (const auto& p : q.corners) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    }
    std::vector<cv::Point2f> poly(q.corners.begin(), q.corners.end());
    // Also rejects corners in crossing order, whose contour area would mean little.
    if (!cv::isContourConvex(poly)) return false;
    const double area = cv::contourArea(poly);
    return area >= 40.0;
}

// Compares upright bounding rectangles, not the outlines, so tilted neighbours can score above
// zero without touching. Two 10 x 10 boxes shifted by 5 give 50 / 150, about 0.33.
float quad_iou(const PlateQuad& a, const PlateQuad& b) {
    const cv::Rect2f ra = bounds_f(a), rb = bounds_f(b);
    const float inter = (ra & rb).area();
    const float uni = ra.area() + rb.area() - inter;
    return uni > 0.0f ? inter / uni : 0.0f;
}

float quad_share_inside(const PlateQuad& a, const PlateQuad& b) {
    const cv::Rect2f ra = bounds_f(a), rb = bounds_f(b);
    return ra.area() > 0.0f ? (ra & rb).area() / ra.area() : 0.0f;
}

} // namespace qorvax::cpu
