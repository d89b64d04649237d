// What each unit of work must compute, checked before it is timed: a benchmark over a broken engine or library
// stops with what it got, instead of printing a fast figure for work that was not done.
#pragma once

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

namespace bench {

// One plate as a check sees it: the four area texts (region and kana as class indexes in decimal, the serial
// zero-filled to four digits) and the plate rectangle in the image.
struct PlateReading {
    std::array<std::string, 4> areas;
    cv::Rect rect;
};

// The plates a unit of work must report; `texts` false checks their count and places only (plates too small
// for the shipped models to read reliably).
struct ExpectedPlates {
    std::vector<PlateReading> plates;
    bool texts = true;
};

struct WrongOutput : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline std::string describe(const PlateReading& p) {
    return "[" + p.areas[0] + " " + p.areas[1] + " " + p.areas[2] + " " + p.areas[3] + "] at " +
           std::to_string(p.rect.x) + "," + std::to_string(p.rect.y) + "," + std::to_string(p.rect.width) + "," +
           std::to_string(p.rect.height);
}

inline double overlap(const cv::Rect& a, const cv::Rect& b) {
    const double inter = (a & b).area();
    return inter / (a.area() + b.area() - inter);
}

// Throws WrongOutput unless `got` holds exactly the expected plates: as many, each expected one at its place
// (intersection over union 0.5 at least) and, when asked, read exactly in all four areas.
inline void check_plates(const std::string& what, const std::vector<PlateReading>& got, const ExpectedPlates& expected) {
    std::string problems;
    if (got.size() != expected.plates.size())
        problems += "\n  " + std::to_string(got.size()) + " plate(s) instead of " + std::to_string(expected.plates.size());
    for (const PlateReading& want : expected.plates) {
        const PlateReading* match = nullptr;
        for (const PlateReading& p : got)
            if (overlap(p.rect, want.rect) >= 0.5) match = &p;
        if (match == nullptr)
            problems += "\n  no plate found at the place of " + describe(want);
        else if (expected.texts && match->areas != want.areas)
            problems += "\n  " + describe(want) + " read as " + describe(*match);
    }
    if (problems.empty()) return;
    std::string found;
    for (const PlateReading& p : got) found += "\n    " + describe(p);
    throw WrongOutput(what + ": wrong output" + problems + "\n  found:" + (found.empty() ? " nothing" : found));
}

// The plates of a sample scene (an image beside eval/samples/truth.json), their rectangles scaled to the
// scene resized to `size`.
inline ExpectedPlates sample_truth(const std::string& imagePath, cv::Size size) {
    const std::filesystem::path image(imagePath);
    std::ifstream in(image.parent_path() / "truth.json");
    if (!in) throw std::runtime_error("no truth.json beside " + imagePath);
    for (const auto& scene : nlohmann::json::parse(in)) {
        if (scene["image"].get<std::string>() != image.filename().string()) continue;
        const double sx = double(size.width) / scene["width"].get<double>();
        const double sy = double(size.height) / scene["height"].get<double>();
        ExpectedPlates expected;
        for (const auto& plate : scene["plates"]) {
            const auto& r = plate["rect"];
            expected.plates.push_back(
                {{std::to_string(plate["region_index"].get<int>()), plate["class_number"].get<std::string>(),
                  std::to_string(plate["kana_index"].get<int>()), plate["serial"].get<std::string>()},
                 cv::Rect(cvRound(r[0].get<double>() * sx), cvRound(r[1].get<double>() * sy),
                          cvRound(r[2].get<double>() * sx), cvRound(r[3].get<double>() * sy))});
        }
        return expected;
    }
    throw std::runtime_error(imagePath + " is not in its truth.json");
}

// What the library makes of the realistic engine rows (realistic_engine_output.h) in plate slot `slot`
// (placed `300 * slot` to the right, as the benchmarks put them): the plate is 190x95 in the picture.
inline PlateReading realistic_reading(int slot) {
    static const std::array<std::string, 4> kAreas[] = {
        {"17", "330", "3", "1234"}, // TwoLine: the stronger region and kana candidates win
        {"23", "58", "11", "012"},  // ShortSerial: one zero where one more glyph fits left of the serial
        {"17", "", "", "5678"},     // TallRegion: one line of four, no class number, no kana
    };
    return {kAreas[slot % 3], cv::Rect(300 + 300 * slot, 200, 190, 95)};
}

inline ExpectedPlates realistic_plates(int count) {
    ExpectedPlates expected;
    for (int slot = 0; slot < count; ++slot) expected.plates.push_back(realistic_reading(slot));
    return expected;
}

} // namespace bench
