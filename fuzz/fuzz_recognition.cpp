// Arbitrary bytes through the whole recognition path with the shipped CPU engine: C ABI, image decoding,
// the engine call, assembly, number reading and calibration. Byte 0 picks the call and its flags, the rest
// is the image file. Every call must return a list whose plates are well formed, or refuse bytes that give
// no image.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench/shipped_engine.h"
#include "fuzz/result_checks.h"
#include "qorvax/qorvax.h"

namespace {

using fuzz_checks::check;

void check_results(const qvx_results* results) {
    int32_t count = -1;
    check(qvx_results_count(results, &count) == QVX_OK && count >= 0 && count <= 5, "plate count out of range");
    for (int32_t i = 0; i < count; ++i) {
        qvx_plate p{};
        check(qvx_results_get(results, i, &p) == QVX_OK, "a listed plate cannot be read");
        fuzz_checks::check_plate(fuzz_checks::plate_view(p));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!start_shipped_engine(QORVAX_FUZZ_ENGINE_ROOT, QORVAX_FUZZ_MODEL_DIR)) {
        std::fprintf(stderr, "the shipped engine did not start from %s\n", QORVAX_FUZZ_ENGINE_ROOT);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = bytes[0];
    const uint8_t* image = bytes + 1;
    const int64_t length = static_cast<int64_t>(size - 1);
    qvx_results* out = nullptr;
    int status;
    switch (flags & 3) {
    case 0:
        status = qvx_jp_plate_recognition(image, length, "", flags & 4, flags & 8, flags & 16, &out);
        break;
    case 1:
        status = qvx_jp_plate_recognition_with_time(image, length, "", flags & 4, flags & 8, flags & 16, flags & 32,
                                                    flags & 64, &out);
        break;
    default:
        status = qvx_debug_jp_plate_recognition(image, length, "", flags & 4, flags & 8, &out);
        break;
    }
    if (status == QVX_ERR_DECODE || length == 0) {
        // Bytes that give no image fail the call before the engine, and no list is handed out.
        check(status == QVX_ERR_DECODE && out == nullptr, "bytes that give no image were not refused");
        return 0;
    }
    check(status == QVX_OK && out != nullptr, "recognition did not return a list");
    check_results(out);
    qvx_results_free(out);
    return 0;
}
