/*
 * Turns a line of number glyphs into a text and an averaged confidence, and provides the height
 * rule for serial glyphs. The readers sum the glyph confidences as they find them, so lowering
 * short glyphs affects a reading only if it happens before the line is read.
 */
#include "number/num_reading.h"

namespace {

void write_line_text(const JPNumLine& line, char (&text)[kJPAreaTextSize]) {
    std::size_t pos = 0;
    for (const CombineJPResult& g : line) {
        // One byte stays free for the NUL. Glyphs beyond that are missing from the text but still
        // count in the confidence.
        if (pos + 1 >= kJPAreaTextSize) break;
        text[pos++] = jp_num_char(g.label);
    }
    text[pos] = '\0';
}

}  // namespace

void read_jp_serial_number(const JPNumLine& line, char (&text)[kJPAreaTextSize], float& conf) {
    // An empty line leaves text and confidence as they were and avoids a division by zero.
    if (line.empty()) return;
    for (const CombineJPResult& g : line) conf += g.conf;
    conf /= static_cast<float>(line.size());
    write_line_text(line, text);
}

void read_jp_class_number(const JPNumLine& line, char (&text)[kJPAreaTextSize], float& conf) {
    if (line.empty()) return;
    for (const CombineJPResult& g : line) {
        const float c = g.conf;
        // Starting from 0, glyphs of 0.95, 0.8 and 0.2 add 0.95, 0.85 and -0.9, and the sum of 0.9
        // divided by three gives 0.3.
        if (c <= 0.24f)
            conf -= 0.9f;
        else if (c < 0.9f)
            conf = static_cast<float>(double{conf} + double{c} + double{0.05f});
        else
            conf += c;
    }
    conf /= static_cast<float>(line.size());
    write_line_text(line, text);
}

int64_t jp_min_serial_height(const JPRect& provinceRect, int32_t imHeight) {
    if (provinceRect.width > 0) return static_cast<int64_t>(provinceRect.height * double{1.2f});
    return static_cast<int64_t>(imHeight * 0.25);
}

void lower_short_serial_glyphs(JPNumLine& line2, int64_t minHeight) {
    for (CombineJPResult& g : line2)
        if (g.rect.height < minHeight) g.conf = static_cast<float>(double{g.conf} - 0.7);
}
