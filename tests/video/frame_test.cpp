// Decoded frames through the C ABI: every pixel layout gives exactly the plates of the encoded-bytes call on
// the same pixels (shipped CPU engine), and a frame that does not fit its buffer is refused with a reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "qorvax/qorvax.h"

namespace {

// Compares plates recognised from raw frames with those recognised from a PNG of the same pixels,
// then checks that malformed frames are refused. For the comparison, encoded and framed each make
// one recognition call, and plates_of copies the results into these plain values and frees the
// handle, so two runs can be compared with ==. The suite setup has to load the engine first and
// the models second before either helper is used. The refusal tests work on small dummy buffers
// and look at the error code and text instead of plates.
struct Plate {
    std::string number;
    float conf = 0.0f;
    std::vector<std::string> texts; // areas, then character rectangles
    std::vector<float> confidences;
    std::vector<int32_t> ints;      // rect, aligned size, labels, flags

    // Memberwise and exact: the float confidences get no tolerance, so both paths must hand the
    // engine equivalent pixels for the tests to pass.
    bool operator==(const Plate&) const = default;
};

// Takes ownership of results and frees them, so a caller must not use the handle afterwards. Uses
// EXPECT rather than ASSERT because ASSERT needs a function that returns void.
std::vector<Plate> plates_of(qvx_results* results) {
    std::vector<Plate> plates;
    int32_t count = 0;
    EXPECT_EQ(qvx_results_count(results, &count), QVX_OK);
    for (int32_t i = 0; i < count; ++i) {
        qvx_plate p{};
        EXPECT_EQ(qvx_results_get_plate(results, i, &p, sizeof p), QVX_OK);
        Plate out;
        out.number = p.plate_number;
        out.conf = p.conf;
        // Each round adds area k and then character rectangle k, so texts ends with 8 entries,
        // confidences with 4, and ints with 4 before the seven single values are appended. The
        // order only has to be the same for both sides of a comparison.
        for (int k = 0; k < 4; ++k) {
            out.texts.push_back(p.area_plates[k]);
            out.texts.push_back(p.character_rect[k]);
            out.confidences.push_back(p.area_confidences[k]);
            out.ints.push_back(p.rect[k]);
        }
        out.ints.insert(out.ints.end(), {p.aligned_plate_width, p.aligned_plate_height, p.car_model_label_id,
                                         p.car_color_label_id, p.plate_color_label_id, p.is_tilted, p.is_bad_plate});
        plates.push_back(out);
    }
    qvx_results_free(results);
    return plates;
}

// Keeps the order of models.txt and skips empty lines and those starting with '#'. A file that
// cannot be opened gives an empty list.
std::vector<std::string> model_names() {
    std::vector<std::string> names;
    std::ifstream in(std::string(QVX_ENGINE_MODELS) + "/models.txt");
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') names.push_back(line);
    }
    return names;
}

class Frame_Recognition : public testing::Test {
protected:
    static void SetUpTestSuite() {
        int loaded = 0;
        ASSERT_EQ(qvx_initialize_from(QVX_ENGINE_ROOT, 0, &loaded), QVX_OK);
        ASSERT_EQ(loaded, 1);
        const std::vector<std::string> names = model_names();
        // These pointers borrow the text of names, which therefore has to stay alive and unchanged
        // until qvx_modelize returns.
        std::vector<const char*> pointers;
        for (const std::string& n : names) pointers.push_back(n.c_str());
        int32_t rc = -1;
        ASSERT_EQ(qvx_modelize(QVX_ENGINE_MODELS, static_cast<int32_t>(pointers.size()), pointers.data(), &rc), QVX_OK);
        ASSERT_EQ(rc, 0);
    }

    static std::vector<Plate> encoded(const cv::Mat& image) {
        std::vector<uint8_t> png;
        // PNG is lossless, so the call decodes exactly the pixels of image; a lossy format would
        // make the comparison with raw frames fail.
        cv::imencode(".png", image, png);
        qvx_results* r = nullptr;
        EXPECT_EQ(qvx_recognize(png.data(), static_cast<int64_t>(png.size()), "", nullptr, &r), QVX_OK)
            << qvx_last_error();
        return plates_of(r);
    }

