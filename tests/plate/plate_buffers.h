// Output buffers as an engine leaves them, for driving plate assembly without an engine: every slot empty,
// attributes of a good untilted plate, and helpers to fill a plate's header and candidates.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "number/combine_result.h"
#include "plate/engine_buffers.h"

struct Candidate {
    int32_t label;
    float conf;
    JPRect rect;
};

struct PlateBuffers {
    CallDetectJPPlateApiData data;

    PlateBuffers() {
        for (int i = 0; i < kJPPlateSlots; ++i) {
            std::fill_n(data.rects[i], kJPRectsPerPlate, 0);
            std::fill_n(data.labels[i], kJPLabelsPerPlate, kJPEmptyLabel);
            std::fill_n(data.confs[i], kJPConfsPerPlate, 0.0f);
            const int32_t attrs[kJPAttrsPerPlate] = {0, 0, 0, 0, 1};
            std::copy_n(attrs, kJPAttrsPerPlate, data.attrs[i]);
        }
    }

    void header(int slot, std::vector<int32_t> values) { std::copy_n(values.begin(), kJPRectHeaderSize, data.rects[slot]); }

    // Fills candidate slots first, first + 1, ... of a plate with the given candidates.
    void candidates(int slot, int first, const std::vector<Candidate>& list) {
        for (const Candidate& c : list) {
            data.labels[slot][first] = c.label;
            data.confs[slot][first] = c.conf;
            int32_t* r = data.rects[slot] + jp_candidate_rect_pos(first);
            r[0] = c.rect.x;
            r[1] = c.rect.y;
            r[2] = c.rect.width;
            r[3] = c.rect.height;
            ++first;
        }
    }
};
