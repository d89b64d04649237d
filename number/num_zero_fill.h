// Leading zeros of a short serial number: Japanese serial numbers have four positions, and a plate shows
// fewer glyphs when the leading ones are zeros left blank (or, on some plates, printed as dots).
#pragma once

#include <cstdint>

#include "number/num_line.h"
#include "number/num_plate_fields.h"
#include "number/num_text.h"

// Pads a serial-number text of 1 to 3 characters read from line2 (not empty); longer texts are left alone.
void fill_jp_serial_zeros(const JPNumLine& line1, const JPNumLine& line2, char (&numPlate)[kJPAreaTextSize],
                          int32_t imWidth, const JPNumPlateFields& resykt);
// How many zeros fit left of the first serial glyph, at most `wanted`, stepping by the glyph pitch.
std::size_t count_spaced_jp_zeros(const JPNumLine& line2, std::size_t wanted, int32_t imWidth,
                                  const JPNumPlateFields& resykt);
