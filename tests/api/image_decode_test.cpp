// Decoding of the host's image bytes: good, truncated, zero-length, non-image and absent arrays.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "api/api_errors.h"
#include "api/image_decode.h"
#include "api/image_header.h"

namespace {

using qorvax::ConvertByteArrayToMat;

std::vector<uint8_t> encode(const std::string& ext, const cv::Mat& image) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(cv::imencode(ext, image, bytes));
    return bytes;
}

cv::Mat gradient(int rows, int cols) {
    cv::Mat image(rows, cols, CV_8UC3);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(x), uint8_t(y), uint8_t(x + y));
        }
    }
    return image;
}

TEST(Api_ImageDecode, NoArrayGivesFiftyByFiftyBlack) {
    const cv::Mat image = ConvertByteArrayToMat(std::nullopt);
    EXPECT_EQ(image.rows, 50);
    EXPECT_EQ(image.cols, 50);
    EXPECT_EQ(image.type(), CV_8UC3);
    EXPECT_EQ(cv::countNonZero(image.reshape(1)), 0);
}

TEST(Api_ImageDecode, PngAndGreyscaleDecodeToThreeChannels) {
    const cv::Mat source = gradient(30, 40);
    const std::vector<uint8_t> png = encode(".png", source);
    const cv::Mat decoded = ConvertByteArrayToMat(std::span<const uint8_t>(png));
    ASSERT_EQ(decoded.type(), CV_8UC3);
    EXPECT_EQ(cv::norm(decoded, source, cv::NORM_INF), 0.0);

    cv::Mat grey(20, 10, CV_8UC1, cv::Scalar(77));
    const std::vector<uint8_t> greyPng = encode(".png", grey);
    const cv::Mat colour = ConvertByteArrayToMat(std::span<const uint8_t>(greyPng));
    EXPECT_EQ(colour.type(), CV_8UC3);
    EXPECT_EQ(colour.at<cv::Vec3b>(5, 5), cv::Vec3b(77, 77, 77));
}

TEST(Api_ImageDecode, UndecodableBytesGiveEmptyImage) {
    const std::vector<uint8_t> png = encode(".png", gradient(30, 40));
    const std::vector<uint8_t> truncated(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    const std::string text = "this is a text file, not an image\n";
    const std::vector<uint8_t> textBytes(text.begin(), text.end());
    const std::vector<uint8_t> oneByte = {0x89};

    for (const auto* bytes : {&truncated, &textBytes, &oneByte}) {
        const cv::Mat image = ConvertByteArrayToMat(std::span<const uint8_t>(*bytes));
        EXPECT_EQ(image.cols, 0);
        EXPECT_EQ(image.rows, 0);
    }
}

// A few hundred bytes whose header claims a huge picture must not reach the decoder's allocation.
TEST(Api_ImageDecode, HeadersClaimingHugePicturesGiveEmptyImage) {
    std::vector<uint8_t> jpeg = encode(".jpg", gradient(8, 8));
    std::vector<uint8_t> png = encode(".png", gradient(8, 8));
    std::size_t sof = 2;
    while (!(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0)) ++sof;
    jpeg[sof + 5] = 17000 >> 8, jpeg[sof + 6] = 17000 & 0xFF; // height
    jpeg[sof + 7] = 60000 >> 8, jpeg[sof + 8] = 60000 & 0xFF; // width
    png[16] = 0, png[17] = 0, png[18] = 0x27, png[19] = 0x10;   // width 10000
    png[20] = 0, png[21] = 0, png[22] = 0x27, png[23] = 0x11;   // height 10001
    const auto jpegSize = qorvax::declared_image_size(jpeg);
    const auto pngSize = qorvax::declared_image_size(png);
    ASSERT_TRUE(jpegSize && pngSize);
    EXPECT_EQ(jpegSize->width, 60000u);
    EXPECT_EQ(jpegSize->height, 17000u);
    EXPECT_EQ(pngSize->width, 10000u);
    EXPECT_EQ(pngSize->height, 10001u);
    for (const auto* bytes : {&jpeg, &png}) {
        EXPECT_TRUE(ConvertByteArrayToMat(std::span<const uint8_t>(*bytes)).empty());
    }
    const std::string text = "not an image";
    EXPECT_FALSE(qorvax::declared_image_size(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}

TEST(Api_ImageDecode, ZeroLengthArrayIsAnError) {
    const std::vector<uint8_t> empty;
    EXPECT_THROW(ConvertByteArrayToMat(std::span<const uint8_t>(empty)), qorvax::JPDecodeError);
}

} // namespace
