// The JSON lines of `qorvax video`: one per vehicle pass, and one per recognised frame with --frames.
#pragma once

#include <cstdint>
#include <string>

#include "label_tables.h"
#include "qorvax/qorvax.h"
#include "tool_results.h"

namespace qorvax_tool {

std::string pass_json(const std::string& input, const qvx_pass& pass, const LabelTables& tables);
// `recognition` is the frame as `recognize --format json` prints an image.
std::string frame_json(const std::string& input, int64_t frame, double timestampMs, const ImageOutcome& recognition,
                       const LabelTables& tables);

} // namespace qorvax_tool
