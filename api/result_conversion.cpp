// Every threshold and penalty is single precision and each value is stored back before the next test:
// the exact boundaries (a confidence of exactly 0.7f, say) decide differently in double precision.
#include "api/result_conversion.h"

#include <cstring>
#include <string>
#include <string_view>

#include "api/result_gen.h"
#include "api/text_units.h"
#include "number/num_text.h"

namespace qorvax {

namespace {

constexpr float kJPClassNumberRefill = 0.15f;

std::string jp_area_text(const char (&text)[kJPAreaTextSize]) {
    // The length is bounded by the array, so a text that fills it without a terminator is not read
    // past its end.
    return std::string(text, ::strnlen(text, kJPAreaTextSize));
}

// A class-number penalty that would leave nothing is replaced by a small fixed confidence.
void jp_penalise_class_number(float& c1) {
    // A confidence of 0.95 drops to about 0.15, whereas 0.8 or less would reach zero or below and
    // gets the refill of 0.15.
    c1 = c1 - 0.8f;
    if (c1 <= 0.0f) {
        c1 = kJPClassNumberRefill;
    }
}

// Only ASCII digits count; full-width digits do not.
bool jp_is_decimal_digit(char16_t ch) { return ch >= u'0' && ch <= u'9'; }

} // namespace

JPPlateRecognitionResult jp_convert_record(const JPPlateRecognitionResultStruct& record, bool verifyBadPlate) {
    JPPlateRecognitionResult r;
    for (int k = 0; k < kJPAreaCount; ++k) {
        r.areaPlates[k] = jp_area_text(record.areaPlates[k]);
        r.areaConfidences[k] = record.areaConfidences[k];
    }
    r.rect = {record.rect.x, record.rect.y, record.rect.width, record.rect.height};
    r.characterRect[0] = ::jp_rect_text(record.provinceRect);
    r.characterRect[1] = record.smallNumRects;
    r.characterRect[2] = ::jp_rect_text(record.hiraganaRect);
    r.characterRect[3] = record.numRects;
    r.plateColorLabelId = record.plateColorLabelId;
    r.carModelLabelId = record.carModelLabelId;
    r.carColorLabelId = record.carColorLabelId;
    r.alignedPlateWidth = record.alignedPlateWidth;
    r.alignedPlateHeight = record.alignedPlateHeight;
    r.is_tilted = record.is_tilted;
    // The flag is shown to the host only when verification was asked for; jp_calibrate_before_gen
    // gets the record's own flag instead.
    r.is_bad_plate = verifyBadPlate && record.is_bad_plate;
    return r;
}

// The steps run in a fixed order and each test sees the values already lowered by those before it,
// so moving one changes the results.
void jp_calibrate_before_gen(JPPlateRecognitionResult& result, bool recordIsBad, bool verifyBadPlate) {
    std::array<float, 4>& c = result.areaConfidences;
    // Lengths are counted in UTF-16 units rather than bytes, so a kana or kanji of several UTF-8
    // bytes counts as one.
    const std::u16string t1 = jp_utf16_units(result.areaPlates[1]);
    const std::u16string t3 = jp_utf16_units(result.areaPlates[3]);

    if (verifyBadPlate) {
        if (recordIsBad) {
            for (float& ck : c) {
                ck = ck - 0.15f;
                if (ck < kJPConfFloor) {
                    ck = kJPConfFloor;
                }
            }
        } else {
            if (c[0] < 0.65f) {
                c[0] = c[0] - 0.2f;
            }
            if (c[0] < kJPConfFloor) {
                c[0] = kJPConfFloor;
            }
        }
    }

    if (!t1.empty() && t1[0] == u'0') {
        jp_penalise_class_number(c[1]);
    }

    // An empty serial number also counts as short.
    if (t3.size() < 4) {
        c[3] = c[3] - 0.5f;
        c[0] = c[0] - 0.1f;
        c[1] = c[1] - 0.1f;
        c[2] = c[2] - 0.1f;
    }

    // Can follow the leading-zero penalty: for "0A", 0.95 falls to about 0.15, then below zero,
    // and is refilled to 0.15.
    if (t1.size() == 2 && !jp_is_decimal_digit(t1[1])) {
        jp_penalise_class_number(c[1]);
    }

    if (c[0] < 0.7f) {
        c[1] = c[1] - 0.08f;
        c[2] = c[2] - 0.08f;
        c[3] = c[3] - 0.08f;
    }

    // At most one branch applies, with region tested first, then class number, serial number and
    // kana. The weak area keeps its value and the other three are lowered: 0.9, 0.65, 0.9, 0.9
    // becomes 0.8, 0.65, 0.8, 0.8. A region below 0.5 has already cost the others 0.08 above, so
    // they lose 0.2 in total.
    const float r0 = c[0];
    if (r0 < 0.5f) {
        c[1] = c[1] - 0.12f;
        c[2] = c[2] - 0.12f;
        c[3] = c[3] - 0.12f;
    } else if (c[1] < 0.5f) {
        c[0] = r0 - 0.12f;
        c[2] = c[2] - 0.12f;
        c[3] = c[3] - 0.12f;
    } else if (c[1] < 0.7f) {
        c[0] = r0 - 0.1f;
        c[2] = c[2] - 0.1f;
        c[3] = c[3] - 0.1f;
    } else if (c[3] < 0.81f) {
        c[0] = r0 - 0.12f;
        c[1] = c[1] - 0.12f;
        c[2] = c[2] - 0.12f;
    } else if (c[2] < 0.5f) {
        c[0] = r0 - 0.12f;
        c[1] = c[1] - 0.12f;
        c[3] = c[3] - 0.12f;
    }
}

void jp_calibrate_after_gen(JPPlateRecognitionResult& result) {
    std::array<float, 4>& c = result.areaConfidences;
    // Works on the confidences as gen left them, and here kana takes precedence over region.
    if (c[2] < 0.5f) {
        c[0] = c[0] - 0.12f;
        c[1] = c[1] - 0.12f;
        c[3] = c[3] - 0.12f;
    } else if (c[0] < 0.5f) {
        c[1] = c[1] - 0.12f;
        c[2] = c[2] - 0.12f;
        c[3] = c[3] - 0.12f;
    }
}

JPPlateRecognitionResult jp_make_result(const JPPlateRecognitionResultStruct& record, bool verifyBadPlate) {
    JPPlateRecognitionResult result = jp_convert_record(record, verifyBadPlate);
    jp_calibrate_before_gen(result, record.is_bad_plate, verifyBadPlate);
    // gen derives PlateNumber and conf from the calibrated areas, so the first calibration must
    // precede it. The second changes only areaConfidences, and conf stays as gen computed it.
    result.gen();
    jp_calibrate_after_gen(result);
    return result;
}

} // namespace qorvax
