// The number-glyph labels that the rules of number reading name: the letters they single out.
#pragma once

#include <cstdint>

#include "qorvax/engine_contract.h"

inline constexpr int32_t kJPLabelA = jp_num_label('A');
inline constexpr int32_t kJPLabelC = jp_num_label('C');
inline constexpr int32_t kJPLabelH = jp_num_label('H');
inline constexpr int32_t kJPLabelM = jp_num_label('M');
