// Caps the pixel buffers that OpenCV's decoders allocate for the library, at the allocation itself, so that
// the size refused is the size the decoder would decode, whatever the format and however its header reads.
#pragma once

#include <cstdint>

#include <opencv2/core/mat.hpp>

namespace qorvax {

// Decodes `encoded` with cv::imdecode and `flags`, refusing every matrix the decoder asks for on this thread
// that holds more than `maxPixels` pixels (above 0). A refused image gives an empty matrix, as undecodable bytes do;
// the decoder's own failures pass through as they are. Throws JPDecodeError, decoding nothing, when a host
// has replaced OpenCV's default allocator with one that bypasses the cap.
cv::Mat imdecode_with_pixel_cap(const cv::Mat& encoded, int flags, uint64_t maxPixels);

} // namespace qorvax
