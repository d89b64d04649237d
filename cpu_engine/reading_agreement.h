// Which of several readings of one plate the others bear out, and which readings need no second opinion.
#pragma once

#include <vector>

#include "plate_reader.h"

namespace qorvax::cpu {

// The index of the reading that agrees with the others in the most areas (region, kana, class number,
// serial, each compared as a whole); the first of those that agree equally.
size_t most_agreed_reading(const std::vector<const PlateReading*>& readings);

// Whether the reading's region and kana are named with at least `sure` and each of its number glyphs carries at
// least that confidence.
bool reads_surely(const PlateReading& reading, float sure);

} // namespace qorvax::cpu
