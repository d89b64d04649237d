// The tool's two output formats for one image: a JSON object on one line, or readable text lines.
#pragma once

#include <string>

#include "label_tables.h"
#include "tool_results.h"

namespace qorvax_tool {

enum class OutputFormat { text, json };

// "schemaVersion" of every JSON object the tool prints. Raised when a field is removed or changes meaning;
// fields may be added within a version.
inline constexpr int kJsonSchemaVersion = 1;

std::string recognition_json(const ImageOutcome& outcome, const LabelTables& tables);
// One line per plate, confidence to 3 decimals ("no plate" when there is none); empty for an input that failed
// (named on stderr).
std::string recognition_text(const ImageOutcome& outcome, const LabelTables& tables);

std::string car_attr_json(const ImageOutcome& outcome, const LabelTables& tables);
std::string car_attr_text(const ImageOutcome& outcome, const LabelTables& tables);

} // namespace qorvax_tool
