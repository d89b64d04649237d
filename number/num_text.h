// Text helpers of number reading: glyph characters, bounded writes into the 64-byte number texts and the
// rectangle-list texts of the plate record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "number/combine_result.h"

inline constexpr std::size_t kJPNumTextSize = 64;  // bytes of each number text buffer, NUL included
inline constexpr char kJPUnknownNumChar = '?';      // for a label outside japanNumChars

char jp_num_char(int32_t label);
std::size_t jp_num_text_length(const char (&text)[kJPNumTextSize]);
// Puts `count` zeros in front of the text, keeping at most 63 characters and the NUL.
void prefix_jp_num_zeros(char (&text)[kJPNumTextSize], std::size_t count);
// The longest rectangle text: four fields of up to 11 characters ("-2147483648") and three commas.
inline constexpr std::size_t kJPRectTextMaxSize = 4 * 11 + 3;
// "x,y,width,height": the text of one rectangle.
std::string jp_rect_text(const JPRect& rect);
// Appends "x,y,width,height|", one entry of a rectangle-list text.
void append_jp_rect_text(std::string& out, const JPRect& rect);
