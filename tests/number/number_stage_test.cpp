// The number stage: candidate filter, finalisation, and whole plates through hand-built engine buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "glyphs.h"
#include "plate/number_stage.h"

namespace {

// Checks how number glyphs are filtered by size and confidence, how the two number texts are
// stored with adjusted confidences, and how a scan of one plate's candidate slots becomes a class
// number and a serial number. The filter and finalisation suites are tables of boundary values.
// The later tests fill plate slot 0 of a PlateBuffers, pass a record through the stage, mostly
// with run(), and inspect the returned record or the cursors left behind. In the record's area
// arrays, index 1 is the class number, 2 the kana and 3 the serial number.
struct WindowCase {
    const char* name;
    int W, H;
    JPNumSizeWindow expected;
};

class NumberStage_SizeWindow : public testing::TestWithParam<WindowCase> {};

// Each limit is a fraction of the plate size, multiplied in double and cut to an integer. The
// 200x100 row works out as 200 x 0.03 = 6, 100 x 0.1 = 10, 200 x 0.4 = 80 and 100 x 0.7 = 70.
TEST_P(NumberStage_SizeWindow, TruncatedDoubleProducts) {
    const WindowCase& c = GetParam();
    const JPNumSizeWindow w = jp_num_size_window(c.W, c.H);
    EXPECT_EQ(w.minW, c.expected.minW);
    EXPECT_EQ(w.minH, c.expected.minH);
    EXPECT_EQ(w.maxW, c.expected.maxW);
    EXPECT_EQ(w.maxH, c.expected.maxH);
}

// The negative row pins truncation toward zero: -4.5 becomes -4, where rounding down would give
// -5. Negative sizes are not clamped to zero either.
const WindowCase kWindowCases[] = {
    {"200x100", 200, 100, {6, 10, 80, 70}},
    {"150x90", 150, 90, {4, 9, 60, 62}},  // 4.5 truncated; 90 x 0.7 in double is just below 63
    {"negative_size", -150, -90, {-4, -9, -60, -62}},
};
// GoogleTest builds the test names from these strings, so each must be unique in its table and use
// just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, NumberStage_SizeWindow, testing::ValuesIn(kWindowCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct AcceptCase {
    const char* name;
    int label;
    float conf;
    int w, h;
    bool accepted;
};

class NumberStage_Accept : public testing::TestWithParam<AcceptCase> {};

// A 200x100 plate gives a window of 6 to 80 wide and 10 to 70 high, so the size rows sit on a
// limit or just past it.
TEST_P(NumberStage_Accept, SizeWindowAndConfidenceFloor) {
    const AcceptCase& c = GetParam();
    EXPECT_EQ(jp_num_candidate_accepted(glyph(c.label, c.conf, 0, 0, c.w, c.h), jp_num_size_window(200, 100)),
              c.accepted);
}

