/*
 * Builds JSON by appending text. A JsonObject holds the opening brace and the members so far; the
 * typed adders format their value and go through raw, and str() closes a copy, so the object can
 * still grow afterwards.
 */
#include "json_writer.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace qorvax_tool {

std::string json_float(float value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    // to_chars writes no terminator, so the string is cut at result.ptr; the shortest form of a
    // float, such as -1.1754944e-38, fits easily.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string json_string(std::string_view text) {
    // Indent -1 keeps the output on one line, and false leaves non-ASCII text such as kana
    // unescaped.
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The json argument goes in as it is, so it must already be valid JSON. A body longer than its
// opening brace has a member, hence the comma.
JsonObject& JsonObject::raw(std::string_view key, std::string_view json) {
    if (body_.size() > 1) {
        body_ += ',';
    }
    body_ += json_string(key);
    body_ += ':';
    body_ += json;
    return *this;
}

std::string json_array(const std::vector<std::string>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) {
            out += ',';
        }
        out += values[i];
    }
    return out + "]";
}

} // namespace qorvax_tool
