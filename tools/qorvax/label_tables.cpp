/*
 * Turns class indexes into names and a plate's four parts into one display line. Each table is a
 * list of lines whose zero-based position is the class index. Tables load independently, and a
 * missing one stays nullopt, so display_text falls back to the raw text for that part. Lookups
 * also end in nullopt when a name is lacking, which lets callers choose their own fallback.
 */
#include "label_tables.h"

#include <charconv>
#include <filesystem>
#include <fstream>

namespace qorvax_tool {

namespace {

// Blank lines are kept, because dropping one would shift the index of every name after it. A file
// that opens but is empty gives an empty table, not nullopt.
std::optional<std::vector<std::string>> read_table(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // getline leaves the carriage return of a CRLF file on the line, where it would end up in
        // the name.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// Empty text and signed numbers such as "-1" count as not numeric.
bool all_digits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

LabelTables load_label_tables(const std::string& dir) {
    const std::filesystem::path base(dir);
    LabelTables tables;
    tables.regions = read_table(base / "regions.txt");
    tables.kana = read_table(base / "kana.txt");
    tables.carColors = read_table(base / "car_colors.txt");
    return tables;
}

// Leading zeros are accepted, so "07" finds entry 7. A number too large for size_t makes
// from_chars report an error, and a blank line in the table counts as no name.
std::optional<std::string> label_name(const std::vector<std::string>& table, const std::string& indexText) {
    if (!all_digits(indexText)) {
        return std::nullopt;
    }
    std::size_t index = 0;
    const auto [end, ec] = std::from_chars(indexText.data(), indexText.data() + indexText.size(), index);
    if (ec != std::errc() || end != indexText.data() + indexText.size() || index >= table.size() ||
        table[index].empty()) {
        return std::nullopt;
    }
    return table[index];
}

std::string plate_serial_layout(const std::string& serial) {
    if (serial.size() != 4 || !all_digits(serial)) {
        return serial;
    }
    // "0012" has two leading zeros and becomes two dots and "12". For "0000" the search finds
    // nothing and returns npos, which the limit of 3 turns into three dots and a final "0".
    const std::size_t leadingZeros = std::min<std::size_t>(serial.find_first_not_of('0'), 3);
    if (leadingZeros == 0) {
        return serial.substr(0, 2) + "-" + serial.substr(2);
    }
    std::string out;
    for (std::size_t i = 0; i < leadingZeros; ++i) {
        out += "\xE3\x83\xBB"; // ・
    }
    return out + serial.substr(leadingZeros);
}

// Parts 0 and 2 are looked up as region and kana indexes, part 1 is shown as it is and part 3 gets
// the serial layout.
std::string display_text(const ToolPlate& plate, const LabelTables& tables) {
    auto named = [](const std::optional<std::vector<std::string>>& table, const std::string& text) {
        if (table) {
            if (auto name = label_name(*table, text)) {
                return *name;
            }
        }
        return text;
    };
    const std::string parts[] = {named(tables.regions, plate.areaPlates[0]), plate.areaPlates[1],
                                 named(tables.kana, plate.areaPlates[2]), plate_serial_layout(plate.areaPlates[3])};
    std::string out;
    for (const std::string& part : parts) {
        // Skipping empty parts avoids doubled or leading spaces.
        if (part.empty()) {
            continue;
        }
        if (!out.empty()) {
            out += ' ';
        }
        out += part;
    }
    return out;
}

} // namespace qorvax_tool
