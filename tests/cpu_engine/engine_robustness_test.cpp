// Model loading codes, pictures the engine must survive, and buffer invariants on whatever it reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine_handle.h"

namespace {

namespace fs = std::filesystem;

// Checks the engine's return codes and output buffers at the edges: spoiled model files, odd
// pictures and null buffers. Suite setup loads the default models once and the tests share that
// state, so a test that updates models has to load the defaults again before it ends. Pictures
// have no expected reading here; each reported plate goes through expect_sound_slot, which checks
// only that its slot is complete and in range.
class CpuEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_NE(EngineHandle::get().update, nullptr) << dlerror();
        ASSERT_NE(EngineHandle::get().recog, nullptr);
        ASSERT_NE(EngineHandle::get().carAttr, nullptr);
        ASSERT_EQ(update_models(QVX_ENGINE_MODELS, default_model_names()), 0);
    }
};

// Everything the core reads for a reported plate is written and within the contract's ranges.
void expect_sound_slot(const EngineBuffers& b, int i) {
    const int32_t* r = b.rects[i];
    const int w = r[kJPRectAlignedWidth], h = r[kJPRectAlignedHeight];
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    // The first empty number slot ends the glyph list; an empty slot before the numbers does not.
    // With number slots 3, 5, empty, the first two are checked in full and the rest only for
    // having been written.
    bool ended = false;
    for (int k = 0; k < kJPLabelsPerPlate; ++k) {
        const int32_t label = b.labels[i][k];
        // A fatal failure leaves only this helper; the calling test goes on with its next plate.
        ASSERT_NE(label, EngineBuffers::kMarker) << "slot " << k;
        const bool isNumber = k >= kJPNumberFirstSlot;
        if (isNumber && ended) continue;
        if (label == kJPEmptyLabel) {
            ended = ended || isNumber;
            continue;
        }
        if (isNumber) {
            EXPECT_LT(label, 20);
        }
        const float conf = b.confs[i][k];
        // Written as a positive range test so that a NaN confidence fails too.
        EXPECT_TRUE(conf >= 0.0f && conf <= 1.0f) << "slot " << k << " conf " << conf;
        const int32_t* q = r + jp_candidate_rect_pos(k);
        // Glyph rectangles are x, y, width, height within the aligned plate and may touch its
        // edge: in a plate 100 wide, x 90 with width 10 passes, x 91 does not.
        EXPECT_TRUE(q[0] >= 0 && q[1] >= 0 && q[2] > 0 && q[3] > 0 && q[0] + q[2] <= w && q[1] + q[3] <= h)
            << "slot " << k << " rect " << q[0] << "," << q[1] << "," << q[2] << "," << q[3] << " in " << w << "x" << h;
    }
    for (int a = 0; a < kJPAttrsPerPlate; ++a) EXPECT_NE(b.attrs[i][a], EngineBuffers::kMarker);
    EXPECT_EQ(b.attrs[i][kJPAttrCarModel], -1);
}

