// The host's recognition options read as far as the struct it was built with reaches, and the check of the
// saved-plate path that every recognition export makes.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "api/api_errors.h"
#include "api/c_abi_results.h"
#include "api/text_buffer.h"

namespace qorvax::abi {

namespace {
bool flag(int value) { return value != 0; }
}

RecognitionFlags read_options(const qvx_recognition_options* options) {
    RecognitionFlags f;
    if (options == nullptr) {
        return f;
    }
    if (options->struct_size < sizeof(options->struct_size)) {
        throw std::invalid_argument("options->struct_size " + std::to_string(options->struct_size) +
                                    " is too small; set it to sizeof(qvx_recognition_options)");
    }
    qvx_recognition_options o{};
    std::memcpy(&o, options, std::min<std::size_t>(options->struct_size, sizeof o));
    f.isNight = flag(o.is_night);
    f.fromALPR = flag(o.from_alpr);
    f.detectAttr = flag(o.detect_attr);
    f.detectPlateColor = flag(o.detect_plate_color);
    f.verifyBadPlate = flag(o.verify_bad_plate);
    f.isDebug = flag(o.is_debug);
    return f;
}

void check_saved_plate_path(const char* savedPlatePath) {
    if (savedPlatePath == nullptr) {
        throw std::invalid_argument("saved_plate_path is null");
    }
    if (!jp_text_fits(savedPlatePath, kJPPathBufferSize)) {
        throw JPTextTooLongError("the saved plate image path is longer than 255 bytes in UTF-8");
    }
}

} // namespace qorvax::abi
