// The native plate record: one plate as plate assembly builds it and the recognition API converts it.
#pragma once

#include <cstdint>
#include <string>

#include "number/combine_result.h"
#include "number/num_text.h"

inline constexpr int kJPAreaCount = 4;      // 0 region, 1 class number, 2 kana, 3 serial number

struct JPPlateRecognitionResultStruct {
    char areaPlates[kJPAreaCount][kJPAreaTextSize] = {};
    float areaConfidences[kJPAreaCount] = {0.0f, 0.0f, 0.0f, 0.0f};
    JPRect provinceRect;
    JPRect hiraganaRect;
    std::string smallNumRects;
    std::string numRects;
    JPRect rect;
    int32_t carModelLabelId = -1;
    int32_t carColorLabelId = -1;
    int32_t plateColorLabelId = -1;
    int32_t alignedPlateWidth = 1;
    int32_t alignedPlateHeight = 1;
    bool provinceByShape = false;
    bool is_tilted = false;
    bool is_bad_plate = false;
};
