// C ABI export for recognition of a decoded frame: the host's frame description read as far as its
// struct_size reaches, then the same reporting driver as encoded bytes, after decoding.
#include <cstddef>
#include <cstring>
#include <memory>

#include "api/c_abi_guard.h"
#include "api/c_abi_results.h"
#include "api/raw_frame.h"
#include "api/recognition_api.h"

namespace {

using qorvax::abi::require;

// Every field up to length is needed; later versions may append optional ones.
constexpr std::size_t kFrameRequiredBytes = offsetof(qvx_frame, length) + sizeof(int64_t);

qorvax::JPRawFrame read_frame(const qvx_frame* frame) {
    require(frame, "frame");
    if (frame->struct_size < kFrameRequiredBytes) {
        throw std::invalid_argument("frame->struct_size " + std::to_string(frame->struct_size) + " is below the " +
                                    std::to_string(kFrameRequiredBytes) + " bytes of its required fields; set it to "
                                    "sizeof(qvx_frame)");
    }
    qvx_frame f{};
    std::memcpy(&f, frame, std::min<std::size_t>(frame->struct_size, sizeof f));
    qorvax::JPRawFrame raw;
    raw.pixelFormat = f.pixel_format;
    raw.width = f.width;
    raw.height = f.height;
    raw.stride = f.stride;
    raw.pixels = f.pixels;
    raw.length = f.length;
    return raw;
}

} // namespace

extern "C" {

QVX_API int qvx_recognize_frame(const qvx_frame* frame, const char* saved_plate_path,
                                const qvx_recognition_options* options, qvx_results** out) {
    return qorvax::abi::guarded([&] {
        require(out, "out");
        *out = nullptr;
        const qorvax::abi::RecognitionFlags f = qorvax::abi::read_options(options);
        const cv::Mat image = qorvax::jp_frame_to_bgr(read_frame(frame));
        qorvax::abi::check_saved_plate_path(saved_plate_path);
        auto results = std::make_unique<qvx_results>();
        results->list = qorvax::JPPlateRecognitionOfImageReported(image, saved_plate_path, f.isNight, f.fromALPR,
                                                                  f.detectAttr, f.detectPlateColor,
                                                                  f.verifyBadPlate, f.isDebug);
        *out = results.release();
        return QVX_OK;
    });
}

} // extern "C"
