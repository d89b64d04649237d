// Second stage: a network that finds the glyphs of a rectified plate (region word, kana, class-number
// glyphs, serial digits), tells plates from other things, names the plate colour and says where the true
// plate corners lie (to refine the detector's outline); three small classifiers then name the glyphs.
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

struct Glyph {
    ClassScore best;
    float confidence = 0.0f; // class probability weighed by how surely a glyph stands there
    cv::Rect2f box;          // fractions of the aligned plate
};

struct PlateReading {
    std::vector<ClassScore> regions; // best first, at most 5; empty when no region was found
    cv::Rect2f regionBox;
    std::vector<ClassScore> kana;
    cv::Rect2f kanaBox;
    std::vector<Glyph> classNumber; // left to right
    std::vector<Glyph> serial;      // printed digits, left to right (leading dots are not glyphs)
    int plateColor = 0;             // white, yellow, green, black
    float plateness = 0.0f;
    std::array<cv::Point2f, 4> corners{}; // fractions of the reader input
};

struct ReaderNets {
    cv::dnn::Net& reader;
    cv::dnn::Net& glyph;
    cv::dnn::Net& kana;
    cv::dnn::Net& region;
};

PlateReading read_plate(const ReaderNets& nets, const cv::Mat& aligned, int regionCount, int kanaCount);

// Checks a network's outputs; false when they do not have the expected shape.
bool reader_fits(cv::dnn::Net& reader);
bool classifier_fits(cv::dnn::Net& classifier, cv::Size crop, int classes);

} // namespace qorvax::cpu
