// What every calibrated plate must look like whatever the engine wrote: numbers that are numbers, texts made
// of the characters their area can hold, and rectangle texts that parse back. A violation aborts, which
// libFuzzer reports as a finding together with the input that caused it.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz_checks {

[[noreturn]] inline void violated(const char* what, std::string_view value) {
    std::fprintf(stderr, "result check failed: %s: \"%.*s\"\n", what, static_cast<int>(value.size()), value.data());
    std::abort();
}

inline void check(bool ok, const char* what, std::string_view value = {}) {
    if (!ok) violated(what, value);
}

inline bool is_signed_decimal(std::string_view t) {
    if (!t.empty() && t.front() == '-') t.remove_prefix(1);
    if (t.empty() || t.size() > 10) return false;
    for (char ch : t)
        if (ch < '0' || ch > '9') return false;
    return true;
}

// A number area: glyph characters, or '?' for a label outside the glyph table.
inline bool is_number_text(std::string_view t) {
    constexpr std::string_view allowed = "0123456789ACFHKLMPXY?";
    return t.size() <= 63 && t.find_first_not_of(allowed) == std::string_view::npos;
}

// "x,y,w,h" with four signed 32-bit decimals.
inline bool is_rect_text(std::string_view t) {
    for (int field = 0; field < 4; ++field) {
        const std::size_t end = field == 3 ? t.size() : t.find(',');
        if (end == std::string_view::npos || !is_signed_decimal(t.substr(0, end))) return false;
        t.remove_prefix(field == 3 ? t.size() : end + 1);
    }
    return true;
}

// Zero or more "x,y,w,h|".
inline bool is_rect_list_text(std::string_view t) {
    while (!t.empty()) {
        const std::size_t bar = t.find('|');
        if (bar == std::string_view::npos || !is_rect_text(t.substr(0, bar))) return false;
        t.remove_prefix(bar + 1);
    }
    return true;
}

struct PlateView {
    std::string_view plateNumber;
    float conf;
    std::string_view areaPlates[4];
    float areaConfidences[4];
    std::string_view characterRect[4];
};

inline void check_plate(const PlateView& p) {
    check(!std::isnan(p.conf), "conf is NaN");
    std::string joined;
    for (int k = 0; k < 4; ++k) {
        check(!std::isnan(p.areaConfidences[k]), "area confidence is NaN");
        joined += p.areaPlates[k].empty() ? std::string_view(" ") : p.areaPlates[k];
    }
    check(p.areaPlates[0].empty() || is_signed_decimal(p.areaPlates[0]), "region text", p.areaPlates[0]);
    check(p.areaPlates[2].empty() || is_signed_decimal(p.areaPlates[2]), "kana text", p.areaPlates[2]);
    check(is_number_text(p.areaPlates[1]), "class number text", p.areaPlates[1]);
    check(is_number_text(p.areaPlates[3]), "serial number text", p.areaPlates[3]);
    check(p.plateNumber == joined, "plate number is not the joined areas", p.plateNumber);
    check(is_rect_text(p.characterRect[0]), "region rectangle text", p.characterRect[0]);
    check(is_rect_text(p.characterRect[2]), "kana rectangle text", p.characterRect[2]);
    check(is_rect_list_text(p.characterRect[1]), "class number rectangles", p.characterRect[1]);
    check(is_rect_list_text(p.characterRect[3]), "serial number rectangles", p.characterRect[3]);
}

}  // namespace fuzz_checks
