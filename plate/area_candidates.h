// What the region and kana stages share: reading their candidate slots, the drop rule, the choice of the
// candidate and the confidence floor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "number/combine_result.h"
#include "qorvax/engine_contract.h"

inline constexpr int kJPAreaSlots = 5;

// Reads the candidate at the cursors and advances them by one slot. False for an empty slot (label -1),
// or for cursors that point outside the rows (never with the assembly loop's cursors).
bool read_area_candidate(int32_t index, int32_t& labelIndex, int32_t& confIndex, int32_t& rectIndex,
                         const CallDetectJPPlateApiData* data, CombineJPResult& candidate);

// Walks the stage's 5 slots at the cursors; keep(candidate, listSoFar) decides whether each non-empty one
// is appended.
template <typename Keep>
std::vector<CombineJPResult> collect_area_candidates(int32_t index, int32_t& labelIndex, int32_t& confIndex,
                                                     int32_t& rectIndex, const CallDetectJPPlateApiData* data,
                                                     Keep keep) {
    std::vector<CombineJPResult> candidates;
    for (int slot = 0; slot < kJPAreaSlots; ++slot) {
        CombineJPResult c;
        if (read_area_candidate(index, labelIndex, confIndex, rectIndex, data, c) && keep(c, candidates))
            candidates.push_back(c);
    }
    return candidates;
}

// A weak candidate behind a strong first one is not kept.
bool drops_after_first(const std::vector<CombineJPResult>& candidates, float conf);

// Position of the chosen candidate: the first, replaced by any later one with a strictly higher
// confidence, or by the next one while the choice is exactly 0. The list must not be empty.
std::size_t choose_area_candidate(const std::vector<CombineJPResult>& candidates);

// c, or 0.05 below it; a NaN also ends at 0.05, so a record never carries one.
float floor_area_conf(float c);

// Stores the class index as signed decimal text in a 64-byte area text.
void store_area_label(char (&text)[64], int32_t label);
