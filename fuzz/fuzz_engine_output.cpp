// Arbitrary engine output through plate assembly, number reading and calibration: the fuzz input is the
// plate count, the call's flags, the down-confidence list and the raw rows of all five plate slots.
//
// Input layout (little endian; whatever the input does not reach keeps the value of an empty slot):
//   byte 0            bit 0 night flag, bit 1 verifyBadPlate
//   bytes 1..4        plate count (int32)
//   byte 5            n, entries of the down-confidence list, then n int16 ids
//   then per slot 0..4: rects positions 0..125 (int32), labels 0..29 (int32), confs 0..29 (float),
//                       attrs 0..4 (int32)
// rects positions 126..203 are poisoned: no part of the library may read them.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "api/result_conversion.h"
#include "fuzz/engine_output_input.h"
#include "fuzz/result_checks.h"
#include "plate/combine_jp_plate.h"

namespace {

void check_record(const JPPlateRecognitionResultStruct& record, const int32_t* headerRow) {
    for (const auto& text : record.areaPlates)
        fuzz_checks::check(::memchr(text, '\0', sizeof text) != nullptr, "area text without NUL");
    const JPRect expected{headerRow[kJPRectPlateX], headerRow[kJPRectPlateY], headerRow[kJPRectPlateWidth],
                          headerRow[kJPRectPlateHeight]};
    fuzz_checks::check(record.rect.x == expected.x && record.rect.y == expected.y &&
                           record.rect.width == expected.width && record.rect.height == expected.height,
                       "plate rectangle is not the header's");
    fuzz_checks::check(record.alignedPlateWidth == headerRow[kJPRectAlignedWidth] &&
                           record.alignedPlateHeight == headerRow[kJPRectAlignedHeight],
                       "aligned size is not the header's");
}

void check_result(const qorvax::JPPlateRecognitionResult& r) {
    fuzz_checks::PlateView view{r.PlateNumber, r.conf, {}, {}, {}};
    for (int k = 0; k < 4; ++k) {
        view.areaPlates[k] = r.areaPlates[k];
        view.areaConfidences[k] = r.areaConfidences[k];
        view.characterRect[k] = r.characterRect[k];
    }
    fuzz_checks::check_plate(view);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    EngineOutputInput input(bytes, size);
    CallDetectJPPlateApiData data;
    input.fill(data);
    for (int slot = 0; slot < kJPPlateSlots; ++slot)
        ASAN_POISON_MEMORY_REGION(data.rects[slot] + kJPReadRectsPerPlate,
                                  (kJPRectsPerPlate - kJPReadRectsPerPlate) * sizeof(int32_t));

    std::vector<JPPlateRecognitionResultStruct> records;
    fuzz_checks::check(combine_jp_plate(input.count, &data, records), "assembly returned false");
    const std::size_t expected = static_cast<std::size_t>(std::clamp(input.count, 0, kJPPlateSlots));
    fuzz_checks::check(records.size() == expected, "record count is not min(count, 5)");
    for (std::size_t i = 0; i < records.size(); ++i) {
        check_record(records[i], data.rects[i]);
        check_result(qorvax::jp_make_result(records[i], input.verifyBadPlate));
    }

    for (int slot = 0; slot < kJPPlateSlots; ++slot)
        ASAN_UNPOISON_MEMORY_REGION(data.rects[slot] + kJPReadRectsPerPlate,
                                    (kJPRectsPerPlate - kJPReadRectsPerPlate) * sizeof(int32_t));
    return 0;
}
