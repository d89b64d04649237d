// Car colour by a vote of sampled body pixels.
#include "car_colour.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include <opencv2/imgproc.hpp>

#include "area_shrink.h"
#include "model_set.h"

namespace qorvax::cpu {
namespace {

// Samples per strip side; enough for a stable vote, cheap on any image size.
constexpr int kSamplesPerSide = 24;
// The colours a pixel can be named, in alphabetical order: a tied vote goes to the name that comes first.
enum Colour : size_t { kBeige, kBlack, kBlue, kBrown, kGray, kGreen, kOrange, kRed, kSilver, kWhite, kYellow, kColours };
constexpr std::array<const char*, kColours> kColourNames = {"beige",  "black", "blue",   "brown", "gray",  "green",
                                                            "orange", "red",   "silver", "white", "yellow"};

Colour colour_of(int h, int s, int v) {
    if (v < 50) return kBlack;
    if (s < 40 || (s < 60 && v < 90)) {
        if (v > 185) return kWhite;
        if (v > 115) return kSilver;
        return kGray;
    }
    if (h >= 8 && h < 30 && s < 110 && v > 150) return kBeige;
    if (h >= 5 && h < 25 && v < 140) return kBrown;
    if (h < 8 || h >= 160) return kRed;
    if (h < 20) return kOrange;
    if (h < 34) return kYellow;
    if (h < 85) return kGreen;
    if (h < 160) return kBlue;
    return kRed;
}

} // namespace

const char* colour_name(int h, int s, int v) { return kColourNames[colour_of(h, s, v)]; }

int car_colour_class(const cv::Mat& bgr, cv::Rect plate, const std::vector<std::string>& table) {
    if (plate.width <= 0 || plate.height <= 0 || bgr.empty()) return -1;
    const int w = plate.width, h = plate.height;
    // Beside the plate at its own height (bumper) and a band above it (body or bonnet).
    const cv::Rect strips[] = {
        {plate.x - w * 6 / 5, plate.y - h / 2, w, h * 2},
        {plate.x + w + w / 5, plate.y - h / 2, w, h * 2},
        {plate.x - w / 2, plate.y - h * 3, w * 2, h * 2},
    };
    const cv::Rect image(0, 0, bgr.cols, bgr.rows);
    std::array<int, kColourNames.size()> votes{};
    int total = 0;
    for (const cv::Rect& raw : strips) {
        const cv::Rect r = raw & image;
        if (r.width < 2 || r.height < 2) continue;
        cv::Mat small(kSamplesPerSide, kSamplesPerSide, CV_8UC3), hsv;
        if (r.width >= kSamplesPerSide && r.height >= kSamplesPerSide) {
            area_shrink(bgr(r), small); // a third of OpenCV's cost at these fractional factors
        } else {
            cv::resize(bgr(r), small, small.size(), 0, 0, cv::INTER_AREA);
        }
        cv::cvtColor(small, hsv, cv::COLOR_BGR2HSV);
        for (int y = 0; y < hsv.rows; ++y) {
            for (int x = 0; x < hsv.cols; ++x) {
                const cv::Vec3b p = hsv.at<cv::Vec3b>(y, x);
                ++votes[colour_of(p[0], p[1], p[2])];
                ++total;
            }
        }
    }
    if (total == 0) return -1;
    const auto winner = std::max_element(votes.begin(), votes.end());
    return label_index(table, kColourNames[static_cast<size_t>(winner - votes.begin())]);
}

} // namespace qorvax::cpu
