// The results that hosts receive: one plate, the answer of a recognition call and of a car-attribute call.
// Area order everywhere: 0 region, 1 class number, 2 kana, 3 serial number.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qorvax {

struct JPPlateRecognitionResult {
    std::string PlateNumber;
    float conf = 0.0f;
    int32_t processingTime = 0; // never set: the engine's time is on the list
    int32_t alignedPlateWidth = 1;
    int32_t alignedPlateHeight = 1;
    int32_t carModelLabelId = -1;
    int32_t carColorLabelId = -1;
    int32_t plateColorLabelId = -1;
    bool is_tilted = false;
    bool is_bad_plate = false;
    std::array<std::string, 4> areaPlates;
    std::array<float, 4> areaConfidences = {0.0f, 0.0f, 0.0f, 0.0f};
    std::array<int32_t, 4> rect = {0, 0, 0, 0};
    std::array<std::string, 4> characterRect;

    // Rebuilds PlateNumber and conf from the area texts and confidences, adjusting the confidences.
    void gen();
    // Lowers every area confidence and recomputes conf when one of them is below 0.1.
    void valid();
};

struct JPPlateRecognitionResultList {
    std::vector<JPPlateRecognitionResult> results;
    int32_t processingTime = 0; // milliseconds of the engine call; 0 when it was not called or did not return
};

struct DetectCarAttrResultList {
    int32_t labelIndex = -1;
    int32_t processingTime = 0;
};

} // namespace qorvax
