// The floor of every area confidence that plate assembly stores in a record.
#pragma once

#include <cmath>

// c, or 0.05 when c is below it or not finite: an engine confidence of NaN or +-inf never reaches a record.
inline float floor_area_conf(float c) { return std::isfinite(c) && c >= 0.05f ? c : 0.05f; }
