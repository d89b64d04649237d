#include "api/image_decode.h"

#include <limits>

#include <opencv2/imgcodecs.hpp>

#include "api/api_errors.h"
#include "api/decoder_pixel_cap.h"
#include "api/jpeg2000_tiles.h"

namespace qorvax {

namespace {
constexpr int kJPBlankImageSide = 50;
// 100 megapixels (300 MB decoded) is far beyond any camera frame; an image claiming more is treated as not
// an image, so that a few hundred bytes cannot make the decoder allocate gigabytes.
constexpr uint64_t kJPMaxDecodedPixels = 100'000'000;
// JPEG 2000 tile state, a few kilobytes per tile and component, stays below about 60 MB: room for a
// 100-megapixel colour image in 256 x 256 tiles (4,600), refusing the 65535 one-pixel tiles of a bomb.
constexpr uint64_t kJPMaxJpeg2000TileComponents = 16384;
}

cv::Mat ConvertByteArrayToMat(const JPByteArray& byteArray) {
    if (!byteArray) {
        return cv::Mat(kJPBlankImageSide, kJPBlankImageSide, CV_8UC3, cv::Scalar::all(0));
    }
    const std::span<const uint8_t> bytes = *byteArray;
    if (bytes.empty()) {
        throw JPDecodeError("the image byte array is empty");
    }
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw JPDecodeError("the image byte array is too large to decode");
    }
    if (jpeg2000_tile_state_too_large(bytes, kJPMaxJpeg2000TileComponents)) {
        return cv::Mat();
    }
    // imdecode only reads its input; the header shares the host's bytes.
    const cv::Mat wrapped(static_cast<int>(bytes.size()), 1, CV_8UC1, const_cast<uint8_t*>(bytes.data()));
    return imdecode_with_pixel_cap(wrapped, cv::IMREAD_COLOR, kJPMaxDecodedPixels);
}

} // namespace qorvax
