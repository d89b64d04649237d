// The tracker handle as a C host uses it, over the scripted engine: settings read as far as their struct_size,
// passes written as far as the host's pass_size, and the refusals of every call.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qorvax/qorvax.h"

namespace {

namespace fs = std::filesystem;

// Tests the tracker's C calls with a plate that is the same on each recognised frame, so the frame
// numbers fed decide when a pass closes. The suite setup writes this script to disk and has
// qvx_modelize load it; after that, plate_frame turns a plain grey frame into results holding the
// scripted plate. One test feeds such results, then null for frames without a plate, and reads the
// closed pass back through structs of several sizes. The other checks which arguments are refused
// and with which code.
constexpr const char* kPlateScript = R"(count 1
header 0 10 20 240 120 300 150
cand 0 0 12 0.95 10 10 60 40
cand 0 5 3 0.9 10 60 30 40
cand 0 10 3 0.9 80 10 20 40
cand 0 11 3 0.9 100 10 20 40
cand 0 12 3 0.9 120 10 20 40
cand 0 13 2 0.9 60 60 30 50
cand 0 14 0 0.9 90 60 30 50
cand 0 15 1 0.9 120 60 30 50
cand 0 16 5 0.9 150 60 30 50
)";

class Tracker_CAbi : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const fs::path dir = fs::temp_directory_path() / ("qvx-tracker-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before qvx_modelize has the engine read it.
        std::ofstream(dir / "plate.script") << kPlateScript;
        int loaded = 0;
        ASSERT_EQ(qvx_initialize_from(QORVAX_TEST_ENGINES_DIR "/full", 0, &loaded), QVX_OK);
        const char* names[] = {"plate.script"};
        int32_t rc = -1;
        ASSERT_EQ(qvx_modelize(dir.c_str(), 1, names, &rc), QVX_OK);
        ASSERT_EQ(rc, 0);
        fs::remove_all(dir);
    }

    // The scripted plate, recognised from a small grey frame.
    static qvx_results* plate_frame() {
        // Static, so the buffer outlives the call that f.pixels is handed to. The grey value does
        // not matter, because the engine answers from its script.
        static std::vector<uint8_t> pixels(64 * 48, 128);
        qvx_frame f = QVX_FRAME_INIT;
        f.pixel_format = QVX_PIXEL_GRAY8;
        f.width = 64;
        f.height = 48;
        f.stride = 64;
        f.pixels = pixels.data();
        f.length = static_cast<int64_t>(pixels.size());
        qvx_results* r = nullptr;
        EXPECT_EQ(qvx_recognize_frame(&f, "", nullptr, &r), QVX_OK) << qvx_last_error();
        return r;
    }
};

