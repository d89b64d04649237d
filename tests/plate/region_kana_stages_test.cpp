// Region and kana selection at the boundaries where the size windows (double precision), the drop rule,
// the choice and the single-precision calibration decide.
#include "plate/region_kana_stages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plate_buffers.h"

namespace {

// Checks how the region stage and the kana stage each pick one of five candidate slots and store
// its class as text, its rectangle and an adjusted confidence. One table drives both stages: a
// case names the stage, the plate size and the candidates, and the test places them at that
// stage's first slot, calls it with matching cursors and compares the record. A second test sends
// extreme values through both stages in a row, sharing one set of cursors.
enum class Stage { Region, Kana };

// One call of one stage. The candidates fill the stage's slots from the first on, and the
// remaining slots stay empty.
struct StageCase {
    const char* name;
    Stage stage;
    int32_t W, H;
    std::vector<Candidate> candidates;
    std::string text;   // "" when nothing is chosen
    float conf;         // stored confidence (0 when nothing is chosen)
    bool byShape = false;
    bool night = false;
    std::vector<int16_t> downProv = {};
};

void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }

// Fits both windows at W = 200, H = 100.
constexpr JPRect kFits{20, 20, 30, 30};

const StageCase kCases[] = {
    {"RegionAllEmpty", Stage::Region, 200, 100, {}, "", 0.0f},
    {"RegionWidthAtSixTenthsIsOutside", Stage::Region, 200, 100, {{5, 0.65f, {0, 0, 120, 40}}}, "", 0.0f},
    {"RegionWidthBelowSixTenthsIsInside", Stage::Region, 200, 100, {{5, 0.65f, {0, 0, 119, 40}}}, "5", 0.65f},
    {"RegionHeightAtOneTenthIsOutside", Stage::Region, 200, 100, {{5, 0.65f, {0, 0, 50, 10}}}, "", 0.0f},
    {"RegionWeakAfterStrongFirstIsDropped", Stage::Region, 200, 100, {{1, 0.8f, kFits}, {2, 0.3f, kFits}}, "1", 0.8f},
    {"RegionNotDroppedAt031", Stage::Region, 200, 100, {{1, 0.8f, kFits}, {2, 0.31f, kFits}}, "1", 0.7f},
    {"RegionNotDroppedBehindFirstAt06", Stage::Region, 200, 100, {{1, 0.6f, kFits}, {2, 0.3f, kFits}}, "1", 0.4f},
    {"RegionTallGlyphAccepted", Stage::Region, 200, 50, {{17, 0.5f, {0, 10, 20, 30}}}, "17", 0.4f, true},
    {"RegionTallGlyphWrongClass", Stage::Region, 200, 50, {{5, 0.5f, {0, 10, 20, 30}}}, "", 0.0f},
    {"RegionTallGlyphConfAt04", Stage::Region, 200, 50, {{17, 0.4f, {0, 10, 20, 30}}}, "", 0.0f},
    {"RegionTallGlyphBottomAt63OfH90", Stage::Region, 200, 90, {{1, 0.9f, {0, 13, 20, 50}}}, "1", 0.9f, true},
    {"RegionByShapeStaysWhenOtherChosen", Stage::Region, 200, 50,
     {{17, 0.5f, {0, 10, 20, 30}}, {3, 0.9f, {0, 10, 40, 20}}}, "3", 0.8f, true},
    {"RegionEarliestOfEqualMaximaWins", Stage::Region, 200, 100,
     {{1, 0.5f, kFits}, {2, 0.8f, kFits}, {3, 0.8f, kFits}}, "2", 0.7f},
    {"RegionZeroChoiceIsReplaced", Stage::Region, 200, 100, {{1, 0.0f, kFits}, {2, 0.0f, kFits}}, "2", 0.05f},
    {"RegionCountPenalty", Stage::Region, 200, 100, {{1, 0.95f, kFits}, {2, 0.5f, kFits}}, "1", 0.85f},
    {"RegionAspectExactly12TakesTheLargePenalty", Stage::Region, 240, 200, {{1, 0.9f, {0, 0, 50, 50}}}, "1", 0.5f},
    {"RegionAspectExactly165TakesNone", Stage::Region, 165, 100, {{1, 0.9f, {0, 0, 50, 30}}}, "1", 0.9f},
    {"RegionAspectBelow165TakesTheSmallPenalty", Stage::Region, 160, 100, {{1, 0.9f, {0, 0, 50, 30}}}, "1", 0.85f},
    {"RegionNarrowPlate", Stage::Region, 100, 50, {{1, 0.69f, {0, 0, 20, 20}}}, "1", 0.49f},
    {"RegionNight", Stage::Region, 200, 100, {{1, 0.69f, kFits}}, "1", 0.09f, false, true},
    {"RegionNightAt07", Stage::Region, 200, 100, {{1, 0.7f, kFits}}, "1", 0.7f, false, true},
    {"RegionDownListedTwice", Stage::Region, 200, 100, {{17, 0.8f, kFits}}, "17", 0.05f, false, false, {17, 3, 17}},
    {"RegionDownListedAt085", Stage::Region, 200, 100, {{17, 0.85f, kFits}}, "17", 0.85f, false, false, {17}},
    {"RegionZeroHeightPlate", Stage::Region, 200, 0, {{1, 0.9f, kFits}}, "", 0.0f},
    {"RegionClassZero", Stage::Region, 200, 100, {{0, 0.9f, kFits}}, "0", 0.9f},
    {"KanaAtHalfWidthIsOutside", Stage::Kana, 200, 100, {{4, 0.9f, {100, 20, 30, 30}}}, "", 0.0f},
    {"KanaBelowHalfWidthIsInside", Stage::Kana, 200, 100, {{4, 0.9f, {99, 20, 30, 30}}}, "4", 0.9f},
    {"KanaPairAt078", Stage::Kana, 200, 100, {{4, 0.78f, kFits}, {5, 0.5f, kFits}}, "4", 0.58f},
    {"KanaPairAt07", Stage::Kana, 200, 100, {{4, 0.5f, kFits}, {5, 0.7f, kFits}}, "5", 0.4f},
    {"KanaPairAt03", Stage::Kana, 200, 100, {{4, 0.3f, kFits}, {5, 0.2f, kFits}}, "4", 0.05f},
    {"KanaSingleLowIsFloored", Stage::Kana, 200, 100, {{4, 0.02f, kFits}}, "4", 0.05f},
    {"KanaNightSingle", Stage::Kana, 200, 100, {{4, 0.59f, kFits}}, "4", 0.09f, false, true},
    {"KanaNightPair", Stage::Kana, 200, 100, {{4, 0.79f, kFits}, {5, 0.5f, kFits}}, "4", 0.05f, false, true},
    {"KanaIgnoresTheDownList", Stage::Kana, 200, 100, {{17, 0.8f, kFits}}, "17", 0.8f, false, false, {17}},
};

