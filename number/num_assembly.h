// Number assembly: reads the class number and the serial number of one plate from its number glyphs,
// with first confidences, zero padding and the glyph rectangle texts, then runs the number checks.
#pragma once

#include <cstdint>
#include <vector>

#include "number/combine_result.h"
#include "number/num_plate_fields.h"
#include "number/num_text.h"

inline constexpr std::size_t kJPNumMaxGlyphs = 40;

// Returns false (nothing written) for an empty list, more than 40 glyphs, or no usable line.
bool get_best_jp_num_plate(std::vector<CombineJPResult> numVec, char (&smallNumPlate)[kJPAreaTextSize],
                           char (&numPlate)[kJPAreaTextSize], float& smallNumConf, float& numConf,
                           int32_t imWidth, int32_t imHeight, JPNumPlateFields& resykt, bool isNight);