    // Width and height are passed separately because an NV12 Mat has h * 3 / 2 rows, which is not
    // the picture's height.
    static std::vector<Plate> framed(const cv::Mat& pixels, qvx_pixel_format format, int width, int height) {
        qvx_frame f = QVX_FRAME_INIT;
        f.pixel_format = format;
        f.width = width;
        f.height = height;
        f.stride = static_cast<int64_t>(pixels.step[0]);
        f.pixels = pixels.data;
        // The last row counts without its padding, since a view's memory may end there. For
        // example, 3 rows of 30 bytes at a stride of 39 give 39 * 2 + 30 = 108, not 117.
        f.length = static_cast<int64_t>(pixels.step[0]) * (pixels.rows - 1) +
                   static_cast<int64_t>(pixels.cols * pixels.elemSize());
        qvx_results* r = nullptr;
        EXPECT_EQ(qvx_recognize_frame(&f, "", nullptr, &r), QVX_OK) << qvx_last_error();
        return r != nullptr ? plates_of(r) : std::vector<Plate>{};
    }
};

cv::Mat scene() {
    const cv::Mat image = cv::imread(std::string(QVX_FIXTURES_DIR) + "/close_up.jpg", cv::IMREAD_COLOR);
    // A quarter of the close-up keeps the engine quick and the plate readable.
    cv::Mat small;
    cv::resize(image, small, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
    return small;
}

TEST_F(Frame_Recognition, EveryLayoutGivesTheEncodedBytesResultOnTheSamePixels) {
    const cv::Mat bgr = scene();
    const std::vector<Plate> expected = encoded(bgr);
    // Without this check, two empty lists would compare equal and the test would pass with nothing
    // recognised.
    ASSERT_FALSE(expected.empty()) << "the fixture's plate is found from encoded bytes";

    EXPECT_EQ(framed(bgr, QVX_PIXEL_BGR24, bgr.cols, bgr.rows), expected) << "BGR24";

    // Rows padded to a wider stride, as camera buffers are; only the frame's own bytes are meant.
    cv::Mat padded(bgr.rows, bgr.cols + 13, CV_8UC3, cv::Scalar(255, 0, 255));
    bgr.copyTo(padded(cv::Rect(0, 0, bgr.cols, bgr.rows)));
    // The view keeps the step of padded, (cols + 13) * 3 bytes, so framed passes a stride 39 bytes
    // wider than the row. Reading the rows as if they were packed would mix magenta pixels into
    // the picture.
    EXPECT_EQ(framed(padded(cv::Rect(0, 0, bgr.cols, bgr.rows)), QVX_PIXEL_BGR24, bgr.cols, bgr.rows), expected)
        << "BGR24, padded rows";

    cv::Mat bgra;
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    EXPECT_EQ(framed(bgra, QVX_PIXEL_BGRA32, bgr.cols, bgr.rows), expected) << "BGRA32";
}

TEST_F(Frame_Recognition, GreyAndNv12MatchTheEncodedCallOnTheirColourPixels) {
    const cv::Mat bgr = scene();
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    // The expected plates come from the grey value repeated in three channels, not from the colour
    // scene, whose pixels differ.
    cv::Mat greyAsColour;
    cv::cvtColor(grey, greyAsColour, cv::COLOR_GRAY2BGR);
    const std::vector<Plate> fromGrey = encoded(greyAsColour);
    EXPECT_FALSE(fromGrey.empty());
    EXPECT_EQ(framed(grey, QVX_PIXEL_GRAY8, grey.cols, grey.rows), fromGrey) << "GRAY8";

    // NV12 from the same picture (even sides), as a hardware decoder hands it out.
    const cv::Mat even = bgr(cv::Rect(0, 0, bgr.cols & ~1, bgr.rows & ~1)).clone();
    cv::Mat i420;
    cv::cvtColor(even, i420, cv::COLOR_BGR2YUV_I420);
    const int w = even.cols;
    const int h = even.rows;
    cv::Mat nv12(h * 3 / 2, w, CV_8UC1);
    i420(cv::Rect(0, 0, w, h)).copyTo(nv12(cv::Rect(0, 0, w, h)));
    const uint8_t* u = i420.ptr<uint8_t>(h);
    // I420 holds h rows of Y, then all of U, then all of V, without gaps. For 16 x 8 pixels, U
    // takes 8 * 4 = 32 bytes and V starts 32 bytes after it.
    const uint8_t* v = u + (w / 2) * (h / 2);
    for (int y = 0; y < h / 2; ++y) {
        uint8_t* row = nv12.ptr<uint8_t>(h + y);
        for (int x = 0; x < w / 2; ++x) {
            // NV12 differs from I420 only in its chroma, where U and V alternate, U first. Each of
            // the h / 2 rows is again w bytes long.
            row[2 * x] = u[y * (w / 2) + x];
            row[2 * x + 1] = v[y * (w / 2) + x];
        }
    }
    // Halving the chroma loses colour detail, so the reference is the NV12 picture converted back
    // to BGR rather than the original scene.
    cv::Mat nv12AsColour;
    cv::cvtColor(nv12, nv12AsColour, cv::COLOR_YUV2BGR_NV12);
    const std::vector<Plate> fromNv12 = encoded(nv12AsColour);
    EXPECT_FALSE(fromNv12.empty());
    EXPECT_EQ(framed(nv12, QVX_PIXEL_NV12, w, h), fromNv12) << "NV12";
}

struct BadFrame {
    const char* name;
    // A plain integer, so that a row can hold values such as 9 that name no pixel format.
    int32_t format;
    int32_t width;
    // With the widest BGRA32 stride, 1000 rows still fit in 64 bits, so that row fails for its
    // short buffer; about 2^31 rows at about 2^33 bytes each do not fit and are reported as an
    // overflow.
    int32_t height;
    int64_t stride;
    // The least length is stride * (height - 1) plus one row. BGR24 at 16 x 8 with stride 64 needs
    // 64 * 7 + 48 = 496, and its row offers 495. NV12 adds height / 2 chroma rows: 16 * (8 + 4) =
    // 192 against the 128 offered.
    int64_t length;
    bool nullPixels;
    const char* reason; // a piece of qvx_last_error()
};

// GoogleTest finds this overload by argument type and prints the row's name in failures instead of
// its raw bytes.
void PrintTo(const BadFrame& row, std::ostream* os) { *os << row.name; }

class Frame_Refused : public testing::TestWithParam<BadFrame> {};

// 16 x 8 frames over a 4 KiB buffer unless the row says otherwise.
const BadFrame kBadFrames[] = {
    {"unknown_format", 9, 16, 8, 48, 4096, false, "unknown pixel format"},
    {"format_zero", 0, 16, 8, 48, 4096, false, "unknown pixel format"},
    {"zero_width", QVX_PIXEL_BGR24, 0, 8, 48, 4096, false, "must both be positive"},
    {"negative_height", QVX_PIXEL_BGR24, 16, -8, 48, 4096, false, "must both be positive"},
    {"stride_below_row", QVX_PIXEL_BGR24, 16, 8, 47, 4096, false, "below the 48 bytes of one row"},
    {"bgra_stride_below_row", QVX_PIXEL_BGRA32, 16, 8, 48, 4096, false, "below the 64 bytes of one row"},
    {"negative_stride", QVX_PIXEL_GRAY8, 16, 8, -16, 4096, false, "below the 16 bytes"},
    {"short_by_one_byte", QVX_PIXEL_BGR24, 16, 8, 64, 64 * 7 + 48 - 1, false, "below the 496 bytes"},
    {"nv12_needs_its_uv_rows", QVX_PIXEL_NV12, 16, 8, 16, 16 * 8, false, "below the 192 bytes"},
    {"nv12_odd_side", QVX_PIXEL_NV12, 15, 8, 16, 4096, false, "even width and height"},
    {"null_pixels", QVX_PIXEL_BGR24, 16, 8, 48, 4096, true, "pixels are null"},
    {"negative_length", QVX_PIXEL_BGR24, 16, 8, 48, -1, false, "negative"},
    {"size_overflows", QVX_PIXEL_BGR24, 16, 8, std::numeric_limits<int64_t>::max() / 4, 4096, false, "overflows"},
    {"huge_sides_short_buffer", QVX_PIXEL_BGRA32, std::numeric_limits<int32_t>::max(), 1000,
     int64_t{4} * std::numeric_limits<int32_t>::max(), 4096, false, "below the"},
    {"rows_times_stride_overflow", QVX_PIXEL_BGRA32, std::numeric_limits<int32_t>::max(),
     std::numeric_limits<int32_t>::max(), int64_t{4} * std::numeric_limits<int32_t>::max(), 4096, false, "overflows"},
};

TEST_P(Frame_Refused, WithItsReasonAndNoResults) {
    const BadFrame& row = GetParam();
    std::vector<uint8_t> buffer(4096, 0);
    qvx_frame f = QVX_FRAME_INIT;
    f.pixel_format = row.format;
    f.width = row.width;
    f.height = row.height;
    f.stride = row.stride;
    f.pixels = row.nullPixels ? nullptr : buffer.data();
    f.length = row.length;
    // Starts as a non-null value that is never dereferenced; from a null start, the check below
    // would pass even if the call never wrote to out.
    qvx_results* out = reinterpret_cast<qvx_results*>(&buffer); // must be reset to NULL
    EXPECT_EQ(qvx_recognize_frame(&f, "", nullptr, &out), QVX_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(out, nullptr);
    EXPECT_NE(std::string(qvx_last_error()).find(row.reason), std::string::npos) << qvx_last_error();
}

// The row names become part of the test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, Frame_Refused, testing::ValuesIn(kBadFrames),
                         [](const testing::TestParamInfo<BadFrame>& info) { return std::string(info.param.name); });

// Starts from a frame whose sizes agree (48 * 8 = 384 bytes) and spoils one argument per call, so
// each refusal has a single cause.
TEST(Frame_Arguments, NullsAndAShortStructAreRefused) {
    std::vector<uint8_t> pixels(48 * 8, 0);
    qvx_frame f = QVX_FRAME_INIT;
    f.width = 16;
    f.height = 8;
    f.stride = 48;
    f.pixels = pixels.data();
    f.length = static_cast<int64_t>(pixels.size());
    qvx_results* out = nullptr;
    EXPECT_EQ(qvx_recognize_frame(nullptr, "", nullptr, &out), QVX_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(qvx_recognize_frame(&f, "", nullptr, nullptr), QVX_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(qvx_recognize_frame(&f, nullptr, nullptr, &out), QVX_ERR_INVALID_ARGUMENT);
    // With its NUL this path needs 257 bytes. It is refused with a code of its own, unlike the
    // null path above.
    const std::string longPath(256, 'p');
    EXPECT_EQ(qvx_recognize_frame(&f, longPath.c_str(), nullptr, &out), QVX_ERR_TEXT_TOO_LONG);
    qvx_frame shortStruct = f;
    // Unlike the tracker settings, a frame cut short is not completed with defaults; the call
    // refuses it and names struct_size in the error text.
    shortStruct.struct_size = static_cast<uint32_t>(sizeof(qvx_frame) - sizeof(int64_t)); // no room for length
    EXPECT_EQ(qvx_recognize_frame(&shortStruct, "", nullptr, &out), QVX_ERR_INVALID_ARGUMENT);
    EXPECT_NE(std::string(qvx_last_error()).find("struct_size"), std::string::npos);
    qvx_recognition_options badOptions = QVX_RECOGNITION_OPTIONS_INIT;
    // The options carry their own struct_size, which is checked even when the frame itself is
    // acceptable.
    badOptions.struct_size = 2;
    EXPECT_EQ(qvx_recognize_frame(&f, "", &badOptions, &out), QVX_ERR_INVALID_ARGUMENT);
}

} // namespace