class Plate_RegionKanaStages : public testing::TestWithParam<StageCase> {};

TEST_P(Plate_RegionKanaStages, StoresChosenCandidate) {
    const StageCase& c = GetParam();
    PlateBuffers buffers;
    const int first = c.stage == Stage::Region ? kJPRegionFirstSlot : kJPKanaFirstSlot;
    buffers.candidates(0, first, c.candidates);
    buffers.data.isNight = c.night;
    // The buffers hold just a pointer to the list, which belongs to the test parameter and so
    // outlives the call. For an empty list the pointer may be null, and the count of 0 goes with
    // it.
    buffers.data.downProvIds = c.downProv.data();
    buffers.data.downProvNum = static_cast<int32_t>(c.downProv.size());

    JPPlateRecognitionResultStruct record;
    // The stage gets its plate size from the record, so no buffer header is filled.
    record.rect = {0, 0, c.W, c.H};
    int32_t labelIndex = first;
    int32_t confIndex = first;
    int32_t rectIndex = jp_candidate_rect_pos(first);
    if (c.stage == Stage::Region)
        get_jp_province_result(0, labelIndex, confIndex, rectIndex, &buffers.data, record);
    else
        get_jp_hiragana_result(0, labelIndex, confIndex, rectIndex, &buffers.data, record);

    // The cursors move past all five slots whatever is empty or rejected, unlike the number scan,
    // which stops at the first empty label. Stopping early would make the next stage start at the
    // wrong slot.
    EXPECT_EQ(labelIndex, first + 5);
    EXPECT_EQ(confIndex, first + 5);
    EXPECT_EQ(rectIndex, jp_candidate_rect_pos(first + 5));
    const int area = c.stage == Stage::Region ? 0 : 2;
    const JPRect& rect = c.stage == Stage::Region ? record.provinceRect : record.hiraganaRect;
    EXPECT_STREQ(record.areaPlates[area], c.text.c_str());
    EXPECT_NEAR(record.areaConfidences[area], c.conf, 1e-6);
    // Checked apart from the text because the flag outlives the choice: in
    // RegionByShapeStaysWhenOtherChosen a tall glyph sets it, and the record still keeps it when
    // class 3 wins.
    EXPECT_EQ(record.provinceByShape, c.byShape);
    // Stays all zero when no candidate is expected, since no class number converts to an empty
    // text; this also checks that the stage leaves the rectangle at its default.
    JPRect expected{};
    // Finding the rectangle by class works because no case lists the same class twice. Keep that
    // so when adding cases, or the last match would be taken.
    for (const Candidate& cand : c.candidates)
        if (std::to_string(cand.label) == c.text) expected = cand.rect;
    EXPECT_EQ(rect.x, expected.x);
    EXPECT_EQ(rect.y, expected.y);
    EXPECT_EQ(rect.width, expected.width);
    EXPECT_EQ(rect.height, expected.height);
    // The other area stays untouched.
    EXPECT_STREQ(record.areaPlates[2 - area], "");
    // Region is area 0 and kana area 2, so 2 - area gives the one that was not run.
    EXPECT_EQ(record.areaConfidences[2 - area], 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, Plate_RegionKanaStages, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<StageCase>& info) { return std::string(info.param.name); });

