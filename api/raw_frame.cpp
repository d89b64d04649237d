/*
 * Turns a caller's description of a pixel buffer into a BGR matrix that OpenCV code can read. The
 * checks run before any pixel is touched and build on one another: a known format, positive sides,
 * a row count, a stride that holds one row, then a length that holds all the rows. The helpers
 * work the sizes out in 64-bit arithmetic, and a failed check ends in std::invalid_argument.
 */
#include "api/raw_frame.h"

#include <limits>
#include <stdexcept>
#include <string>

#include <opencv2/imgproc.hpp>

namespace qorvax {

namespace {

// Bytes of one pixel of the first plane.
int64_t pixel_bytes(JPPixelFormat format) {
    switch (format) {
    case JPPixelFormat::bgr24:
        return 3;
    case JPPixelFormat::bgra32:
        return 4;
    case JPPixelFormat::gray8:
    case JPPixelFormat::nv12:
        return 1;
    }
    return 0;
}

// The range test relies on the enumerators being contiguous, so a format added past nv12 has to
// move the upper bound.
bool known_format(int32_t value) {
    return value >= static_cast<int32_t>(JPPixelFormat::bgr24) && value <= static_cast<int32_t>(JPPixelFormat::nv12);
}

[[noreturn]] void refuse(const std::string& why) { throw std::invalid_argument("frame: " + why); }

// Rows of the buffer: NV12 carries its half-height UV plane below the Y plane.
int64_t buffer_rows(JPPixelFormat format, int32_t height) {
    // Widened before the addition, so a height near INT32_MAX cannot overflow; an NV12 height of
    // 1080 gives 1620 rows.
    return format == JPPixelFormat::nv12 ? int64_t{height} + height / 2 : int64_t{height};
}

// Bytes the frame's rows span: stride * (rows - 1) + rowBytes, or refuses when that overflows.
int64_t spanned_bytes(int64_t stride, int64_t rows, int64_t rowBytes) {
    // The last row needs no padding after it: stride 2048, 480 rows and 1920 bytes per row give
    // 2048 * 479 + 1920 = 982912.
    int64_t before = 0;
    int64_t total = 0;
    if (__builtin_mul_overflow(stride, rows - 1, &before) || __builtin_add_overflow(before, rowBytes, &total)) {
        refuse("stride " + std::to_string(stride) + " times " + std::to_string(rows) + " rows overflows");
    }
    return total;
}

} // namespace

cv::Mat jp_frame_to_bgr(const JPRawFrame& frame) {
    if (!known_format(frame.pixelFormat)) {
        refuse("unknown pixel format " + std::to_string(frame.pixelFormat) +
               " (1 BGR24, 2 BGRA32, 3 GRAY8, 4 NV12)");
    }
    const auto format = static_cast<JPPixelFormat>(frame.pixelFormat);
    if (frame.width <= 0 || frame.height <= 0) {
        refuse("width " + std::to_string(frame.width) + " and height " + std::to_string(frame.height) +
               " must both be positive");
    }
    if (format == JPPixelFormat::nv12 && (frame.width % 2 != 0 || frame.height % 2 != 0)) {
        refuse("an NV12 frame needs an even width and height, not " + std::to_string(frame.width) + "x" +
               std::to_string(frame.height));
    }
    const int64_t rows = buffer_rows(format, frame.height);
    // An OpenCV matrix counts its rows in an int.
    if (rows > std::numeric_limits<int>::max()) {
        refuse("height " + std::to_string(frame.height) + " is too large");
    }
    const int64_t rowBytes = int64_t{frame.width} * pixel_bytes(format); // at most 4 * INT32_MAX
    // rowBytes is at least 1 here, so this also refuses a zero or negative stride, and the
    // unsigned casts further down keep the value.
    if (frame.stride < rowBytes) {
        refuse("stride " + std::to_string(frame.stride) + " is below the " + std::to_string(rowBytes) +
               " bytes of one row");
    }
    if (frame.pixels == nullptr) {
        refuse("pixels are null");
    }
    if (frame.length < 0) {
        refuse("length " + std::to_string(frame.length) + " is negative");
    }
    const int64_t needed = spanned_bytes(frame.stride, rows, rowBytes);
    if (needed > frame.length) {
        refuse("length " + std::to_string(frame.length) + " is below the " + std::to_string(needed) +
               " bytes that the rows span");
    }
    // Can only trigger where size_t is narrower than 64 bits.
    if (static_cast<uint64_t>(frame.stride) > std::numeric_limits<std::size_t>::max()) {
        refuse("stride " + std::to_string(frame.stride) + " is too large");
    }
    // The matrix only reads the host's pixels: BGR24 goes to the engine as it is, the others are converted.
    auto* data = const_cast<uint8_t*>(frame.pixels);
    const auto step = static_cast<std::size_t>(frame.stride);
    cv::Mat bgr;
    switch (format) {
    case JPPixelFormat::bgr24:
        // This matrix does not own its pixels: the caller keeps the buffer alive, and a write
        // through the matrix would change the host's frame.
        return cv::Mat(frame.height, frame.width, CV_8UC3, data, step);
    case JPPixelFormat::bgra32:
        cv::cvtColor(cv::Mat(frame.height, frame.width, CV_8UC4, data, step), bgr, cv::COLOR_BGRA2BGR);
        return bgr;
    case JPPixelFormat::gray8:
        cv::cvtColor(cv::Mat(frame.height, frame.width, CV_8UC1, data, step), bgr, cv::COLOR_GRAY2BGR);
        return bgr;
    case JPPixelFormat::nv12:
        // OpenCV takes NV12 as one single-channel matrix holding both planes, hence rows rather
        // than frame.height; the converted image has frame.height rows again.
        cv::cvtColor(cv::Mat(static_cast<int>(rows), frame.width, CV_8UC1, data, step), bgr,
                     cv::COLOR_YUV2BGR_NV12);
        return bgr;
    }
    refuse("unknown pixel format");
}

} // namespace qorvax
