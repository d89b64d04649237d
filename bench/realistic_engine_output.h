// Engine output as a working engine leaves it for real scenes: the rows of one plate slot holding a two-line
// plate with competing region and kana candidates, a class number and a serial number. Benchmarks, fuzz
// seeds and the reliability tests all feed the library these rows, so their figures describe the same work.
#pragma once

#include <algorithm>
#include <cstdint>

#include "plate/engine_buffers.h"

// The rows of one plate slot, sized as the core allocates them.
struct RealisticPlateRows {
    int32_t rects[kJPRectsPerPlate];
    int32_t labels[kJPLabelsPerPlate];
    float confs[kJPConfsPerPlate];
    int32_t attrs[kJPAttrsPerPlate];
};

enum class RealisticPlate {
    TwoLine,       // region 17 (plus a weaker second reading), class 330, kana 3 (plus a second), serial 1234
    ShortSerial,   // class 58, serial 12: the library pads the serial with zeros
    TallRegion,    // a tall region glyph low on the plate and a single line of four, no kana
};
inline constexpr RealisticPlate kRealisticPlates[] = {RealisticPlate::TwoLine, RealisticPlate::ShortSerial,
                                                      RealisticPlate::TallRegion};

namespace realistic_detail {

inline void candidate(RealisticPlateRows& p, int k, int32_t label, float conf, int32_t x, int32_t y, int32_t w,
                      int32_t h) {
    p.labels[k] = label;
    p.confs[k] = conf;
    int32_t* r = p.rects + jp_candidate_rect_pos(k);
    r[0] = x;
    r[1] = y;
    r[2] = w;
    r[3] = h;
}

}  // namespace realistic_detail

// `offsetX` moves the plate within the input image, so that several slots hold distinct plates.
inline RealisticPlateRows realistic_plate_rows(RealisticPlate kind, int32_t offsetX = 0) {
    using realistic_detail::candidate;
    RealisticPlateRows p{};
    std::fill(std::begin(p.labels), std::end(p.labels), kJPEmptyLabel);
    const int32_t header[kJPRectHeaderSize] = {300 + offsetX, 200, 200, 100, 190, 95};
    std::copy(std::begin(header), std::end(header), p.rects);
    const int32_t attrs[kJPAttrsPerPlate] = {4, 2, 1, 0, 1};
    std::copy(std::begin(attrs), std::end(attrs), p.attrs);

    int k = kJPNumberFirstSlot;
    switch (kind) {
    case RealisticPlate::TwoLine:
        candidate(p, 0, 17, 0.93f, 10, 10, 60, 30);
        candidate(p, 1, 52, 0.41f, 12, 11, 58, 29);
        candidate(p, 5, 3, 0.88f, 5, 55, 30, 30);
        candidate(p, 6, 9, 0.22f, 6, 56, 29, 29);
        for (int j = 0; j < 3; ++j) candidate(p, k++, j == 2 ? 0 : 3, 0.95f, 90 + 25 * j, 10, 20, 30);
        for (int j = 0; j < 4; ++j) candidate(p, k++, j + 1, 0.9f - 0.01f * j, 40 + 35 * j, 50, 25, 40);
        break;
    case RealisticPlate::ShortSerial:
        candidate(p, 0, 23, 0.81f, 10, 10, 60, 30);
        candidate(p, 5, 11, 0.77f, 5, 55, 30, 30);
        candidate(p, k++, 5, 0.92f, 90, 10, 20, 30);
        candidate(p, k++, 8, 0.9f, 115, 10, 20, 30);
        candidate(p, k++, 1, 0.87f, 110, 50, 25, 40);
        candidate(p, k++, 2, 0.91f, 145, 50, 25, 40);
        break;
    case RealisticPlate::TallRegion:
        candidate(p, 0, 17, 0.5f, 5, 30, 20, 60);
        for (int j = 0; j < 4; ++j) candidate(p, k++, j + 5, 0.9f, 40 + 35 * j, 30, 25, 40);
        break;
    }
    return p;
}

// Copies the rows into plate slot `slot` of the core's buffers.
inline void put_plate_rows(CallDetectJPPlateApiData& data, int slot, const RealisticPlateRows& p) {
    std::copy(std::begin(p.rects), std::end(p.rects), data.rects[slot]);
    std::copy(std::begin(p.labels), std::end(p.labels), data.labels[slot]);
    std::copy(std::begin(p.confs), std::end(p.confs), data.confs[slot]);
    std::copy(std::begin(p.attrs), std::end(p.attrs), data.attrs[slot]);
}
