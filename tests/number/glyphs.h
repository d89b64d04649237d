// Small builders for number-glyph fixtures.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "number/combine_result.h"
#include "number/num_line.h"

inline CombineJPResult glyph(int label, float conf, int x, int y, int w, int h) {
    CombineJPResult g;
    g.label = label;
    g.conf = conf;
    g.rect = {x, y, w, h};
    return g;
}

// `count` glyphs of one label and confidence in a row, `pitch` apart.
inline JPNumLine glyph_row(int count, int label, float conf, int x, int y, int w, int h, int pitch) {
    JPNumLine line;
    for (int i = 0; i < count; ++i) line.push_back(glyph(label, conf, x + i * pitch, y, w, h));
    return line;
}

inline std::string labels_of(const JPNumLine& line) {
    std::string s;
    for (const CombineJPResult& g : line) s += std::to_string(g.label) + " ";
    return s;
}

namespace {
// Table rows print as their name, so that test listings stay readable.
template <class Row>
    requires requires(const Row& r) { r.name; }
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}
}  // namespace
