// Candidate slots: regions 0-4, kana 5-9, number glyphs from 10 on (ended by -1), rectangles in
// aligned-plate pixels.
#include "buffer_fill.h"

#include <algorithm>
#include <cmath>

#include <qorvax/engine_contract.h>

namespace qorvax::cpu {
namespace {

// Alternatives below this are noise; the core's own rules weigh the rest.
constexpr float kMinAlternativeProb = 0.05f;
constexpr float kTiltDegrees = 5.0f;
constexpr int kMinReadableWidth = 60;
constexpr int kMinReadableHeight = 24;
constexpr float kMinReadableGlyphProb = 0.5f;
// Narrowest region or kana rectangle, as a fraction of the plate (the core ignores narrower ones).
constexpr float kMinWordWidth = 0.05f;

int32_t to_pixels(float fraction, int size) {
    const float v = fraction * static_cast<float>(size);
    if (!std::isfinite(v)) return 0;
    return static_cast<int32_t>(std::lround(std::clamp(v, -1.0e6f, 1.0e6f)));
}

cv::Rect to_aligned_pixels(const cv::Rect2f& box, cv::Size aligned) {
    const int32_t x0 = std::clamp(to_pixels(box.x, aligned.width), 0, aligned.width - 1);
    const int32_t y0 = std::clamp(to_pixels(box.y, aligned.height), 0, aligned.height - 1);
    const int32_t x1 = std::clamp(to_pixels(box.x + box.width, aligned.width), x0 + 1, aligned.width);
    const int32_t y1 = std::clamp(to_pixels(box.y + box.height, aligned.height), y0 + 1, aligned.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

void put_slot(const PlateSlotRows& rows, int slot, int32_t label, float conf, cv::Rect r) {
    rows.labels[slot] = label;
    rows.confs[slot] = conf;
    int32_t* q = rows.rects + jp_candidate_rect_pos(slot);
    q[0] = r.x; q[1] = r.y; q[2] = r.width; q[3] = r.height;
}

void put_candidates(const PlateSlotRows& rows, int firstSlot, int slots, const std::vector<ClassScore>& cands,
                    cv::Rect r) {
    for (int k = 0; k < slots; ++k) {
        const bool present = k < static_cast<int>(cands.size()) && cands[k].label >= 0 &&
                             (k == 0 || cands[k].prob >= kMinAlternativeProb);
        if (present) put_slot(rows, firstSlot + k, cands[k].label, cands[k].prob, r);
        else put_slot(rows, firstSlot + k, kJPEmptyLabel, 0.0f, cv::Rect());
    }
}

// The core picks the class-number line as the glyphs right of the region's rectangle and the serial line
// as those right of the kana's, and drops a first glyph that starts inside either; so each rectangle ends
// where its line's first glyph begins, however generously the reader drew it.
cv::Rect2f ending_before(cv::Rect2f area, const std::vector<Glyph>& line) {
    if (!line.empty() && line.front().box.x < area.x + area.width) {
        area.width = std::max(kMinWordWidth, line.front().box.x - area.x);
    }
    return area;
}

// The region's rectangle is the left part of the upper line, from the plate's text margin (where the kana
// stands below) to the end of the name. The core places the zeros of a leading-dot serial from the region's
// left edge onward, so a tight box around a name centred further right would leave no room for them.
cv::Rect2f region_area(const PlateReading& r) {
    cv::Rect2f area = r.regionBox;
    if (r.kanaFound && r.kanaBox.x < area.x) {
        area.width += area.x - r.kanaBox.x;
        area.x = r.kanaBox.x;
    }
    return ending_before(area, r.classNumber);
}

// Condensed class-number glyphs touch or overlap a little. The core takes two rectangles of a line for rival
// readings of one position once they overlap by 3 px (4 in a three-glyph class number), and keeps only one;
// it also drops a digit much narrower than the line's sure glyphs. So neighbours that overlap by more than
// kAllowedOverlap are split where they meet, still overlapping by that much: a middle glyph cut back from
// both sides would otherwise come out too narrow to count.
constexpr int kAllowedOverlap = 2;

std::vector<cv::Rect> side_by_side(const std::vector<Glyph>& line, cv::Size aligned) {
    std::vector<cv::Rect> rects;
    for (const Glyph& g : line) rects.push_back(to_aligned_pixels(g.box, aligned));
    for (size_t i = 0; i + 1 < rects.size(); ++i) {
        cv::Rect& a = rects[i];
        cv::Rect& b = rects[i + 1];
        const int overlap = a.x + a.width - b.x;
        if (overlap <= kAllowedOverlap || b.x <= a.x) continue;
        const int mid = b.x + overlap / 2;
        const int bRight = b.x + b.width;
        const int bReach = kAllowedOverlap / 2;
        a.width = std::max(1, mid + (kAllowedOverlap - bReach) - a.x);
        b.x = std::min(mid - bReach, bRight - 1);
        b.width = bRight - b.x;
    }
    return rects;
}

// The core takes a one's rectangle for its ink, which is narrow, and widens it by kOneWidening to get the
// line's glyph pitch (when it places the zeros of a leading-dot serial); the reader boxes a one like any
// other digit, so its rectangle is narrowed about its centre to keep that pitch right.
constexpr int32_t kDigitOne = 1;
constexpr float kOneWidening = 2.5f;

cv::Rect as_core_sees(const Glyph& g, cv::Rect r) {
    if (g.best.label != kDigitOne || r.width < 2) return r;
    const int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(r.width) / kOneWidening)));
    return {r.x + (r.width - w) / 2, r.y, w, r.height};
}

} // namespace

