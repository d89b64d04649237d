// Writes a copy of an input image with the plate and glyph rectangles and the read text drawn on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tool_results.h"

namespace qorvax_tool {

// Writes <dir>/<file name of the image>; returns an error message when that fails.
std::optional<std::string> write_annotated(const std::vector<uint8_t>& bytes, const ImageOutcome& outcome,
                                           const std::string& dir);

} // namespace qorvax_tool
