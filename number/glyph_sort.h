// Stable ordering of a plate's glyph lists by one rectangle coordinate. The lists are a few glyphs long, so an
// insertion sort does the work without the buffer that std::stable_sort allocates on every call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "number/combine_result.h"

// Longer lists than a plate holds go to the library's stable sort, so that no input is sorted in square time.
inline constexpr std::size_t kJPInsertionSortMax = 64;

// Sorts by key(glyph) ascending; glyphs with equal keys keep their order.
template <typename Key>
void stable_sort_glyphs(std::span<CombineJPResult> glyphs, Key key) {
    if (glyphs.size() > kJPInsertionSortMax) {
        std::stable_sort(glyphs.begin(), glyphs.end(),
                         [&key](const CombineJPResult& a, const CombineJPResult& b) { return key(a) < key(b); });
        return;
    }
    for (std::size_t i = 1; i < glyphs.size(); ++i) {
        const CombineJPResult g = glyphs[i];
        std::size_t j = i;
        for (; j > 0 && key(g) < key(glyphs[j - 1]); --j) glyphs[j] = glyphs[j - 1];
        glyphs[j] = g;
    }
}

inline void sort_glyphs_by_x(std::span<CombineJPResult> glyphs) {
    stable_sort_glyphs(glyphs, [](const CombineJPResult& g) { return g.rect.x; });
}

inline void sort_glyphs_by_y(std::span<CombineJPResult> glyphs) {
    stable_sort_glyphs(glyphs, [](const CombineJPResult& g) { return g.rect.y; });
}