bool plate_is_tilted(const RecognisedPlate& plate) {
    return std::abs(plate.rotationDegrees) > kTiltDegrees;
}

int32_t plate_check(const RecognisedPlate& plate) {
    if (plate.alignedSize.width < kMinReadableWidth || plate.alignedSize.height < kMinReadableHeight) return 0;
    if (plate.reading.serial.empty()) return 0;
    float least = 1.0f;
    for (const Glyph& g : plate.reading.serial) least = std::min(least, g.confidence);
    return least < kMinReadableGlyphProb ? 0 : 1;
}

void fill_plate_slot(const RecognisedPlate& plate, const PlateAttributes& attrs, const PlateSlotRows& rows) {
    std::fill(rows.rects, rows.rects + kJPRectsPerPlate, 0);
    rows.rects[kJPRectPlateX] = plate.bounds.x;
    rows.rects[kJPRectPlateY] = plate.bounds.y;
    rows.rects[kJPRectAlignedWidth] = plate.alignedSize.width;
    rows.rects[kJPRectAlignedHeight] = plate.alignedSize.height;
    rows.rects[kJPRectPlateWidth] = plate.bounds.width;
    rows.rects[kJPRectPlateHeight] = plate.bounds.height;

    const PlateReading& r = plate.reading;
    const cv::Size size = plate.alignedSize;
    put_candidates(rows, kJPRegionFirstSlot, kJPRegionSlots, r.regions, to_aligned_pixels(region_area(r), size));
    put_candidates(rows, kJPKanaFirstSlot, kJPKanaSlots, r.kana, to_aligned_pixels(ending_before(r.kanaBox, r.serial), size));

    int slot = kJPNumberFirstSlot;
    for (const std::vector<Glyph>* line : {&r.classNumber, &r.serial}) {
        const std::vector<cv::Rect> rects = side_by_side(*line, size);
        for (size_t i = 0; i < line->size() && slot < kJPLabelsPerPlate; ++i) {
            const Glyph& g = (*line)[i];
            put_slot(rows, slot++, g.best.label, g.confidence, as_core_sees(g, rects[i]));
        }
    }
    for (; slot < kJPLabelsPerPlate; ++slot) put_slot(rows, slot, kJPEmptyLabel, 0.0f, cv::Rect());

    rows.attrs[kJPAttrCarModel] = -1;
    rows.attrs[kJPAttrCarColor] = attrs.carColor;
    rows.attrs[kJPAttrPlateColor] = attrs.plateColor;
    rows.attrs[kJPAttrTilted] = plate_is_tilted(plate) ? 1 : 0;
    rows.attrs[kJPAttrPlateCheck] = plate_check(plate);
}

} // namespace qorvax::cpu
