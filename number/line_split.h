// Line split: picks the class-number line and the serial-number line from a plate's cleaned lines, beside
// the region and kana glyphs when both are known and by length otherwise, and trims both to plate length.
#pragma once

#include <cstdint>
#include <vector>

#include "number/num_line.h"
#include "number/num_plate_fields.h"

// Appends to retLine, from the first line that has one, the first glyph beside rect (at its vertical
// middle, right of it) and every glyph after it.
void get_line_by_rect(const std::vector<JPNumLine>& best_lines, JPNumLine& retLine, JPRect rect);

// False exactly when neither line could be chosen.
bool split_jp_num_lines(std::vector<CombineJPResult>& numVec, JPNumLine& line1, JPNumLine& line2, int32_t imWidth,
                        int32_t imHeight, const JPNumPlateFields& resykt, bool& isDownConf);

// The trims of the two lines; each runs at most 12 iterations.
void trim_jp_class_line(JPNumLine& line1);
void trim_jp_serial_line_by_conf(JPNumLine& line2);
void trim_jp_serial_line_by_position(JPNumLine& line2, const JPRect& hiraganaRect);
