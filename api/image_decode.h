// Turns the host's encoded image bytes into an OpenCV colour image.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <opencv2/core/mat.hpp>

namespace qorvax {

// The host's byte array; std::nullopt stands for "no array at all".
using JPByteArray = std::optional<std::span<const uint8_t>>;

// No array: a 50x50 black CV_8UC3 image. Otherwise the bytes are wrapped without a copy and decoded with
// IMREAD_COLOR; the result is empty when they are not a decodable image, or when the decoder asks for more
// than 100 megapixels, in any format, or when a JPEG 2000 file declares more tiles than OpenJPEG should set
// up (see jpeg2000_tiles.h). A zero-length array (or one longer than a matrix can wrap) throws
// JPDecodeError; decoder exceptions pass through.
cv::Mat ConvertByteArrayToMat(const JPByteArray& byteArray);

} // namespace qorvax
