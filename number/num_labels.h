// The number-glyph labels that the rules of number reading name: the letters, and those they single out.
#pragma once

#include <cstdint>

#include "qorvax/engine_contract.h"

// Every label above the digits reads as a letter, one outside the table included.
constexpr bool jp_is_letter_label(int32_t label) { return label > jp_num_label('9'); }

inline constexpr int32_t kJPLabelA = jp_num_label('A');
inline constexpr int32_t kJPLabelC = jp_num_label('C');
inline constexpr int32_t kJPLabelH = jp_num_label('H');
inline constexpr int32_t kJPLabelM = jp_num_label('M');