TEST_F(Tracker_CAbi, FeedsClosesAndHandsOutAPassAsFarAsTheHostsStructReaches) {
    // An older host's settings: only close_after_frames lies within its struct_size; the rest are defaults.
    qvx_tracker_settings settings = QVX_TRACKER_SETTINGS_INIT;
    settings.close_after_frames = 2;
    settings.min_frames = 99; // beyond the struct_size below: not read
    // The readable part ends right before min_overlap. A pass of only 3 frames still comes out
    // below, so the 99 had no effect.
    settings.struct_size = static_cast<uint32_t>(offsetof(qvx_tracker_settings, min_overlap));
    qvx_tracker* tracker = nullptr;
    ASSERT_EQ(qvx_tracker_create(&settings, &tracker), QVX_OK);
    for (int64_t f = 0; f < 3; ++f) {
        qvx_results* r = plate_frame();
        ASSERT_EQ(qvx_tracker_feed(tracker, f, 40.0 * static_cast<double>(f), r), QVX_OK);
        // The results are gone before the pass is read, so the tracker has to keep its own copy of
        // what it needs from them.
        qvx_results_free(r);
    }
    ASSERT_EQ(qvx_tracker_feed(tracker, 3, 120.0, nullptr), QVX_OK);
    qvx_passes* open = nullptr;
    ASSERT_EQ(qvx_tracker_take_closed(tracker, &open), QVX_OK);
    int32_t count = -1;
    ASSERT_EQ(qvx_passes_count(open, &count), QVX_OK);
    EXPECT_EQ(count, 0) << "one frame without the plate is within the gap of 2";
    qvx_passes_free(open);
    // The plate was last seen in frame 2. Frame 3 was the first miss and left the pass open; frame
    // 4 is the second, which reaches close_after_frames and closes it.
    ASSERT_EQ(qvx_tracker_feed(tracker, 4, 160.0, nullptr), QVX_OK);
    qvx_passes* passes = nullptr;
    ASSERT_EQ(qvx_tracker_take_closed(tracker, &passes), QVX_OK);
    ASSERT_EQ(qvx_passes_count(passes, &count), QVX_OK);
    ASSERT_EQ(count, 1);

    qvx_pass pass;
    ASSERT_EQ(qvx_passes_get(passes, 0, &pass, sizeof pass), QVX_OK);
    EXPECT_EQ(pass.struct_size, sizeof(qvx_pass));
    EXPECT_EQ(pass.frame_count, 3);
    EXPECT_EQ(pass.agreeing_frames, 3);
    EXPECT_STREQ(pass.area_plates[0], "12");
    // Labels 2, 0, 1 and 5 of candidates 13 to 16 join into one text, while area 0 is the single
    // label 12 of candidate 0.
    EXPECT_STREQ(pass.area_plates[3], "2015");
    EXPECT_EQ(pass.first_frame, 0);
    // The empty frames 3 and 4 close the pass but do not extend it: it ends at frame 2, fed with
    // 40.0 * 2 = 80 ms.
    EXPECT_EQ(pass.last_frame, 2);
    EXPECT_DOUBLE_EQ(pass.last_timestamp_ms, 80.0);
    EXPECT_GT(pass.best_rect[2], 0);

    // A host that knows only the first two fields gets them; a newer one gets zeros past ours.
    uint32_t shortPass[2] = {0, 0};
    ASSERT_EQ(qvx_passes_get(passes, 0, reinterpret_cast<qvx_pass*>(shortPass), sizeof shortPass), QVX_OK);
    // struct_size reports the bytes this host received, 8 here, not the library's own size.
    EXPECT_EQ(shortPass[0], sizeof shortPass);
    EXPECT_EQ(shortPass[1], 3u);
    // The 0xAB fill makes the zero check meaningful: a tail byte that the call left alone would
    // still read 0xAB.
    std::vector<unsigned char> longPass(sizeof(qvx_pass) + 16, 0xAB);
    ASSERT_EQ(qvx_passes_get(passes, 0, reinterpret_cast<qvx_pass*>(longPass.data()), longPass.size()), QVX_OK);
    for (std::size_t i = sizeof(qvx_pass); i < longPass.size(); ++i) EXPECT_EQ(longPass[i], 0) << i;

    EXPECT_EQ(qvx_passes_get(passes, 1, &pass, sizeof pass), QVX_ERR_OUT_OF_RANGE);
    EXPECT_EQ(qvx_passes_get(passes, 0, &pass, 4), QVX_ERR_INVALID_ARGUMENT);
    qvx_passes_free(passes);
    qvx_tracker_free(tracker);
}

TEST_F(Tracker_CAbi, RefusesNullsBadSettingsAndFramesOutOfOrder) {
    qvx_tracker* tracker = nullptr;
    EXPECT_EQ(qvx_tracker_create(nullptr, nullptr), QVX_ERR_INVALID_ARGUMENT);
    qvx_tracker_settings bad = QVX_TRACKER_SETTINGS_INIT;
    bad.min_overlap = 1.5f;
    EXPECT_EQ(qvx_tracker_create(&bad, &tracker), QVX_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tracker, nullptr);
    bad = QVX_TRACKER_SETTINGS_INIT;
    // Two bytes are fewer than the uint32_t struct_size field itself.
    bad.struct_size = 2;
    EXPECT_EQ(qvx_tracker_create(&bad, &tracker), QVX_ERR_INVALID_ARGUMENT);

    // Null settings are accepted and stand for the defaults, so the refusal of the first call
    // comes from its null output pointer.
    ASSERT_EQ(qvx_tracker_create(nullptr, &tracker), QVX_OK);
    EXPECT_EQ(qvx_tracker_feed(nullptr, 0, 0.0, nullptr), QVX_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(qvx_tracker_feed(tracker, 7, 0.0, nullptr), QVX_OK);
    // The first feed may start at any number, here 7, but the next one has to be later; a repeat
    // is refused.
    EXPECT_EQ(qvx_tracker_feed(tracker, 7, 0.0, nullptr), QVX_ERR_OUT_OF_RANGE);
    EXPECT_NE(std::string(qvx_last_error()).find("does not follow frame 7"), std::string::npos);
    EXPECT_EQ(qvx_tracker_take_closed(tracker, nullptr), QVX_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(qvx_tracker_flush(nullptr), QVX_ERR_INVALID_ARGUMENT);
    int32_t count = 0;
    EXPECT_EQ(qvx_passes_count(nullptr, &count), QVX_ERR_INVALID_ARGUMENT);
    qvx_tracker_free(tracker);
    qvx_tracker_free(nullptr);
    qvx_passes_free(nullptr);
}

} // namespace
