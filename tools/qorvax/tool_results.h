// What the tool learns about one input image, copied out of the library's result handles.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qorvax_tool {

struct ToolPlate {
    std::string plateNumber;
    float conf = 0.0f;
    int32_t processingTime = 0;
    int32_t alignedPlateWidth = 1;
    int32_t alignedPlateHeight = 1;
    int32_t carModelLabelId = -1;
    int32_t carColorLabelId = -1;
    int32_t plateColorLabelId = -1;
    bool isTilted = false;
    bool isBadPlate = false;
    std::array<std::string, 4> areaPlates;
    std::array<float, 4> areaConfidences = {0.0f, 0.0f, 0.0f, 0.0f};
    std::array<int32_t, 4> rect = {0, 0, 0, 0};
    std::array<std::string, 4> characterRect;
};

struct ImageOutcome {
    std::string image;
    std::optional<std::string> error; // set when the file could not be read, is not an image or the engine failed on it
    int32_t processingTime = 0;
    std::vector<ToolPlate> plates;     // recognize
    int32_t carAttrLabel = -1;         // car-attr
};

} // namespace qorvax_tool
