// What every calibrated plate must look like whatever the engine wrote: numbers that are numbers, texts made
// of the characters their area can hold, and rectangle texts that parse back. In the fuzz targets a
// violation aborts, which libFuzzer reports as a finding together with the input that caused it; the
// reliability tests assert on the problem text instead.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "number/num_text.h"
#include "qorvax/engine_contract.h"
#include "qorvax/qorvax.h"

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
    static const std::string allowed = std::string(japanNumChars) + kJPUnknownNumChar;
    return t.size() < kJPAreaTextSize && t.find_first_not_of(allowed) == std::string_view::npos;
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

inline PlateView plate_view(const qvx_plate& p) {
    PlateView view{p.plate_number, p.conf, {}, {}, {}};
    for (int k = 0; k < 4; ++k) {
        view.areaPlates[k] = p.area_plates[k];
        view.areaConfidences[k] = p.area_confidences[k];
        view.characterRect[k] = p.character_rect[k];
    }
    return view;
}

// What is wrong with the plate, or "" when nothing is.
inline std::string plate_problem(const PlateView& p) {
    if (std::isnan(p.conf)) return "conf is NaN";
    std::string joined;
    for (int k = 0; k < 4; ++k) {
        // Area confidences are floored from the engine's values; the overall conf is a sum of them and may
        // still overflow when an engine reports absurdly large ones.
        if (!std::isfinite(p.areaConfidences[k])) return "area confidence " + std::to_string(k) + " is not finite";
        joined += p.areaPlates[k].empty() ? std::string_view(" ") : p.areaPlates[k];
    }
    auto bad = [](const char* what, std::string_view value) { return std::string(what) + ": \"" + std::string(value) + "\""; };
    if (!p.areaPlates[0].empty() && !is_signed_decimal(p.areaPlates[0])) return bad("region text", p.areaPlates[0]);
    if (!p.areaPlates[2].empty() && !is_signed_decimal(p.areaPlates[2])) return bad("kana text", p.areaPlates[2]);
    if (!is_number_text(p.areaPlates[1])) return bad("class number text", p.areaPlates[1]);
    if (!is_number_text(p.areaPlates[3])) return bad("serial number text", p.areaPlates[3]);
    if (p.plateNumber != joined) return bad("plate number is not the joined areas", p.plateNumber);
    if (!is_rect_text(p.characterRect[0])) return bad("region rectangle text", p.characterRect[0]);
    if (!is_rect_text(p.characterRect[2])) return bad("kana rectangle text", p.characterRect[2]);
    if (!is_rect_list_text(p.characterRect[1])) return bad("class number rectangles", p.characterRect[1]);
    if (!is_rect_list_text(p.characterRect[3])) return bad("serial number rectangles", p.characterRect[3]);
    return "";
}

inline void check_plate(const PlateView& p) {
    const std::string problem = plate_problem(p);
    check(problem.empty(), "malformed plate", problem);
}

}  // namespace fuzz_checks
