// The tracker over synthetic frames: which plates make one pass (overlap, motion, reading), when a pass
// closes, and what a closed pass reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/pass_tracker.h"

namespace {

using qorvax::JPPassTracker;
using qorvax::JPPlateRecognitionResult;
using qorvax::JPTrackerSettings;
using qorvax::JPVehiclePass;

JPPlateRecognitionResult plate(int x, int y, const std::string& serial, float conf = 0.9f,
                               const std::string& classNumber = "330", int w = 200, int h = 100) {
    JPPlateRecognitionResult r;
    r.areaPlates = {"12", classNumber, "3", serial};
    r.areaConfidences = {conf, conf, conf, conf};
    r.conf = conf;
    r.rect = {x, y, w, h};
    return r;
}

// A plate seen in frames [first, last] (every `every`-th one), moving by (dx, dy) per frame.
struct Sighting {
    int first;
    int last;
    int x0;
    int y0;
    int dx;
    int dy;
    std::string serial;
    std::string classNumber = "330";
    int every = 1;
    float conf = 0.9f;
    int w = 200;
    int h = 100;
};

struct Expected {
    std::string serial;
    int64_t firstFrame;
    int64_t lastFrame;
    int32_t frameCount;
};

struct TrackRow {
    const char* name;
    JPTrackerSettings settings;
    std::vector<Sighting> plates;
    int frames;
    std::vector<Expected> passes; // in order of their first frame
};

void PrintTo(const TrackRow& row, std::ostream* os) { *os << row.name; }

std::vector<JPVehiclePass> run(const TrackRow& row) {
    JPPassTracker tracker(row.settings);
    std::vector<JPVehiclePass> passes;
    for (int f = 0; f < row.frames; ++f) {
        std::vector<JPPlateRecognitionResult> seen;
        for (const Sighting& s : row.plates) {
            if (f >= s.first && f <= s.last && (f - s.first) % s.every == 0) {
                seen.push_back(plate(s.x0 + s.dx * (f - s.first), s.y0 + s.dy * (f - s.first), s.serial, s.conf,
                                     s.classNumber, s.w, s.h));
            }
        }
        tracker.feed(f, f * 40.0, seen);
        for (JPVehiclePass& p : tracker.take_closed()) passes.push_back(std::move(p));
    }
    tracker.flush();
    for (JPVehiclePass& p : tracker.take_closed()) passes.push_back(std::move(p));
    std::stable_sort(passes.begin(), passes.end(),
                     [](const JPVehiclePass& a, const JPVehiclePass& b) { return a.firstFrame < b.firstFrame; });
    return passes;
}

class PassTracker_Table : public testing::TestWithParam<TrackRow> {};

JPTrackerSettings gap(int frames) {
    JPTrackerSettings s;
    s.closeAfterFrames = frames;
    return s;
}

JPTrackerSettings at_least(int frames) {
    JPTrackerSettings s;
    s.minFrames = frames;
    return s;
}

const TrackRow kTrackRows[] = {
    {"plate_moving_across_is_one_pass", {}, {{0, 9, 0, 300, 20, 2, "2015"}}, 10, {{"2015", 0, 9, 10}}},
    // Steps of 180 px leave a 200 px plate overlapping its last place by 5 %: only its motion joins them.
    {"fast_plate_is_followed_by_its_motion", {}, {{0, 0, 0, 300, 0, 0, "2015"}, {1, 6, 150, 300, 180, 0, "2015"}}, 7,
     {{"2015", 0, 6, 7}}},
    {"two_cars_side_by_side_are_two_passes", {},
     {{0, 9, 0, 100, 10, 0, "2015"}, {0, 9, 900, 600, -10, 0, "8741", "500"}}, 10,
     {{"2015", 0, 9, 10}, {"8741", 0, 9, 10}}},
    // The next car stops where the last one stood, within the gap: its reading tells them apart.
    {"next_car_at_the_same_place_is_a_new_pass", {},
     {{0, 4, 400, 300, 0, 0, "2015"}, {6, 11, 400, 300, 0, 0, "8741", "500"}}, 12,
     {{"2015", 0, 4, 5}, {"8741", 6, 11, 6}}},
    {"a_gap_shorter_than_the_setting_keeps_the_pass", gap(10),
     {{0, 3, 400, 300, 0, 0, "2015"}, {13, 16, 400, 300, 0, 0, "2015"}}, 17, {{"2015", 0, 16, 8}}},
    {"a_gap_as_long_as_the_setting_closes_the_pass", gap(10),
     {{0, 3, 400, 300, 0, 0, "2015"}, {14, 16, 400, 300, 0, 0, "2015"}}, 17,
     {{"2015", 0, 3, 4}, {"2015", 14, 16, 3}}},
    {"sampled_frames_still_make_one_pass", {}, {{0, 40, 0, 300, 5, 0, "2015", "330", 5}}, 41, {{"2015", 0, 40, 9}}},
    {"passes_shorter_than_the_least_count_are_dropped", at_least(3),
     {{0, 9, 0, 300, 10, 0, "2015"}, {5, 6, 900, 100, 0, 0, "8741"}}, 10, {{"2015", 0, 9, 10}}},
    // Misreadings far from the vote, while the plate stays in view where it was expected.
    {"garbled_frames_of_a_plate_in_view_stay_in_its_pass", {},
     {{0, 2, 400, 300, 0, 0, "2015"}, {3, 4, 400, 300, 0, 0, "87", "5"}, {5, 8, 400, 300, 0, 0, "2015"}}, 9,
     {{"2015", 0, 8, 9}}},
    // After a frame without it, a plate must read close to the vote to join, but only a sure reading can
    // tell: one calibrated to the floor is as likely noise as another plate.
    {"unsure_misreadings_after_a_missed_frame_stay_in_the_pass", {},
     {{0, 2, 0, 300, 40, 0, "2015"},
      {4, 4, 160, 300, 0, 0, "87", "5", 1, 0.05f},
      {6, 6, 240, 300, 0, 0, "0L3", "", 1, -0.07f},
      {7, 9, 280, 300, 40, 0, "2015"}},
     10,
     {{"2015", 0, 9, 8}}},
    // A second, smaller rectangle on the plate itself, read as another plate.
    {"a_part_of_the_plate_found_on_it_starts_no_pass", {},
     {{0, 9, 0, 300, 10, 0, "2015"}, {3, 3, 60, 330, 0, 0, "02", "2", 1, 0.05f, 60, 30}},
     10,
     {{"2015", 0, 9, 10}}},
    {"one_misread_frame_stays_in_the_pass", {},
     {{0, 3, 400, 300, 0, 0, "2015"}, {4, 4, 400, 300, 0, 0, "2016"}, {5, 8, 400, 300, 0, 0, "2015"}}, 9,
     {{"2015", 0, 8, 9}}},
};

TEST_P(PassTracker_Table, GroupsPlatesIntoPasses) {
    const TrackRow& row = GetParam();
    const std::vector<JPVehiclePass> passes = run(row);
    ASSERT_EQ(passes.size(), row.passes.size());
    for (std::size_t i = 0; i < passes.size(); ++i) {
        SCOPED_TRACE("pass " + std::to_string(i));
        EXPECT_EQ(passes[i].reading.areas[3], row.passes[i].serial);
        EXPECT_EQ(passes[i].firstFrame, row.passes[i].firstFrame);
        EXPECT_EQ(passes[i].lastFrame, row.passes[i].lastFrame);
        EXPECT_EQ(passes[i].frameCount, row.passes[i].frameCount);
        EXPECT_DOUBLE_EQ(passes[i].firstTimestampMs, 40.0 * static_cast<double>(row.passes[i].firstFrame));
        EXPECT_DOUBLE_EQ(passes[i].lastTimestampMs, 40.0 * static_cast<double>(row.passes[i].lastFrame));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PassTracker_Table, testing::ValuesIn(kTrackRows),
                         [](const testing::TestParamInfo<TrackRow>& info) { return std::string(info.param.name); });

TEST(PassTracker_Close, APassIsHandedOutOnceItsGapIsReached) {
    JPPassTracker tracker(gap(3));
    tracker.feed(0, 0.0, {plate(10, 10, "2015")});
    tracker.feed(1, 40.0, {});
    tracker.feed(2, 80.0, {});
    EXPECT_TRUE(tracker.take_closed().empty());
    tracker.feed(3, 120.0, {});
    EXPECT_EQ(tracker.take_closed().size(), 1u);
    EXPECT_EQ(tracker.open_count(), 0u);
    EXPECT_TRUE(tracker.take_closed().empty()) << "handed out once";
}

TEST(PassTracker_Close, ReportsTheVoteTheBestReadAndTheAgreement) {
    JPPassTracker tracker({});
    tracker.feed(0, 0.0, {plate(100, 100, "2815", 0.5f)});
    tracker.feed(1, 40.0, {plate(104, 100, "2015", 0.8f)});
    tracker.feed(2, 80.0, {plate(108, 100, "2015", 0.95f)});
    tracker.feed(3, 120.0, {plate(112, 100, "2016", 0.6f)});
    tracker.flush();
    const std::vector<JPVehiclePass> passes = tracker.take_closed();
    ASSERT_EQ(passes.size(), 1u);
    const JPVehiclePass& p = passes[0];
    EXPECT_EQ(p.reading.areas, (qorvax::JPAreaTexts{"12", "330", "3", "2015"}));
    EXPECT_EQ(p.plateNumber, "1233032015");
    EXPECT_EQ(p.agreeingFrames, 2);
    EXPECT_EQ(p.bestFrame, 2);
    EXPECT_EQ(p.bestRect, (std::array<int32_t, 4>{108, 100, 200, 100}));
    EXPECT_FLOAT_EQ(p.bestConf, 0.95f);
    EXPECT_FLOAT_EQ(p.conf, (p.reading.areaConfidences[0] + p.reading.areaConfidences[1] +
                             p.reading.areaConfidences[2] + p.reading.areaConfidences[3]) * 0.25f);
    // The frames that read 2015 averaged 0.875; the disputed characters take a share of that.
    EXPECT_LT(p.reading.areaConfidences[3], 0.875f);
    EXPECT_GT(p.reading.areaConfidences[3], 0.7f);
}

TEST(PassTracker_Input, RefusesFramesOutOfOrderAndBadSettings) {
    JPPassTracker tracker({});
    tracker.feed(5, 0.0, {});
    EXPECT_THROW(tracker.feed(5, 0.0, {}), std::out_of_range);
    EXPECT_THROW(tracker.feed(4, 0.0, {}), std::out_of_range);
    EXPECT_NO_THROW(tracker.feed(6, 0.0, {}));
    for (const JPTrackerSettings& bad : {JPTrackerSettings{-1, 0.1f, 0.5f, 1}, JPTrackerSettings{10, 1.5f, 0.5f, 1},
                                         JPTrackerSettings{10, 0.1f, -0.1f, 1}, JPTrackerSettings{10, 0.1f, 0.5f, -2}}) {
        EXPECT_THROW(JPPassTracker{bad}, std::invalid_argument);
    }
}

} // namespace
