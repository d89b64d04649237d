// Names for the engine's region and kana class indexes (regions.txt, kana.txt: line k names class k), and
// the display text of a plate built from them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tool_results.h"

namespace qorvax_tool {

struct LabelTables {
    std::optional<std::vector<std::string>> regions;
    std::optional<std::vector<std::string>> kana;
    std::optional<std::vector<std::string>> carColors;

    bool any() const { return regions.has_value() || kana.has_value(); }
};

// Reads whichever of regions.txt, kana.txt and car_colors.txt exist in `dir`.
LabelTables load_label_tables(const std::string& dir);

// The name for a decimal class-index text, or nullopt when the table lacks it.
std::optional<std::string> label_name(const std::vector<std::string>& table, const std::string& indexText);

// "品川 333 む 20-15": names where known (else the raw text), a serial number laid out as on the plate.
std::string display_text(const ToolPlate& plate, const LabelTables& tables);

// A four-digit serial number as plates show it: "20-15", with leading zeros as dots ("・・12").
std::string plate_serial_layout(const std::string& serial);

} // namespace qorvax_tool
