// What the C ABI's recognition exports share: the result list handed to hosts and the host's recognition
// options as far as its struct_size reaches.
#pragma once

#include "api/recognition_result.h"
#include "qorvax/qorvax.h"

struct qvx_results {
    qorvax::JPPlateRecognitionResultList list;
};

namespace qorvax::abi {

// The flags of one call, in the driver's order.
struct RecognitionFlags {
    bool isNight = false;
    bool fromALPR = false;
    bool detectAttr = false;
    bool detectPlateColor = false;
    bool verifyBadPlate = false;
    bool isDebug = false;
};

// The host's options (NULL: all 0); every field beyond its struct_size is 0. Throws std::invalid_argument
// for a struct_size below 4.
RecognitionFlags read_options(const qvx_recognition_options* options);

// Refuses a null saved-plate path (std::invalid_argument) or one over 255 bytes (JPTextTooLongError), never
// cutting it.
void check_saved_plate_path(const char* savedPlatePath);

} // namespace qorvax::abi
