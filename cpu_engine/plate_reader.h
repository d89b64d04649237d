// Second stage: a network that finds the glyphs of a rectified plate (region word, kana, class-number
// glyphs, serial digits), tells plates from other things, names the plate colour and says where the true
// plate corners lie (to refine the detector's outline); three small classifiers then name the glyphs.
#pragma once

#include <array>
#include <vector>

#include <opencv2/core.hpp>

#include "network.h"

#include "reader_layout.h"

namespace qorvax::cpu {

struct ClassScore {
    int label = -1;
    float prob = 0.0f;
};

struct Glyph {
    ClassScore best;
    float confidence = 0.0f; // class probability weighed by how surely a glyph stands there
    float heat = 0.0f;       // strength of its centre on the reader's map, 0..1
    bool recovered = false;  // inferred from its neighbours' places, not a peak of its own
    bool inGap = false;      // recovered in the gap between two found glyphs
    cv::Rect2f box;          // fractions of the aligned plate
};

// One column of the class-number columns' answer: the probabilities of no glyph centred there (kColumnNone)
// and of each number-glyph class (1 + its label).
using ColumnScores = std::array<float, kColumnClasses>;

// The core drops a class-number glyph below this confidence, so such a glyph is no part of the reading.
inline constexpr float kCoreKeepsClassGlyph = 0.3f;

struct PlateReading {
    cv::Mat input;                   // the plate as the reader saw it; glyph crops are cut from it
    bool regionFound = false;
    float regionHeat = 0.0f;         // strength of the region word's centre, 0..1
    cv::Rect2f regionBox;            // fractions of the aligned plate
    std::vector<ClassScore> regions; // best first, at most 5; empty when no region was found
    bool kanaFound = false;
    float kanaHeat = 0.0f;
    cv::Rect2f kanaBox;
    std::vector<ClassScore> kana;
    std::vector<Glyph> classNumber; // left to right
    std::vector<Glyph> serial;      // printed digits, left to right (leading dots are not glyphs)
    int plateColor = 0;             // white, yellow, green, black
    float plateness = 0.0f;
    std::array<cv::Point2f, 4> corners{}; // fractions of the reader input
    std::vector<ColumnScores> classColumns; // left to right, evenly across the plate; empty until they are run
};

struct GlyphNets {
    NetworkSession& glyph;
    NetworkSession& kana;
    NetworkSession& region;
    NetworkSession* columns; // class-number columns; null when the model set has none
};

// Where the glyphs are, whether this is a plate, its colour and true corners; glyphs not yet named.
PlateReading locate_glyphs(NetworkSession& reader, const cv::Mat& aligned);
// Whether the located glyphs make up a plate's layout: a region, a kana, a class number and a serial.
bool has_plate_layout(const PlateReading& reading);
// Names the located glyphs (class indexes and probabilities), after adding the class-number glyphs that the
// columns find and the reader's map missed, and dropping those the map found in the gaps and wide digits of a
// spread class number, which the columns do not see; the columns also vote on the class-number glyphs the
// classifier is unsure of.
void name_glyphs(const GlyphNets& nets, int regionCount, int kanaCount, PlateReading& reading);

// Checks a network's outputs; false when they do not have the expected shape.
bool reader_fits(NetworkSession& reader);
bool columns_fit(NetworkSession& columns);
bool classifier_fits(NetworkSession& classifier, cv::Size crop, int classes);

} // namespace qorvax::cpu
