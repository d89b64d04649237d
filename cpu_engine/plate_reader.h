// Second stage: a network that reads a rectified plate as a whole: region and kana classes, the class
// number and serial number slot by slot, a box per glyph, plate colour, how plate-like the picture is, and
// where the true plate corners lie (to refine the detector's outline).
#pragma once

#include <array>
#include <vector>

#include <opencv2/dnn.hpp>

#include "reader_layout.h"

namespace qorvax::cpu {

struct ClassScore {
    int label = -1;
    float prob = 0.0f;
};

struct PlateReading {
    std::vector<ClassScore> regions; // best first, at most 5
    std::vector<ClassScore> kana;    // best first, at most 5
    std::array<ClassScore, kClassNumberSlots> classNumber{}; // label kClassNumberBlank when the slot is empty
    std::array<ClassScore, kSerialSlots> serial{};           // label kSerialDot for a leading dot
    std::array<cv::Rect2f, kGlyphBoxes> boxes{};  // fractions of the aligned plate: region, kana, class, serial
    int plateColor = 0;                            // white, yellow, green, black
    float plateness = 0.0f;
    std::array<cv::Point2f, 4> corners{};          // fractions of the reader input
};

inline constexpr int kBoxRegion = 0;
inline constexpr int kBoxKana = 1;
inline constexpr int kBoxClassNumber = 2;
inline constexpr int kBoxSerial = 2 + kClassNumberSlots;

PlateReading read_plate(cv::dnn::Net& net, const cv::Mat& aligned, int regionCount, int kanaCount);

} // namespace qorvax::cpu