TEST_F(CpuEngine, UpdateReportsMissingAndCorruptModels) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("qvx_models_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const auto names = default_model_names();
    // The cases below pick files by their position in this list, so a changed list must fail here
    // first.
    ASSERT_EQ(names.size(), 10u);
    // A real network's bytes, used below to show that a file which loads is still refused in a
    // position it does not fit.
    std::ifstream readerFile(fs::path(QVX_ENGINE_MODELS) / names[1], std::ios::binary);
    const std::string reader((std::istreambuf_iterator<char>(readerFile)), std::istreambuf_iterator<char>());
    struct Case {
        const char* what;
        int position;   // file to spoil, -1 for none
        std::string content;
        bool remove;
        int32_t expected;
    };
    // A missing file gives 10 plus its position (kana table, 6: 16), bad content 30 plus its
    // position (car colours, 8: 38). The tables that do not fit their classifier differ: 34 for
    // the region table at 5, 33 for the kana table at 6.
    const std::vector<Case> cases = {
        {"missing reader", 1, "", true, 11},
        {"missing kana table", 6, "", true, 16},
        {"detector is not a network", 0, "not an onnx file", false, 30},
        {"empty detector", 0, "", false, 30},
        {"reader is not a network", 1, std::string(300, '\x07'), false, 31},
        {"glyph classifier is not a network", 2, "\x08\x01garbage", false, 32},
        {"empty region table", 5, "", false, 35},
        {"region table that does not fit the region classifier", 5, "a\nb\nc\n", false, 34},
        {"kana table that does not fit the kana classifier", 6, "a\n", false, 33},
        {"blank line in car colours", 8, "white\n\nblack\n", false, 38},
        {"missing class-number columns", 9, "", true, 19},
        {"class-number columns that are not a network", 9, "\x08\x01garbage", false, 39},
        {"the reader named as the class-number columns", 9, reader, false, 39},
    };
    for (const Case& c : cases) {
        // Copying the whole set again undoes the previous case, so each case has exactly one bad
        // file.
        for (const auto& n : names) fs::copy_file(fs::path(QVX_ENGINE_MODELS) / n, dir / n, fs::copy_options::overwrite_existing);
        // The temporary stream closes at the end of its statement, so the content is on disk
        // before the update reads it.
        if (c.remove) fs::remove(dir / names[c.position]);
        else std::ofstream(dir / names[c.position], std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_EQ(update_models(dir.string(), names), c.expected) << c.what;
    }
    // The columns are optional: the nine files before them make a working set, eight do not.
    auto shortList = names;
    // The first pop drops the class-number columns, the second the car colours.
    shortList.pop_back();
    EXPECT_EQ(update_models(QVX_ENGINE_MODELS, shortList), 0);
    shortList.pop_back();
    EXPECT_EQ(update_models(QVX_ENGINE_MODELS, shortList), 1);
    EXPECT_EQ(EngineHandle::get().update("", nullptr, 0, nullptr, false), 1);
    fs::remove_all(dir);

    // A failed update leaves the models loaded before it in place.
    EngineBuffers b;
    EXPECT_GE(b.run(cv::Mat(200, 400, CV_8UC3, cv::Scalar(90, 120, 150))), 0);
    // The last update that succeeded used the nine-file list, so the full set is loaded again for
    // the tests that follow.
    ASSERT_EQ(update_models(QVX_ENGINE_MODELS, names), 0);
}

TEST_F(CpuEngine, DegeneratePicturesReadAsNothingOrSoundPlates) {
    cv::Mat noise(720, 1280, CV_8UC3);
    cv::randu(noise, 0, 255);
    cv::Mat floats(120, 200, CV_32FC3, cv::Scalar(0.5f, 0.2f, std::numeric_limits<float>::quiet_NaN()));
    // The sub-image view shares the noise picture's pixels and keeps its row stride, so its rows
    // are not contiguous in memory; code that ignores the stride would read the wrong pixels.
    const std::vector<std::pair<const char*, cv::Mat>> images = {
        {"empty", cv::Mat()},
        {"1x1", cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(255))},
        {"one row", cv::Mat(1, 3000, CV_8UC3, cv::Scalar::all(30))},
        {"one column", cv::Mat(3000, 1, CV_8UC1, cv::Scalar::all(200))},
        {"black 50x50 (the core's warm-up)", cv::Mat(50, 50, CV_8UC3, cv::Scalar::all(0))},
        {"grey", cv::Mat(480, 640, CV_8UC1, cv::Scalar::all(128))},
        {"four channels", cv::Mat(480, 640, CV_8UC4, cv::Scalar(10, 200, 30, 255))},
        {"two channels", cv::Mat(64, 64, CV_8UC2, cv::Scalar::all(9))},
        {"16-bit", cv::Mat(300, 500, CV_16UC3, cv::Scalar::all(40000))},
        {"float with NaN", floats},
        {"noise", noise},
        {"sub-image view", noise(cv::Rect(301, 17, 333, 211))},
        {"huge", cv::Mat(3000, 4000, CV_8UC3, cv::Scalar(20, 60, 100))},
    };
    for (const auto& [what, img] : images) {
        EngineBuffers b;
        const int32_t n = b.run(img);
        EXPECT_GE(n, 0) << what;
        EXPECT_LE(n, kJPPlateSlots) << what;
        for (int i = 0; i < n; ++i) expect_sound_slot(b, i);
    }
    // Colour indices start at 0, so a negative value means no colour was named. The plain black
    // picture has no plate to vote around and must not come back as black.
    EXPECT_LT(EngineHandle::get().carAttr(cv::Mat()), 0);
    EXPECT_LT(EngineHandle::get().carAttr(cv::Mat(50, 50, CV_8UC3, cv::Scalar::all(0))), 0);
}

TEST_F(CpuEngine, NullBuffersAreRefused) {
    const cv::Mat img(100, 200, CV_8UC3, cv::Scalar::all(0));
    // The picture itself is valid and the saved path is null as well; the call has to return 0
    // plates without writing through the pointers.
    EXPECT_EQ(EngineHandle::get().recog(img, nullptr, nullptr, nullptr, nullptr, nullptr, false, false, false, false,
                                        false), 0);
}

} // namespace
