// C ABI exports for the three recognition calls and the result list they hand out.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "api/c_abi_guard.h"
#include "api/c_abi_results.h"
#include "api/recognition_api.h"
#include "api/text_buffer.h"

// The managed binding mirrors this layout field for field; version 1 hosts rely on its size.
static_assert(sizeof(qvx_plate) == QVX_PLATE_SIZE_V1);
// These offsets fix the binary layout. The step from 48 to 80 holds four 8-byte pointers, and the
// one from 80 to 96 four 4-byte floats. Moving a field stops the build here instead of making
// hosts read the wrong bytes.
static_assert(offsetof(qvx_plate, conf) == 8);
static_assert(offsetof(qvx_plate, area_plates) == 48);
static_assert(offsetof(qvx_plate, area_confidences) == 80);
static_assert(offsetof(qvx_plate, rect) == 96);
static_assert(offsetof(qvx_plate, character_rect) == 112);

namespace {

using qorvax::abi::guarded;
using qorvax::abi::read_options;
using qorvax::abi::RecognitionFlags;
using qorvax::abi::require;

// The byte-based recognition exports all end here, differing only in the flags they pass. The out
// pointer is nulled before anything else can fail, so after an error the host holds null, which
// qvx_results_free accepts, rather than a stale handle.
int recognise(const uint8_t* bytes, int64_t length, const char* savedPlatePath, const RecognitionFlags& f,
              qvx_results** out) {
    return guarded([&] {
        require(out, "out");
        *out = nullptr;
        const qorvax::JPByteArray image = qorvax::abi::byte_array(bytes, length);
        // Refused before decoding, never cut.
        qorvax::abi::check_saved_plate_path(savedPlatePath);
        // The unique_ptr owns the list while recognition runs, so an exception frees it. Ownership
        // passes to the host only at release(), after the last step that can throw.
        auto results = std::make_unique<qvx_results>();
        results->list = qorvax::JPPlateRecognitionReported(image, savedPlatePath, f.isNight, f.fromALPR,
                                                           f.detectAttr, f.detectPlateColor, f.verifyBadPlate,
                                                           f.isDebug);
        *out = results.release();
        return QVX_OK;
    });
}

// C hosts pass int flags, and any nonzero value counts as set, so 2 and -1 mean the same as 1.
bool flag(int value) { return value != 0; }

// The C view of one result; its texts point into the result.
qvx_plate plate_view(const qorvax::JPPlateRecognitionResult& r) {
    // The argument must be the element stored in the result list, never a temporary copy. The
    // c_str() pointers below belong to its strings, and a short string may keep its characters
    // inside the string object itself.
    qvx_plate p{};
    p.plate_number = r.PlateNumber.c_str();
    p.conf = r.conf;
    p.processing_time = r.processingTime;
    p.aligned_plate_width = r.alignedPlateWidth;
    p.aligned_plate_height = r.alignedPlateHeight;
    p.car_model_label_id = r.carModelLabelId;
    p.car_color_label_id = r.carColorLabelId;
    p.plate_color_label_id = r.plateColorLabelId;
    p.is_tilted = r.is_tilted ? 1 : 0;
    p.is_bad_plate = r.is_bad_plate ? 1 : 0;
    // For the texts and confidences k is the area index. rect shares the loop only because it also
    // has four entries.
    for (int k = 0; k < 4; ++k) {
        p.area_plates[k] = r.areaPlates[k].c_str();
        p.area_confidences[k] = r.areaConfidences[k];
        p.rect[k] = r.rect[k];
        p.character_rect[k] = r.characterRect[k].c_str();
    }
    return p;
}

} // namespace

