/*
 * Fills the region and kana areas of a record, each from its own five candidate slots. Both stages
 * filter by size relative to the aligned plate carried in result.rect, choose one of the kept
 * candidates, and store its label, rectangle and calibrated confidence. The number of kept
 * candidates feeds the calibration, since rivals make the choice less certain. The rectangles are
 * needed later by the number stage.
 */
#include "plate/region_kana_stages.h"

#include "number/plate_aspect.h"
#include "plate/area_candidates.h"
#include "plate/area_conf_floor.h"

namespace {

// The size window of a region glyph; the products are in double precision.
bool in_region_window(const JPRect& r, double W, double H) {
    // All bounds are exclusive: on a plate of 200 by 100, the width must lie between 20 and 120
    // and the height between 10 and 50.
    return r.width < 0.6 * W && r.width > 0.1 * W && r.height < 0.5 * H && r.height > 0.1 * H;
}

// Tall region glyphs (class 1 or 17) stand outside the window but low on the plate.
bool is_tall_region_glyph(const CombineJPResult& c, double H) {
    const int64_t w = c.rect.width;
    const int64_t h = c.rect.height;
    return w + 5 < h && static_cast<double>(c.bottom()) > 0.7 * H && c.conf > 0.4f && (c.label == 1 || c.label == 17);
}

bool in_kana_window(const JPRect& r, double W, double H) {
    return r.x < 0.5 * W && r.width < 0.4 * W && r.width > 0.03 * W && r.height < 0.4 * H && r.height > 0.05 * H;
}

float calibrate_region(float c, std::size_t n, int32_t label, int32_t W, int32_t H,
                       const CallDetectJPPlateApiData* data) {
    // Each step tests the value left by the steps before it, so their order matters. At night, 0.9
    // with two candidates on a 200 by 100 plate drops to 0.8, then to 0.3 because that is below
    // 0.85, then to 0.2 because that is below 0.6.
    if (n > 1) c = c - 0.1f;
    if (data->isNight && ((n > 1 && c < 0.85f) || (n == 1 && c < 0.7f))) c = c - 0.5f;
    // An aligned height of 0 gives +-inf or NaN: no aspect penalty (or, for a negative width, the largest one).
    const double r = jp_plate_aspect_ratio(W, H);
    if (r < static_cast<double>(1.2f)) c = c - 0.3f;
    else if (r < static_cast<double>(1.65f)) c = c - 0.05f;
    if (W < 120 && c < 0.7f) c = c - 0.1f;
    if (c < 0.6f) c = c - 0.1f;
    // The 0.85 limit is tested once before the loop, not again for each entry, and every entry
    // equal to the label takes off 0.4.
    if (data->downProvNum > 0 && data->downProvIds != nullptr && c < 0.85f) {
        for (int32_t i = 0; i < data->downProvNum; ++i)
            if (static_cast<int32_t>(data->downProvIds[i]) == label) c = c - 0.4f;
    }
    return floor_area_conf(c);
}

float calibrate_kana(float c, std::size_t n, bool isNight) {
    // The night limit is stricter with rivals: 0.7 is lowered when several candidates were kept,
    // but not when it stands alone.
    if (isNight && ((n > 1 && c < 0.8f) || (n == 1 && c < 0.6f))) c = c - 0.5f;
    // Flooring first replaces a NaN or infinite value before the rival penalties compare it, and
    // the second floor catches what they push too low. By day, 0.78 with two candidates becomes
    // 0.58, while a lone one stays at 0.78.
    const float v = floor_area_conf(c);
    float stored = v;
    if (n > 1) {
        if (v < 0.75f) stored = v - 0.3f;
        else if (v < 0.8f) stored = v - 0.2f;
    }
    return floor_area_conf(stored);
}

}  // namespace

void get_jp_province_result(int32_t index, int32_t& labelIndex, int32_t& confIndex, int32_t& rectIndex,
                            const CallDetectJPPlateApiData* data, JPPlateRecognitionResultStruct& result) {
    const int32_t W = result.rect.width;
    const int32_t H = result.rect.height;
    const auto candidates = collect_area_candidates(
        index, labelIndex, confIndex, rectIndex, data, [&](const CombineJPResult& c, const auto& soFar) {
            // A glyph inside the window is settled here: if the drop rule rejects it, it gets no
            // second chance as a tall glyph. Tall glyphs, in turn, are not subject to the drop
            // rule.
            if (in_region_window(c.rect, W, H)) return !drops_after_first(soFar, c.conf);
            if (!is_tall_region_glyph(c, H)) return false;
            result.provinceByShape = true;  // set on acceptance, whichever candidate is chosen later
            return true;
        });
    // With nothing kept, the region area stays as it was, but the cursors have still passed all
    // five slots, so the kana stage starts at the right place.
    if (candidates.empty()) return;
    const CombineJPResult& chosen = candidates[choose_area_candidate(candidates.view())];
    result.areaConfidences[0] = calibrate_region(chosen.conf, candidates.size(), chosen.label, W, H, data);
    store_area_label(result.areaPlates[0], chosen.label);
    result.provinceRect = chosen.rect;
}

void get_jp_hiragana_result(int32_t index, int32_t& labelIndex, int32_t& confIndex, int32_t& rectIndex,
                            const CallDetectJPPlateApiData* data, JPPlateRecognitionResultStruct& result) {
    const int32_t W = result.rect.width;
    const int32_t H = result.rect.height;
    const auto candidates = collect_area_candidates(
        index, labelIndex, confIndex, rectIndex, data, [&](const CombineJPResult& c, const auto& soFar) {
            return in_kana_window(c.rect, W, H) && !drops_after_first(soFar, c.conf);
        });
    if (candidates.empty()) return;
    const CombineJPResult& chosen = candidates[choose_area_candidate(candidates.view())];
    // This value is not final: the number stage lends it to number reading and writes back
    // whatever comes out.
    result.areaConfidences[2] = calibrate_kana(chosen.conf, candidates.size(), data->isNight);
    store_area_label(result.areaPlates[2], chosen.label);
    // When its width is positive, the x of this rectangle becomes the left limit handed to the
    // cleaning of the number lines.
    result.hiraganaRect = chosen.rect;
}
