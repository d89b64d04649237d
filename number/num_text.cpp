/*
 * Maps glyph labels to characters and builds the bounded texts of number reading. Edits of an area
 * text always leave room for its NUL, while rectangles are formatted in a stack buffer by one
 * shared writer, so a single rectangle and a list entry have the same form.
 */
#include "number/num_text.h"

#include <charconv>
#include <cstring>
#include <iterator>

#include "qorvax/engine_contract.h"

char jp_num_char(int32_t label) {
    if (label < 0 || label >= kJPNumLabelCount) return kJPUnknownNumChar;
    return japanNumChars[label];
}

std::size_t jp_num_text_length(const char (&text)[kJPAreaTextSize]) { return strnlen(text, kJPAreaTextSize - 1); }

void prefix_jp_num_zeros(char (&text)[kJPAreaTextSize], std::size_t count) {
    const std::size_t maxChars = kJPAreaTextSize - 1;
    if (count > maxChars) count = maxChars;
    std::size_t keep = jp_num_text_length(text);
    // When both do not fit, the text loses characters at its end, not the zeros: with 60 zeros, a
    // text of 10 characters keeps 3.
    if (keep + count > maxChars) keep = maxChars - count;
    // The ranges can overlap, hence memmove, and the shift must come before the zeros are written
    // over the old start. Two zeros turn "12" into "0012".
    std::memmove(text + count, text, keep);
    std::memset(text, '0', count);
    text[count + keep] = '\0';
}

namespace {

// Writes "x,y,width,height" at out, which has room for kJPRectTextMaxSize characters; returns the end.
char* write_jp_rect_fields(char* out, const JPRect& rect) {
    char* const end = out + kJPRectTextMaxSize;
    const int32_t fields[] = {rect.x, rect.y, rect.width, rect.height};
    for (std::size_t k = 0; k < std::size(fields); ++k) {
        if (k != 0) *out++ = ',';
        // to_chars writes no NUL and returns the new end, from which the next field continues.
        out = std::to_chars(out, end, fields[k]).ptr;
    }
    return out;
}

}  // namespace

std::string jp_rect_text(const JPRect& rect) {
    char text[kJPRectTextMaxSize];
    return std::string(text, write_jp_rect_fields(text, rect));
}

void append_jp_rect_text(std::string& out, const JPRect& rect) {
    char text[kJPRectTextMaxSize + 1];
    char* end = write_jp_rect_fields(text, rect);
    *end++ = '|';
    out.append(text, end);
}
