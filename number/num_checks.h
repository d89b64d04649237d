// Number confidence checks: lower (in one case raise) the class-number and serial-number confidences where
// the glyphs do not look like a well-read Japanese plate.
#pragma once

#include <cstddef>
#include <cstdint>

#include "number/num_line.h"
#include "number/num_plate_fields.h"

struct JPNumCheckInput {
    const JPNumLine& line1;  // class-number line, after the label fix
    const JPNumLine& line2;  // serial-number line, after the height filter
    std::size_t smallNumLength;
    std::size_t numLength;   // after zero padding
    int32_t imWidth;
    int32_t imHeight;
    const JPNumPlateFields& resykt;
    bool isNight;
    bool isDownConf;
};

void apply_jp_num_checks(const JPNumCheckInput& in, float& smallNumConf, float& numConf);

// Ordered pairs (g, o) of the line, o not at g's place, in which o is lower than 0.7 of g's height.
int jp_short_glyph_pairs(const JPNumLine& line);
