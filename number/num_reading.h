// Reading a line of number glyphs into a number text with its first confidence.
#pragma once

#include <cstdint>

#include "number/num_line.h"
#include "number/num_text.h"

// Writes the line's characters and leaves conf at (conf + sum of the glyph confidences) / glyph count.
void read_jp_serial_number(const JPNumLine& line, char (&text)[kJPAreaTextSize], float& conf);
// Like the serial reading, but a glyph of 0.24 or less costs 0.9 and one below 0.9 earns a 0.05 bonus.
void read_jp_class_number(const JPNumLine& line, char (&text)[kJPAreaTextSize], float& conf);
// The smallest height a serial glyph may have: 1.2 region heights, or a quarter of the plate without region.
int64_t jp_min_serial_height(const JPRect& provinceRect, int32_t imHeight);
// Glyphs lower than minHeight lose 0.7 of their confidence.
void lower_short_serial_glyphs(JPNumLine& line2, int64_t minHeight);