extern "C" {

QVX_API int qvx_jp_plate_recognition(const uint8_t* bytes, int64_t length, const char* saved_plate_path,
                                     int detect_attr, int detect_plate_color, int verify_bad_plate,
                                     qvx_results** out) {
    // The flags this export does not take (isNight, fromALPR, isDebug) keep the false that
    // RecognitionFlags gives them.
    RecognitionFlags f;
    f.detectAttr = flag(detect_attr);
    f.detectPlateColor = flag(detect_plate_color);
    f.verifyBadPlate = flag(verify_bad_plate);
    return recognise(bytes, length, saved_plate_path, f, out);
}

QVX_API int qvx_jp_plate_recognition_with_time(const uint8_t* bytes, int64_t length,
                                               const char* saved_plate_path, int is_night, int from_alpr,
                                               int detect_attr, int detect_plate_color, int verify_bad_plate,
                                               qvx_results** out) {
    RecognitionFlags f;
    f.isNight = flag(is_night);
    f.fromALPR = flag(from_alpr);
    f.detectAttr = flag(detect_attr);
    f.detectPlateColor = flag(detect_plate_color);
    f.verifyBadPlate = flag(verify_bad_plate);
    return recognise(bytes, length, saved_plate_path, f, out);
}

QVX_API int qvx_debug_jp_plate_recognition(const uint8_t* bytes, int64_t length, const char* saved_plate_path,
                                           int detect_attr, int detect_plate_color, qvx_results** out) {
    // verifyBadPlate is not offered to the host here and stays false. This is the only export in
    // this group that turns isDebug on.
    RecognitionFlags f;
    f.detectAttr = flag(detect_attr);
    f.detectPlateColor = flag(detect_plate_color);
    f.isDebug = true;
    return recognise(bytes, length, saved_plate_path, f, out);
}

QVX_API int qvx_recognize(const uint8_t* bytes, int64_t length, const char* saved_plate_path,
                          const qvx_recognition_options* options, qvx_results** out) {
    RecognitionFlags f;
    // The options are read in a guarded call of their own because read_options can throw and this
    // function is called from C. QVX_OK here only means that the flags were read.
    const int status = guarded([&] {
        f = read_options(options);
        return QVX_OK;
    });
    // A failure has to return at once. Going on to recognise would start another guarded call,
    // which clears the error text just stored.
    if (status != QVX_OK) {
        // recognise has not run, so its nulling of out is repeated here. A null out is tolerated
        // at this point, and the options error is the one reported.
        if (out != nullptr) {
            *out = nullptr;
        }
        return status;
    }
    return recognise(bytes, length, saved_plate_path, f, out);
}

QVX_API int qvx_results_count(const qvx_results* results, int32_t* out_count) {
    return guarded([&] {
        require(results, "results");
        require(out_count, "out_count");
        *out_count = static_cast<int32_t>(results->list.results.size());
        return QVX_OK;
    });
}

QVX_API int qvx_results_processing_time(const qvx_results* results, int32_t* out_ms) {
    return guarded([&] {
        require(results, "results");
        require(out_ms, "out_ms");
        *out_ms = results->list.processingTime;
        return QVX_OK;
    });
}

QVX_API int qvx_results_decoded(const qvx_results* results, int32_t* out_decoded) {
    return guarded([&] {
        require(results, "results");
        require(out_decoded, "out_decoded");
        // Bytes that give no image fail the recognition call itself.
        *out_decoded = 1;
        return QVX_OK;
    });
}

// This entry point has no size argument, so it always states the version 1 size. However far
// qvx_plate grows, no more than those bytes are written into the host's struct.
QVX_API int qvx_results_get(const qvx_results* results, int32_t index, qvx_plate* out_plate) {
    return qvx_results_get_plate(results, index, out_plate, QVX_PLATE_SIZE_V1);
}

QVX_API int qvx_results_get_plate(const qvx_results* results, int32_t index, qvx_plate* out_plate,
                                  size_t plate_size) {
    return guarded([&] {
        require(results, "results");
        require(out_plate, "out_plate");
        // A smaller size is refused rather than served in part, since every host struct has at
        // least the version 1 fields.
        if (plate_size < QVX_PLATE_SIZE_V1) {
            throw std::invalid_argument("plate_size " + std::to_string(plate_size) + " is below the " +
                                        std::to_string(QVX_PLATE_SIZE_V1) + " bytes of a version 1 qvx_plate");
        }
        // Valid indexes run from 0 to size - 1, so an empty list refuses every index, 0 included.
        if (index < 0 || static_cast<std::size_t>(index) >= results->list.results.size()) {
            throw std::out_of_range("plate index " + std::to_string(index) + " is outside the result list of " +
                                    std::to_string(results->list.results.size()));
        }
        const qvx_plate p = plate_view(results->list.results[static_cast<std::size_t>(index)]);
        // The host's struct may be shorter (an older header) or longer (a newer one) than ours: it gets the
        // fields both know, and zeros in the ones only it knows.
        const std::size_t known = std::min(plate_size, sizeof(qvx_plate));
        // Only the pointers are copied, not the texts, so the host's plate is usable until the
        // result list is freed.
        std::memcpy(out_plate, &p, known);
        // With plate_size 8 bytes above sizeof(qvx_plate), known is sizeof(qvx_plate) and the last
        // 8 bytes are zeroed. With equal sizes there is nothing to clear.
        if (plate_size > known) {
            std::memset(reinterpret_cast<unsigned char*>(out_plate) + known, 0, plate_size - known);
        }
        return QVX_OK;
    });
}

// This also ends the life of every text that plates read from this list point to. Null is
// accepted, as delete ignores it.
QVX_API void qvx_results_free(qvx_results* results) { delete results; }

} // extern "C"
