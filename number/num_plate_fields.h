// The fields of a plate that number reading reads and writes. Plate assembly owns the full record;
// number reading sees only these, so that it depends on nothing above it.
#pragma once

#include <string>

#include "number/combine_result.h"

struct JPNumPlateFields {
    JPRect provinceRect;           // read; width <= 0 means no region glyph
    JPRect hiraganaRect;           // read; width <= 0 means no kana glyph
    bool provinceByShape = false;  // read
    bool is_tilted = false;        // read
    float kanaConf = 0.0f;         // areaConfidences[2]: read, and set by the shape path
    std::string smallNumRects;     // appended to
    std::string numRects;          // appended to
};
