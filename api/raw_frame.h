// A host's decoded frame checked against its buffer and turned into the engine's BGR image: BGR24 wrapped in
// place, every other layout converted once.
#pragma once

#include <cstdint>

#include <opencv2/core/mat.hpp>

namespace qorvax {

enum class JPPixelFormat : int32_t { bgr24 = 1, bgra32 = 2, gray8 = 3, nv12 = 4 };

struct JPRawFrame {
    int32_t pixelFormat = 0; // a JPPixelFormat value, checked
    int32_t width = 0;
    int32_t height = 0;
    int64_t stride = 0;
    const uint8_t* pixels = nullptr;
    int64_t length = 0;
};

// The frame as an 8-bit BGR image. BGR24 shares the host's pixels (valid while they are); the others are a
// new image. Throws std::invalid_argument naming the fault for an unknown format, a side of 0 or less (odd
// for NV12), a stride below one row, null pixels, or a length that does not hold every row; no byte outside
// [pixels, pixels + length) is ever read and no size computation overflows.
cv::Mat jp_frame_to_bgr(const JPRawFrame& frame);

} // namespace qorvax