// Engine values can be anything: extreme rectangles and non-finite confidences must neither overflow nor
// leave a NaN or an infinity in the record.
TEST(Plate_RegionKanaStagesInput, ExtremeEngineValuesStayDefined) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The rectangles are chosen so that plain 32-bit sums overflow, for example y + height = kMax
    // + kMax in the first candidate. The NaN and infinite confidences check that neither the
    // choice nor the penalties carry them into the record.
    const std::vector<Candidate> wild = {{17, nan, {kMax, kMax, kMax - 2, kMax}},
                                         {1, inf, {kMin, kMin, kMin, kMax}},
                                         {kMin, nan, {0, kMax, 1, kMax}},
                                         {kMax, -inf, {kMin, 0, 0, kMin}},
                                         {1, nan, {0, 0, 0, 0}}};
    // Covers the largest size, zero heights, which a width to height ratio would divide by,
    // negative sizes, and an ordinary plate on which the wild candidates meet a normal window.
    for (const auto& [W, H] : {std::pair{kMax, kMax}, {kMin, 0}, {0, 0}, {-5, -5}, {200, 100}}) {
        PlateBuffers buffers;
        buffers.candidates(0, kJPRegionFirstSlot, wild);
        buffers.candidates(0, kJPKanaFirstSlot, wild);
        JPPlateRecognitionResultStruct record;
        record.rect = {0, 0, W, H};
        // Region must run before kana here: the shared cursors start at the region slots, and the
        // region stage moves them on by five, with the rectangle cursor going from 6 to 26, where
        // the kana slots begin.
        int32_t labelIndex = 0, confIndex = 0, rectIndex = kJPRectHeaderSize;
        get_jp_province_result(0, labelIndex, confIndex, rectIndex, &buffers.data, record);
        get_jp_hiragana_result(0, labelIndex, confIndex, rectIndex, &buffers.data, record);
        // isfinite rejects NaN and both infinities in one check; the chosen class is left open
        // because this test is about defined values alone.
        EXPECT_TRUE(std::isfinite(record.areaConfidences[0])) << W << "x" << H;
        EXPECT_TRUE(std::isfinite(record.areaConfidences[2])) << W << "x" << H;
    }
}

}  // namespace
