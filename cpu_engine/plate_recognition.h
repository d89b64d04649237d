// The whole reading of one picture: detection, rectification refined until the outline fits, reading and
// verification of every candidate.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "model_set.h"
#include "plate_quad.h"
#include "plate_reader.h"
#include "thread_nets.h"

namespace qorvax::cpu {

struct RecognisedPlate {
    PlateQuad quad;
    cv::Size alignedSize;
    cv::Rect bounds; // in the input image
    float rotationDegrees = 0.0f;
    cv::Mat aligned; // at alignedSize
    PlateReading reading;
};

inline constexpr int kMaxPlates = 5;

std::vector<RecognisedPlate> recognise_plates(const cv::Mat& bgr, const ModelSet& set, ThreadNets& nets);

// The candidate the attribute call describes: the most plate-like, or null.
const RecognisedPlate* most_confident_plate(const std::vector<RecognisedPlate>& plates);

} // namespace qorvax::cpu
