// Car colour by a vote of sampled body pixels.
#include "car_colour.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "model_set.h"

namespace qorvax::cpu {
namespace {

// Samples per strip side; enough for a stable vote, cheap on any image size.
constexpr int kSamplesPerSide = 24;
// Every name colour_name gives, in alphabetical order: a tie goes to the name that comes first.
constexpr std::array<const char*, 11> kColourNames = {"beige", "black", "blue",   "brown",  "gray",  "green",
                                                      "orange", "red",  "silver", "white",  "yellow"};

size_t colour_slot(const char* name) {
    for (size_t i = 0; i < kColourNames.size(); ++i) {
        if (std::strcmp(kColourNames[i], name) == 0) return i;
    }
    return kColourNames.size();
}

} // namespace

const char* colour_name(int h, int s, int v) {
    if (v < 50) return "black";
    if (s < 40 || (s < 60 && v < 90)) {
        if (v > 185) return "white";
        if (v > 115) return "silver";
        return "gray";
    }
    if (h >= 8 && h < 30 && s < 110 && v > 150) return "beige";
    if (h >= 5 && h < 25 && v < 140) return "brown";
    if (h < 8 || h >= 160) return "red";
    if (h < 20) return "orange";
    if (h < 34) return "yellow";
    if (h < 85) return "green";
    if (h < 160) return "blue";
    return "red";
}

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
        cv::Mat small, hsv;
        cv::resize(bgr(r), small, cv::Size(kSamplesPerSide, kSamplesPerSide), 0, 0, cv::INTER_AREA);
        cv::cvtColor(small, hsv, cv::COLOR_BGR2HSV);
        for (int y = 0; y < hsv.rows; ++y) {
            for (int x = 0; x < hsv.cols; ++x) {
                const cv::Vec3b p = hsv.at<cv::Vec3b>(y, x);
                const size_t slot = colour_slot(colour_name(p[0], p[1], p[2]));
                if (slot < votes.size()) {
                    ++votes[slot];
                    ++total;
                }
            }
        }
    }
    if (total == 0) return -1;
    const auto winner = std::max_element(votes.begin(), votes.end());
    return label_index(table, kColourNames[static_cast<size_t>(winner - votes.begin())]);
}

} // namespace qorvax::cpu
