/*
 * Filters the number glyphs of one plate by size and confidence, passes them to number reading and
 * stores the class number and serial number it returns. It runs after the region and kana stages,
 * whose rectangles and kana confidence it lends to number reading through JPNumPlateFields.
 * Penalties and the floor are applied last, when both texts are known.
 */
#include "plate/number_stage.h"

#include <cstring>
#include <utility>
#include <vector>

#include "number/num_assembly.h"
#include "number/num_plate_fields.h"
#include "plate/area_conf_floor.h"

namespace {

// Copies at most 63 characters and terminates the result itself, so a longer source is cut, not
// overrun.
void store_num_text(char (&dst)[kJPAreaTextSize], const char* src) {
    const std::size_t len = strnlen(src, kJPAreaTextSize - 1);
    std::memcpy(dst, src, len);
    dst[len] = '\0';
}

// Both rectangle-list strings are moved out of the record, not copied. They are back in place only
// after take_num_fields, so the two calls belong together and nothing should use those strings in
// between.
JPNumPlateFields num_fields_of(JPPlateRecognitionResultStruct& result) {
    JPNumPlateFields fields;
    fields.provinceRect = result.provinceRect;
    fields.hiraganaRect = result.hiraganaRect;
    fields.provinceByShape = result.provinceByShape;
    fields.is_tilted = result.is_tilted;
    fields.kanaConf = result.areaConfidences[2];
    fields.smallNumRects = std::move(result.smallNumRects);
    fields.numRects = std::move(result.numRects);
    return fields;
}

// Only the fields number reading may change go back; the rectangles and flags were copies for
// reading.
void take_num_fields(JPNumPlateFields& fields, JPPlateRecognitionResultStruct& result) {
    result.areaConfidences[2] = fields.kanaConf;
    result.smallNumRects = std::move(fields.smallNumRects);
    result.numRects = std::move(fields.numRects);
}

}  // namespace

// The bounds are products in double precision truncated toward zero: H = 90 gives maxH 62, not 63.
JPNumSizeWindow jp_num_size_window(int32_t W, int32_t H) {
    // A plate of 212 by 95 gives minW 6, minH 9, maxW 84 and maxH 66.
    return {static_cast<int32_t>(W * 0.03), static_cast<int32_t>(H * 0.1), static_cast<int32_t>(W * 0.4),
            static_cast<int32_t>(H * 0.7)};
}

// A "1" is narrow by nature, so it has no minimum width, and a tall one is kept while it stays slim.
bool jp_num_candidate_accepted(const CombineJPResult& num, const JPNumSizeWindow& win) {
    const int32_t w = num.rect.width;
    const int32_t h = num.rect.height;
    bool fits;
    // In a window with maxW 84 and maxH 66, a "1" of 40 by 80 passes because it is no wider than
    // 42, while any other label of that size is too tall.
    if (num.label == 1)
        fits = h >= win.minH && (h <= win.maxH || w <= win.maxW * 0.5);
    else
        fits = win.minW <= w && w <= win.maxW && win.minH <= h && h <= win.maxH;
    // A NaN confidence fails this comparison too, so such a glyph is not read.
    return fits && num.conf >= 0.3f;
}

void store_jp_num_areas(const char* smallNumPlate, float smallNumConf, const char* numPlate, float numConf,
                        JPPlateRecognitionResultStruct& result) {
    // An overlong class number keeps its text but loses its confidence; the zero then also draws
    // the 0.4 penalty below and ends at the floor.
    if (strnlen(smallNumPlate, kJPAreaTextSize) > 3) smallNumConf = 0.0f;
    if (strnlen(numPlate, kJPAreaTextSize) > 4) {
        // A serial of five characters ends at -0.4 and is floored to 0.05 whatever its confidence
        // was. One of four characters read at 0.55 is stored as about 0.15.
        numConf = 0.0f;
        numConf -= 0.4f;
    } else if (numConf < 0.6f) {
        numConf -= 0.4f;
    }
    if (smallNumConf < 0.6f) smallNumConf -= 0.4f;
    // The floor has to follow the penalties, since they can push a confidence below zero.
    result.areaConfidences[1] = floor_area_conf(smallNumConf);
    result.areaConfidences[3] = floor_area_conf(numConf);
    store_num_text(result.areaPlates[1], smallNumPlate);
    store_num_text(result.areaPlates[3], numPlate);
}

void get_jp_num_result(int32_t index, int32_t& labelIndex, int32_t& confIndex, int32_t& rectIndex,
                       const CallDetectJPPlateApiData* data, JPPlateRecognitionResultStruct& result) {
    const int32_t W = result.rect.width;
    const int32_t H = result.rect.height;
    const JPNumSizeWindow window = jp_num_size_window(W, H);

    std::vector<CombineJPResult> numVec;
    numVec.reserve(kJPNumberSlots);
    if (data != nullptr && index >= 0 && index < kJPPlateSlots) {
        const int32_t* labels = data->labels[index];
        const float* confs = data->confs[index];
        const int32_t* rects = data->rects[index];
        for (int slot = 0; slot < kJPNumberSlots; ++slot) {
            // The cursors come from the earlier stages; never read past the rows whatever they hold.
            if (!jp_cursors_in_rows(labelIndex, confIndex, rectIndex)) break;
            const int32_t label = labels[labelIndex++];
            // The first empty slot ends the scan, whereas the region and kana stages skip empty
            // slots and go on.
            if (label == kJPEmptyLabel) break;
            CombineJPResult num;
            num.label = label;
            // The confidence and rectangle cursors move before the glyph is judged, so a rejected
            // one does not shift the slots after it.
            num.conf = confs[confIndex++];
            num.rect = {rects[rectIndex], rects[rectIndex + 1], rects[rectIndex + 2], rects[rectIndex + 3]};
            rectIndex += 4;
            if (jp_num_candidate_accepted(num, window)) numVec.push_back(num);
        }
    }

    // The stage runs on even when no glyph was accepted, so both number areas of the record are
    // still written.
    char smallNumPlate[kJPAreaTextSize] = {};
    char numPlate[kJPAreaTextSize] = {};
    float smallNumConf = 0.0f;
    float numConf = 0.0f;
    JPNumPlateFields fields = num_fields_of(result);
    const bool isNight = data != nullptr && data->isNight;
    get_best_jp_num_plate(std::move(numVec), smallNumPlate, numPlate, smallNumConf, numConf, W, H, fields, isNight);
    take_num_fields(fields, result);
    store_jp_num_areas(smallNumPlate, smallNumConf, numPlate, numConf, result);
}
