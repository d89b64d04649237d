// A one-line JSON object writer whose floats are the shortest decimal that reads back to the same float
// (a double-based JSON library would print 0.925f as 0.92500001192092896).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qorvax_tool {

// Shortest round-trip decimal of a float; JSON has no NaN or infinity, so those become null.
std::string json_float(float value);
// A JSON string literal; bytes that are not valid UTF-8 are replaced.
std::string json_string(std::string_view text);

class JsonObject {
public:
    JsonObject& raw(std::string_view key, std::string_view json);
    JsonObject& text(std::string_view key, std::string_view value) { return raw(key, json_string(value)); }
    JsonObject& integer(std::string_view key, int64_t value) { return raw(key, std::to_string(value)); }
    JsonObject& real(std::string_view key, float value) { return raw(key, json_float(value)); }
    JsonObject& boolean(std::string_view key, bool value) { return raw(key, value ? "true" : "false"); }
    std::string str() const { return body_ + "}"; }

private:
    std::string body_ = "{";
};

// "[a,b,...]" from already formatted JSON values.
std::string json_array(const std::vector<std::string>& values);

} // namespace qorvax_tool
