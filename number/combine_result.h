// One glyph candidate as the engine reported it, the unit that plate assembly and number reading pass around.
#pragma once

#include <cstdint>

struct JPRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct CombineJPResult {
    int32_t label = -1; // -1 when empty
    float conf = 0.0f;
    JPRect rect;

    // Engine rectangles can hold any values: the helpers widen to 64 bits so that no sum overflows.
    int64_t bottom() const { return int64_t{rect.y} + rect.height; }
    int64_t right() const { return int64_t{rect.x} + rect.width; }
    int64_t center_height() const { return int64_t{rect.y} + rect.height / 2; }
};
