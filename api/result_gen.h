// The result's own confidence operations, on plain values so that every binding shares one implementation.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "plate/area_conf_floor.h"

namespace qorvax {

// gen: joins the area texts into `plateNumber` (a space for an empty text) and sets `conf`.
void jp_result_gen(const std::array<std::string_view, 4>& areaPlates, std::array<float, 4>& areaConfidences,
                   bool isTilted, std::string& plateNumber, float& conf);

// valid: when any area confidence is below 0.1, lowers all four and recomputes `conf`; otherwise no change.
void jp_result_valid(std::array<float, 4>& areaConfidences, float& conf);

} // namespace qorvax
