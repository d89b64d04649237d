// Text helpers of number reading: glyph characters, bounded writes into the fixed-size area texts and the
// rectangle-list texts of the plate record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "number/combine_result.h"

// Bytes of every area text of a plate (the record's, and the number texts read into them), NUL included.
inline constexpr std::size_t kJPAreaTextSize = 64;
inline constexpr char kJPUnknownNumChar = '?';      // for a label outside japanNumChars

char jp_num_char(int32_t label);
std::size_t jp_num_text_length(const char (&text)[kJPAreaTextSize]);
// Puts `count` zeros in front of the text, keeping at most kJPAreaTextSize - 1 characters and the NUL.
void prefix_jp_num_zeros(char (&text)[kJPAreaTextSize], std::size_t count);
// The longest rectangle text: four fields of up to 11 characters ("-2147483648") and three commas.
inline constexpr std::size_t kJPRectTextMaxSize = 4 * 11 + 3;
// "x,y,width,height": the text of one rectangle.
std::string jp_rect_text(const JPRect& rect);
// Appends "x,y,width,height|", one entry of a rectangle-list text.
void append_jp_rect_text(std::string& out, const JPRect& rect);
