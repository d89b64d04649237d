/*
 * Reads one candidate slot at a time from the engine's rows and picks the candidate that
 * represents an area. The three cursors move in step, so that label, confidence and rectangle of a
 * slot stay together from one stage to the next.
 */
#include "plate/area_candidates.h"

#include <charconv>

bool read_area_candidate(int32_t index, int32_t& labelIndex, int32_t& confIndex, int32_t& rectIndex,
                         const CallDetectJPPlateApiData* data, CombineJPResult& candidate) {
    const int32_t label = labelIndex;
    const int32_t conf = confIndex;
    const int32_t rect = rectIndex;
    // The cursors advance before any check, so an empty slot still uses up its place and the
    // following slots stay aligned.
    labelIndex += 1;
    confIndex += 1;
    rectIndex += 4;
    if (!jp_cursors_in_rows(label, conf, rect)) return false;
    candidate.label = data->labels[index][label];
    if (candidate.label == kJPEmptyLabel) return false;
    candidate.conf = data->confs[index][conf];
    const int32_t* r = data->rects[index] + rect;
    candidate.rect = {r[0], r[1], r[2], r[3]};
    return true;
}

bool drops_after_first(std::span<const CombineJPResult> candidates, float conf) {
    return !candidates.empty() && candidates.front().conf > 0.6f && conf < 0.31f;
}

std::size_t choose_area_candidate(std::span<const CombineJPResult> candidates) {
    float best = 0.0f;
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // Equal confidences keep the earlier candidate: 0.5, 0.7, 0.7 chooses index 1.
        if (best == 0.0f || candidates[i].conf > best) {
            best = candidates[i].conf;
            chosen = i;
        }
    }
    return chosen;
}

void store_area_label(char (&text)[kJPAreaTextSize], int32_t label) {
    // An int32 takes at most 11 characters, far below what the text holds.
    *std::to_chars(text, text + sizeof text - 1, label).ptr = '\0';
}
