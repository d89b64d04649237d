// What the region and kana stages share: reading their candidate slots, the drop rule and the choice of the
// candidate.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <span>

#include "number/combine_result.h"
#include "number/num_text.h"
#include "plate/engine_buffers.h"

inline constexpr int kJPAreaSlots = 5;

// Reads the candidate at the cursors and advances them by one slot. False for an empty slot (label -1),
// or for cursors that point outside the rows (never with the assembly loop's cursors).
bool read_area_candidate(int32_t index, int32_t& labelIndex, int32_t& confIndex, int32_t& rectIndex,
                         const CallDetectJPPlateApiData* data, CombineJPResult& candidate);

// The non-empty candidates of one stage, in slot order; at most one per slot, so they need no heap.
class JPAreaCandidates {
public:
    void push_back(const CombineJPResult& c) { items_[size_++] = c; }
    std::span<const CombineJPResult> view() const { return {items_.data(), size_}; }
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    const CombineJPResult& operator[](std::size_t i) const { return items_[i]; }

private:
    std::array<CombineJPResult, kJPAreaSlots> items_;
    std::size_t size_ = 0;
};

// Walks the stage's 5 slots at the cursors; keep(candidate, listSoFar) decides whether each non-empty one
// is appended.
template <typename Keep>
JPAreaCandidates collect_area_candidates(int32_t index, int32_t& labelIndex, int32_t& confIndex, int32_t& rectIndex,
                                         const CallDetectJPPlateApiData* data, Keep keep) {
    JPAreaCandidates candidates;
    for (int slot = 0; slot < kJPAreaSlots; ++slot) {
        CombineJPResult c;
        if (read_area_candidate(index, labelIndex, confIndex, rectIndex, data, c) && keep(c, candidates.view()))
            candidates.push_back(c);
    }
    return candidates;
}

// A weak candidate behind a strong first one is not kept.
bool drops_after_first(std::span<const CombineJPResult> candidates, float conf);

// Position of the chosen candidate: the first, replaced by any later one with a strictly higher
// confidence, or by the next one while the choice is exactly 0. The list must not be empty.
std::size_t choose_area_candidate(std::span<const CombineJPResult> candidates);

// Stores the class index as signed decimal text in an area text.
void store_area_label(char (&text)[kJPAreaTextSize], int32_t label);
