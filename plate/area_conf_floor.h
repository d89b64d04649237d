// The floor of every area confidence: what plate assembly stores in a record and what calibration leaves.
#pragma once

#include <cmath>

// The floor below which a calibrated area confidence is not allowed to fall where a rule floors it: in plate
// assembly and again in the result's calibration.
inline constexpr float kJPConfFloor = 0.05f;

// c, or the floor when c is below it or not finite: an engine confidence of NaN or +-inf never reaches a record.
inline float floor_area_conf(float c) { return std::isfinite(c) && c >= kJPConfFloor ? c : kJPConfFloor; }
