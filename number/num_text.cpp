#include "number/num_text.h"

#include <cstring>

char jp_num_char(int32_t label) {
    if (label < 0 || label >= kJPNumLabelCount) return kJPUnknownNumChar;
    return japanNumChars[label];
}

std::size_t jp_num_text_length(const char (&text)[kJPNumTextSize]) { return strnlen(text, kJPNumTextSize - 1); }

void prefix_jp_num_zeros(char (&text)[kJPNumTextSize], std::size_t count) {
    const std::size_t maxChars = kJPNumTextSize - 1;
    if (count > maxChars) count = maxChars;
    std::size_t keep = jp_num_text_length(text);
    if (keep + count > maxChars) keep = maxChars - count;
    std::memmove(text + count, text, keep);
    std::memset(text, '0', count);
    text[count + keep] = '\0';
}

namespace {
void append_jp_rect_fields(std::string& out, const JPRect& rect) {
    out += std::to_string(rect.x);
    out += ',';
    out += std::to_string(rect.y);
    out += ',';
    out += std::to_string(rect.width);
    out += ',';
    out += std::to_string(rect.height);
}
} // namespace

std::string jp_rect_text(const JPRect& rect) {
    std::string text;
    append_jp_rect_fields(text, rect);
    return text;
}

void append_jp_rect_text(std::string& out, const JPRect& rect) {
    append_jp_rect_fields(out, rect);
    out += '|';
}