// Label 1 has its own width rules: 3 passes under the minimum of 6, and 100 passes over the
// maximum of 80 while the height is 60. Above the height limit it can still pass, but at height 75
// a width of 40 does and 41 does not. The confidence floor of 0.3 is inclusive. NaN must be
// refused, and since ordered comparisons with NaN are false, a filter written as "reject when
// below 0.3" would let it through.
const AcceptCase kAcceptCases[] = {
    {"bounds_inclusive", 7, 0.9f, 80, 70, true},
    {"too_wide", 7, 0.9f, 81, 70, false},
    {"too_tall", 7, 0.9f, 80, 71, false},
    {"too_narrow", 7, 0.9f, 5, 50, false},
    {"too_short", 7, 0.9f, 20, 9, false},
    {"one_has_no_minimum_width", 1, 0.9f, 3, 50, true},
    {"one_has_no_width_test_up_to_maxH", 1, 0.9f, 100, 60, true},
    {"one_too_short", 1, 0.9f, 3, 9, false},
    {"tall_slim_one", 1, 0.9f, 40, 75, true},
    {"tall_wide_one", 1, 0.9f, 41, 75, false},
    {"conf_at_0_3", 7, 0.3f, 20, 50, true},
    {"conf_0_29", 7, 0.29f, 20, 50, false},
    {"conf_nan", 7, std::numeric_limits<float>::quiet_NaN(), 20, 50, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, NumberStage_Accept, testing::ValuesIn(kAcceptCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct FinalCase {
    const char* name;
    const char* small;
    float smallConf;
    const char* num;
    float numConf;
    float smallStored;
    float numStored;
};

class NumberStage_Finalise : public testing::TestWithParam<FinalCase> {};

// The length limit affects the confidence alone: a text that is too long, such as "12345", is
// still stored whole.
TEST_P(NumberStage_Finalise, LengthLimitsPenaltiesAndFloor) {
    const FinalCase& c = GetParam();
    JPPlateRecognitionResultStruct r;
    store_jp_num_areas(c.small, c.smallConf, c.num, c.numConf, r);
    EXPECT_STREQ(r.areaPlates[1], c.small);
    EXPECT_STREQ(r.areaPlates[3], c.num);
    EXPECT_NEAR(r.areaConfidences[1], c.smallStored, 1e-6);
    EXPECT_NEAR(r.areaConfidences[3], c.numStored, 1e-6);
}

// A class number may have three characters and a serial number four; one more drops the confidence
// to the floor of 0.05. A confidence below 0.6 loses 0.4, so 0.5 is stored as 0.1 and 0.59 as
// 0.19, while 0.3 would go negative and is raised to 0.05. NaN and both infinities also end at the
// floor, so plus infinity must not survive as a high score.
const FinalCase kFinalCases[] = {
    {"class_of_three_kept", "330", 0.9f, "1234", 0.9f, 0.9f, 0.9f},
    {"class_of_four_floored", "3300", 0.9f, "1234", 0.9f, 0.05f, 0.9f},
    {"serial_0_5_loses_0_4", "330", 0.9f, "1234", 0.5f, 0.9f, 0.1f},
    {"serial_at_0_6_kept", "330", 0.9f, "1234", 0.6f, 0.9f, 0.6f},
    {"serial_0_3_floored", "330", 0.9f, "1234", 0.3f, 0.9f, 0.05f},
    {"serial_of_five_floored", "330", 0.9f, "12345", 0.99f, 0.9f, 0.05f},
    {"class_0_59_loses_0_4", "33", 0.59f, "1234", 0.9f, 0.19f, 0.9f},
    {"nothing_read", "", 0.0f, "", 0.0f, 0.05f, 0.05f},
    {"nan_ends_at_floor", "1", std::numeric_limits<float>::quiet_NaN(), "1", 0.9f, 0.05f, 0.9f},
    {"infinities_end_at_floor", "1", std::numeric_limits<float>::infinity(), "1",
     -std::numeric_limits<float>::infinity(), 0.05f, 0.05f},
};
INSTANTIATE_TEST_SUITE_P(Cases, NumberStage_Finalise, testing::ValuesIn(kFinalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Engine buffers of one call with plate slot 0 described by hand; everything else is empty.
class PlateBuffers {
public:
    PlateBuffers() {
        for (int i = 0; i < kJPPlateSlots; ++i) {
            // The number scan stops at an empty label, so filling every label slot with it is what
            // ends a hand-built list of candidates.
            std::fill_n(data.labels[i], kJPLabelsPerPlate, kJPEmptyLabel);
            std::fill_n(data.confs[i], kJPConfsPerPlate, 0.0f);
            std::fill_n(data.rects[i], kJPRectsPerPlate, 0);
            std::fill_n(data.attrs[i], kJPAttrsPerPlate, 0);
        }
    }
    // Appends a number candidate to the next free number slot.
    PlateBuffers& num(int label, float conf, int x, int y, int w, int h) {
        // Slots are handed out in call order, not by position on the plate, so a test can put
        // glyphs in the buffer in a different order from the one they are read in.
        const int k = kJPNumberFirstSlot + numbers++;
        data.labels[0][k] = label;
        data.confs[0][k] = conf;
        // Rectangles start after a six-value header and take four values each, so slot 10 begins
        // at 6 + 4 x 10 = 46.
        int32_t* r = data.rects[0] + jp_candidate_rect_pos(k);
        r[0] = x, r[1] = y, r[2] = w, r[3] = h;
        return *this;
    }
    // Appends count equal glyphs, each starting pitch to the right of the one before; pitch is
    // measured between left edges, so it includes the glyph width.
    PlateBuffers& row(int count, int label, float conf, int x, int y, int w, int h, int pitch) {
        for (int i = 0; i < count; ++i) num(label, conf, x + i * pitch, y, w, h);
        return *this;
    }

    // Runs the number stage as plate assembly does: cursors after the region and kana slots.
    JPPlateRecognitionResultStruct run(JPPlateRecognitionResultStruct r) {
        // The cursors are reset on each run and kept as members, because the stage advances them
        // by reference and the scan tests read them afterwards.
        labelIndex = kJPNumberFirstSlot;
        confIndex = kJPNumberFirstSlot;
        rectIndex = jp_candidate_rect_pos(kJPNumberFirstSlot);
        get_jp_num_result(0, labelIndex, confIndex, rectIndex, &data, r);
        return r;
    }

    CallDetectJPPlateApiData data;
    int numbers = 0;
    int32_t labelIndex = 0, confIndex = 0, rectIndex = 0;
};

// The stage takes the plate size from the record's rectangle, not from the buffer header, which
// stays zero here.
JPPlateRecognitionResultStruct plate(int W = 200, int H = 100) {
    JPPlateRecognitionResultStruct r;
    r.rect = {0, 0, W, H};
    return r;
}

TEST(NumberStage_Scan, EndsAtTheFirstEmptySlot) {
    PlateBuffers b;
    b.num(5, 0.9f, 0, 0, 20, 40).num(3, 0.9f, 30, 0, 20, 40).num(-1, 0.9f, 0, 0, 20, 40).num(8, 0.9f, 60, 0, 20, 40);
    b.run(plate());
    // The label cursor moves past the empty label that ends the scan (10 + 3), but the other two
    // count just the two glyphs taken: confidence 10 + 2 = 12, rectangle 6 + 4 x 12 = 54. The 8
    // behind the gap is not reached.
    EXPECT_EQ(b.labelIndex, 13);
    EXPECT_EQ(b.confIndex, 12);
    EXPECT_EQ(b.rectIndex, 54);
}

TEST(NumberStage_Scan, ExaminesAllTwentySlots) {
    PlateBuffers b;
    b.row(20, 2, 0.9f, 0, 0, 20, 40, 25);
    // The plate is 600 wide so that the last glyph, at 19 x 25 = 475, still lies on it.
    b.run(plate(600));
    EXPECT_EQ(b.labelIndex, 30);
    EXPECT_EQ(b.confIndex, 30);
    EXPECT_EQ(b.rectIndex, 126);
}

TEST(NumberStage_Scan, CursorsOutsideTheRowsReadNothing) {
    PlateBuffers b;
    b.row(7, 2, 0.9f, 0, 0, 20, 40, 25);
    JPPlateRecognitionResultStruct r = plate();
    // Calls the stage directly because run() would reset the cursors. Seven readable glyphs are
    // present, so the empty serial number comes from the rectangle cursor being out of range;
    // adding an offset to INT32_MAX before checking it would overflow.
    int32_t labelIndex = 10, confIndex = 10, rectIndex = INT32_MAX;
    get_jp_num_result(0, labelIndex, confIndex, rectIndex, &b.data, r);
    EXPECT_EQ(labelIndex, 10);
    EXPECT_STREQ(r.areaPlates[3], "");
    EXPECT_FLOAT_EQ(r.areaConfidences[3], 0.05f);
}

PlateBuffers& class_330(PlateBuffers& b) {
    return b.num(3, 0.95f, 90, 10, 20, 30).num(3, 0.95f, 115, 10, 20, 30).num(0, 0.95f, 140, 10, 20, 30);
}

// The usual two-line plate: class number 330 above, serial number 1234 below.
PlateBuffers& two_line_plate(PlateBuffers& b) {
    class_330(b);
    b.num(1, 0.9f, 40, 50, 25, 40).num(2, 0.9f, 75, 50, 25, 40).num(3, 0.9f, 110, 50, 25, 40);
    b.num(4, 0.9f, 145, 50, 25, 40);
    return b;
}

TEST(NumberStage_WholePlate, PlainTwoLinePlate) {
    PlateBuffers b;
    const JPPlateRecognitionResultStruct r = two_line_plate(b).run(plate());
    EXPECT_STREQ(r.areaPlates[1], "330");
    EXPECT_STREQ(r.areaPlates[3], "1234");
    EXPECT_NEAR(r.areaConfidences[1], 0.95f, 1e-6);
    EXPECT_NEAR(r.areaConfidences[3], 0.9f, 1e-6);
    // Each glyph read adds "x,y,w,h|" from left to right, with a closing bar after the last one
    // too.
    EXPECT_EQ(r.smallNumRects, "90,10,20,30|115,10,20,30|140,10,20,30|");
    EXPECT_EQ(r.numRects, "40,50,25,40|75,50,25,40|110,50,25,40|145,50,25,40|");
}

TEST(NumberStage_WholePlate, ThirdNoiseLineOverlappingTheClassNumberIsMergedAway) {
    PlateBuffers b;
    // These glyphs span rows 8 to 24 and the class number rows 10 to 40, so the two lines share 14
    // rows. They also take the first slots, which shows that the result does not depend on the
    // class number coming first.
    b.num(8, 0.9f, 10, 8, 15, 16).num(8, 0.9f, 30, 8, 15, 16);  // above the class number, lower glyphs
    const JPPlateRecognitionResultStruct r = two_line_plate(b).run(plate());
    EXPECT_STREQ(r.areaPlates[1], "330");
    EXPECT_STREQ(r.areaPlates[3], "1234");
    EXPECT_NEAR(r.areaConfidences[1], 0.95f, 1e-6);
}

TEST(NumberStage_WholePlate, ShapePathReadsTheSerialAlone) {
    PlateBuffers b;
    JPPlateRecognitionResultStruct r = plate();
    r.provinceByShape = true;
    r.provinceRect = {10, 10, 60, 35};
    r.hiraganaRect = {5, 55, 30, 30};
    r = two_line_plate(b).run(r);
    EXPECT_STREQ(r.areaPlates[1], "");
    EXPECT_STREQ(r.areaPlates[3], "1234");
    // This 0.95 comes from the shape path, not from the skipped 330 glyphs: the shape_path_plate
    // case of NumberWholePlate gets the same value with no upper glyphs at all.
    EXPECT_NEAR(r.areaConfidences[1], 0.95f, 1e-6);
    EXPECT_NEAR(r.areaConfidences[3], 0.9f, 1e-6);
    EXPECT_NEAR(r.areaConfidences[2], 0.95f, 1e-6);  // no kana was found: the shape stands for it
    EXPECT_EQ(r.smallNumRects, "");
    EXPECT_EQ(r.numRects, "40,50,25,40|75,50,25,40|110,50,25,40|145,50,25,40|");
}

TEST(NumberStage_WholePlate, LeadingZerosPlainAndSpaced) {
    JPPlateRecognitionResultStruct r = plate();
    r.hiraganaRect = {10, 55, 30, 30};
    r.areaConfidences[2] = 0.8f;

    PlateBuffers plain;  // the serial reaches the class number's right edge: all blanks are zeros
    // The class number ends at 130 + 20 = 150 and the last serial glyph starts at 146, 4 short of
    // that edge, so the two missing leading digits are filled and the text gets its full four
    // characters.
    plain.row(3, 2, 0.95f, 90, 10, 20, 30, 20).num(5, 0.9f, 110, 50, 20, 40).num(7, 0.9f, 146, 50, 20, 40);
    const JPPlateRecognitionResultStruct p = plain.run(r);
    EXPECT_STREQ(p.areaPlates[3], "0057");
    EXPECT_NEAR(p.areaConfidences[3], 0.9f, 1e-6);

    PlateBuffers spaced;  // one glyph pitch fits between the kana and the first serial glyph
    // Here the last serial glyph starts at 100, well short of the class number's edge at 150, and
    // just one zero is added. The three-character result ends at the confidence floor although
    // both glyphs scored 0.9.
    spaced.row(2, 2, 0.95f, 110, 10, 20, 30, 20).num(5, 0.9f, 60, 50, 20, 40).num(7, 0.9f, 100, 50, 20, 40);
    const JPPlateRecognitionResultStruct s = spaced.run(r);
    EXPECT_STREQ(s.areaPlates[3], "057");
    EXPECT_NEAR(s.areaConfidences[3], 0.05f, 1e-6);
    // Filled-in zeros have no glyph behind them and so add no rectangle.
    EXPECT_EQ(s.numRects, "60,50,20,40|100,50,20,40|");
}

TEST(NumberStage_WholePlate, CompetingGlyphsAtOnePosition) {
    PlateBuffers b;
    class_330(b).num(1, 0.9f, 40, 50, 25, 40).num(0, 0.79f, 75, 50, 25, 40).num(8, 0.5f, 75, 50, 25, 40);
    b.num(3, 0.9f, 110, 50, 25, 40).num(4, 0.9f, 145, 50, 25, 40);
    const JPPlateRecognitionResultStruct r = b.run(plate());
    // A weak "0" gives way to an "8"; the competition costs the serial line 0.05 per glyph (mean 0.75),
    // and five raw glyphs in the lower line cost both numbers 0.05 more.
    EXPECT_STREQ(r.areaPlates[3], "1834");
    // The beaten "0" does not count: (0.9 + 0.5 + 0.9 + 0.9) / 4 = 0.8, less 0.05 for the
    // competition and 0.05 for the fifth raw glyph, gives 0.7.
    EXPECT_NEAR(r.areaConfidences[3], 0.7f, 1e-6);
    EXPECT_STREQ(r.areaPlates[1], "330");
    EXPECT_NEAR(r.areaConfidences[1], 0.9f, 1e-6);
}

TEST(NumberStage_WholePlate, NoNumberGlyphs) {
    PlateBuffers b;
    JPPlateRecognitionResultStruct r = plate();
    // With nothing read, the stage leaves rectangle text already in the record alone instead of
    // clearing it.
    r.smallNumRects = "kept|";
    r = b.run(r);
    EXPECT_STREQ(r.areaPlates[1], "");
    EXPECT_STREQ(r.areaPlates[3], "");
    EXPECT_FLOAT_EQ(r.areaConfidences[1], 0.05f);
    EXPECT_FLOAT_EQ(r.areaConfidences[3], 0.05f);
    EXPECT_EQ(r.smallNumRects, "kept|");
}

// Random engine rows, header included: the stage must stay defined (sanitizer builds) and keep its texts
// terminated and its confidences numbers.
TEST(NumberStage_Hostile, RandomBuffers) {
    // A xorshift generator with a fixed seed, so a failing round can be repeated. The seed must
    // not be zero, because the shifts and XORs would then return zero forever.
    uint32_t seed = 99;
    auto next = [&seed]() {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    const int32_t small[] = {0, 1, 5, 20, 40, 90, -3};
    for (int round = 0; round < 300; ++round) {
        PlateBuffers b;
        for (int k = kJPNumberFirstSlot; k < kJPLabelsPerPlate; ++k) {
            const uint32_t v = next();
            // One label in four is raw 32-bit noise; the rest are 0 to 20, so that many glyphs
            // pass as digits and reach the later steps.
            b.data.labels[0][k] = (v & 3) == 0 ? static_cast<int32_t>(next()) : static_cast<int32_t>(v % 21);
            uint32_t bits = next();
            float conf;
            // Half the confidences are ordinary values from 0 to 0.999. The others are raw bit
            // patterns, which can be NaN, infinite, negative or huge.
            if (bits & 1) conf = static_cast<float>(next() % 1000) / 1000.0f;
            else std::memcpy(&conf, &bits, sizeof conf);
            b.data.confs[0][k] = conf;
            for (int q = 0; q < 4; ++q) {
                const uint32_t u = next();
                b.data.rects[0][jp_candidate_rect_pos(k) + q] =
                    (u & 7) == 0 ? static_cast<int32_t>(next()) : small[u % std::size(small)] + static_cast<int32_t>(u % 60);
            }
        }
        // The cast to signed comes before the subtraction, since an unsigned remainder below 20
        // would wrap. Widths run from -20 to 379 and heights from -5 to 194.
        JPPlateRecognitionResultStruct r = plate(static_cast<int32_t>(next() % 400) - 20, static_cast<int32_t>(next() % 200) - 5);
        r.provinceRect = {static_cast<int32_t>(next() % 100), 0, static_cast<int32_t>(next() % 60), 30};
        r.hiraganaRect = {static_cast<int32_t>(next() % 100), 50, static_cast<int32_t>(next() % 60), 30};
        r.provinceByShape = next() & 1;
        r.is_tilted = next() & 1;
        b.data.isNight = next() & 1;
        r = b.run(r);
        for (int area : {1, 3}) {
            // strnlen returns the full size when it finds no terminator, so a result below the
            // size proves the text is terminated without reading past it.
            ASSERT_LT(strnlen(r.areaPlates[area], kJPAreaTextSize), static_cast<std::size_t>(kJPAreaTextSize));
            ASSERT_FALSE(std::isnan(r.areaConfidences[area])) << round;
            ASSERT_GE(r.areaConfidences[area], 0.05f) << round;
        }
    }
}

}  // namespace
