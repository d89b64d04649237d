// Decoding of the host's image bytes: good, truncated, zero-length, non-image and absent arrays (oversize
// images: oversize_images_test.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "api/api_errors.h"
#include "api/image_decode.h"

namespace {

using qorvax::ConvertByteArrayToMat;

// A failed encode is reported without stopping the test, so the caller may go on with unusable
// bytes.
std::vector<uint8_t> encode(const std::string& ext, const cv::Mat& image) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(cv::imencode(ext, image, bytes));
    return bytes;
}

// Blue follows the column and green the row, so swapped axes or channels would show up in a
// comparison. Values wrap above 255; at 30 x 40 the largest is 29 + 39 = 68.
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
    // An absent array differs from a zero-length one: it yields a placeholder image, while the
    // empty span below throws.
    const cv::Mat image = ConvertByteArrayToMat(std::nullopt);
    EXPECT_EQ(image.rows, 50);
    EXPECT_EQ(image.cols, 50);
    EXPECT_EQ(image.type(), CV_8UC3);
    // countNonZero takes a single channel only, so the image is viewed as 50 x 150 single values.
    EXPECT_EQ(cv::countNonZero(image.reshape(1)), 0);
}

TEST(Api_ImageDecode, PngAndGreyscaleDecodeToThreeChannels) {
    const cv::Mat source = gradient(30, 40);
    const std::vector<uint8_t> png = encode(".png", source);
    const cv::Mat decoded = ConvertByteArrayToMat(std::span<const uint8_t>(png));
    // Fatal on mismatch, because cv::norm throws when the two types differ.
    ASSERT_EQ(decoded.type(), CV_8UC3);
    // PNG is lossless, so not even one channel value may differ.
    EXPECT_EQ(cv::norm(decoded, source, cv::NORM_INF), 0.0);

    cv::Mat grey(20, 10, CV_8UC1, cv::Scalar(77));
    const std::vector<uint8_t> greyPng = encode(".png", grey);
    const cv::Mat colour = ConvertByteArrayToMat(std::span<const uint8_t>(greyPng));
    EXPECT_EQ(colour.type(), CV_8UC3);
    EXPECT_EQ(colour.at<cv::Vec3b>(5, 5), cv::Vec3b(77, 77, 77));
}

TEST(Api_ImageDecode, UndecodableBytesGiveEmptyImage) {
    const std::vector<uint8_t> png = encode(".png", gradient(30, 40));
    // Half the file still starts with a valid PNG signature, so recognising the format is not
    // enough to succeed.
    const std::vector<uint8_t> truncated(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    const std::string text = "this is a text file, not an image\n";
    const std::vector<uint8_t> textBytes(text.begin(), text.end());
    // The first byte of the PNG signature on its own.
    const std::vector<uint8_t> oneByte = {0x89};

    for (const auto* bytes : {&truncated, &textBytes, &oneByte}) {
        const cv::Mat image = ConvertByteArrayToMat(std::span<const uint8_t>(*bytes));
        // Bad content is reported through an empty image, not an exception, so callers have to
        // check the size.
        EXPECT_EQ(image.cols, 0);
        EXPECT_EQ(image.rows, 0);
    }
}

TEST(Api_ImageDecode, ZeroLengthArrayIsAnError) {
    const std::vector<uint8_t> empty;
    EXPECT_THROW(ConvertByteArrayToMat(std::span<const uint8_t>(empty)), qorvax::JPDecodeError);
}

} // namespace
