// The 2 KB JPEG that once made one recognition allocate 2.5 GB, rebuilt from a small encoded image: a JFIF
// APP0 segment, 110 bytes of garbage that libjpeg skips with a warning, then the tables and a frame header
// declaring 47684 x 17580 (838 megapixels). Used by the decoding tests and the recognition seeds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <opencv2/imgcodecs.hpp>

inline constexpr int kJpegBombWidth = 47684;
inline constexpr int kJpegBombHeight = 17580;
inline constexpr std::size_t kJpegBombGarbage = 110;

inline std::vector<uint8_t> extraneous_bytes_jpeg_bomb() {
    std::vector<uint8_t> jpeg;
    cv::imencode(".jpg", cv::Mat(8, 8, CV_8UC3, cv::Scalar(30, 120, 210)), jpeg);
    // OpenCV writes SOI, then APP0 "JFIF" of length 16, then the quantisation tables.
    if (jpeg.size() < 24 || jpeg[2] != 0xFF || jpeg[3] != 0xE0 || jpeg[4] != 0 || jpeg[5] != 16) {
        throw std::runtime_error("the encoded JPEG does not open with a 16-byte JFIF segment");
    }
    jpeg.insert(jpeg.begin() + 2 + 2 + 16, kJpegBombGarbage, uint8_t{0x52});
    const uint8_t sof0[] = {0xFF, 0xC0};
    const auto sof = std::search(jpeg.begin(), jpeg.end(), std::begin(sof0), std::end(sof0));
    if (sof == jpeg.end()) throw std::runtime_error("the encoded JPEG has no baseline frame header");
    sof[5] = uint8_t(kJpegBombHeight >> 8), sof[6] = uint8_t(kJpegBombHeight & 0xFF);
    sof[7] = uint8_t(kJpegBombWidth >> 8), sof[8] = uint8_t(kJpegBombWidth & 0xFF);
    return jpeg;
}
