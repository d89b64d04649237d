// Character lines: grouping by height, the replacement rules for competing glyphs, cleaning and merging.
#include <gtest/gtest.h>

#include "glyphs.h"
#include "number/num_line.h"
#include "number/num_plate_fields.h"

namespace {

// Follows glyphs on their way to number lines. in_line and add_num_to_line group them by position
// and height; clean then drops narrow digits, settles overlaps through rules like those of
// is_wrap_overlap and keeps a single segment; merge_jp_num_lines reduces overlapping lines to one
// survivor. These steps are tested alone, and get_jp_num_lines is tested for grouping and cleaning
// together. The down flag is an output with two sources: a weak H/M doubt in is_wrap_overlap and
// long lines in get_jp_num_lines.
struct InLineCase {
    const char* name;
    int lastY, lastH, numY, numH;
    bool expected;
};

class NumberLine_InLine : public testing::TestWithParam<InLineCase> {};

TEST_P(NumberLine_InLine, ComparesWithTheLastGlyphOnly) {
    const InLineCase& c = GetParam();
    JPLicensePlateLine line;
    line.push(glyph(2, 0.9f, 0, 500, 10, 90));  // an earlier glyph that would refuse everything
    line.push(glyph(2, 0.9f, 20, c.lastY, 10, c.lastH));
    EXPECT_EQ(line.in_line(glyph(3, 0.9f, 40, c.numY, 10, c.numH)), c.expected);
}

// Position: a last glyph with top 10 and height 20 has its centre at 20, so a new top of 20 is
// accepted and 21 refused; upwards, the new bottom may just touch the last top. Height: three
// quarters of the taller glyph must not exceed the shorter one, whichever came first, so 27
// against 20 fails in both directions.
const InLineCase kInLineCases[] = {
    {"top_at_center_height", 10, 20, 20, 20, true},
    {"top_below_center_height", 10, 20, 21, 20, false},
    {"bottom_at_last_top", 30, 20, 10, 20, true},
    {"bottom_above_last_top", 31, 20, 10, 20, false},
    {"taller_by_25_over_20", 10, 20, 10, 25, true},    // 18.75 <= 20
    {"taller_by_27_over_20", 10, 20, 10, 27, false},   // 20.25 > 20
    {"shorter_20_under_27", 10, 27, 10, 20, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, NumberLine_InLine, testing::ValuesIn(kInLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NumberLine_InLine, EmptyLineAcceptsNothing) {
    EXPECT_FALSE(JPLicensePlateLine{}.in_line(glyph(2, 0.9f, 0, 0, 10, 20)));
}

TEST(NumberLine_AddNumToLine, FirstAcceptingLineTakesTheGlyph) {
    std::vector<JPLicensePlateLine> lines(3);
    lines[0].push(glyph(2, 0.9f, 0, 100, 10, 20));  // too low for the glyph
    lines[1].push(glyph(2, 0.9f, 0, 10, 10, 20));
    lines[2].push(glyph(2, 0.9f, 0, 10, 10, 20));
    CombineJPResult g = glyph(5, 0.8f, 30, 12, 10, 20);
    // The glyph's bottom, 32, lies above the first line's top of 100. The other two lines are
    // identical, so the counts below show that the search stops at the first match and adds the
    // glyph once.
    ASSERT_TRUE(add_num_to_line(lines, g));
    EXPECT_EQ(lines[0].total_character(), 1);
    EXPECT_EQ(lines[1].total_character(), 2);
    EXPECT_EQ(lines[2].total_character(), 1);

    CombineJPResult far = glyph(5, 0.8f, 30, 300, 10, 20);
    EXPECT_FALSE(add_num_to_line(lines, far));
    // A refusal opens no new line, not even in an empty list; starting one is left to the caller.
    std::vector<JPLicensePlateLine> none;
    EXPECT_FALSE(add_num_to_line(none, far));
    EXPECT_TRUE(none.empty());
}

struct WrapCase {
    const char* name;
    int placedLabel;
    float placedConf;
    int incomingLabel;
    float incomingConf;
    bool replaces;
    bool setsDown;
};

class NumberLine_IsWrapOverlap : public testing::TestWithParam<WrapCase> {};

TEST_P(NumberLine_IsWrapOverlap, DecidesWhichGlyphKeepsThePlace) {
    const WrapCase& c = GetParam();
    // Starts false, so a true value can only come from the call. Flag and return value are
    // separate answers: an H kept against a weak M returns false and still sets the flag.
    bool down = false;
    const JPLicensePlateLine line;
    EXPECT_EQ(line.is_wrap_overlap(glyph(c.placedLabel, c.placedConf, 0, 0, 10, 20),
                                   glyph(c.incomingLabel, c.incomingConf, 1, 0, 10, 20), down),
              c.replaces);
    EXPECT_EQ(down, c.setsDown);
}

// A letter gets a head start of 0.06 over a digit, placed or incoming: 0.6 counts as 0.66 and
// beats 0.65. A/4 and 8/0 follow rules of their own: A at 0.6 replaces a 4 at 0.7, where the head
// start would not suffice, and a 0 below 0.8 yields to an 8 at 0.5. Between other digits the
// incoming glyph must be strictly stronger.
const WrapCase kWrapCases[] = {
    {"H_kept_against_weak_M_sets_down", 13, 0.9f, 16, 0.7f, false, true},
    {"confident_H_and_M_leave_down", 16, 0.8f, 13, 0.75f, false, false},
    {"A_kept_against_weak_4", 10, 0.5f, 4, 0.74f, false, false},
    {"A_replaces_weak_4", 4, 0.7f, 10, 0.6f, true, false},
    {"placed_letter_keeps_with_head_start", 11, 0.6f, 5, 0.65f, false, false},
    // 0.5 + 0.06 in double stays below single-precision 0.56.
    {"C_0_5_loses_to_5_0_56", 11, 0.5f, 5, 0.56f, true, false},
    {"incoming_letter_with_head_start", 5, 0.65f, 11, 0.6f, true, false},
    {"weak_0_does_not_replace_8", 8, 0.5f, 0, 0.79f, false, false},
    {"8_replaces_weak_0", 0, 0.79f, 8, 0.5f, true, false},
    {"8_does_not_replace_0_at_0_8", 0, 0.8f, 8, 0.5f, false, false},
    {"equal_digits_keep_placed", 5, 0.7f, 6, 0.7f, false, false},
    {"stronger_digit_replaces", 5, 0.7f, 6, 0.71f, true, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, NumberLine_IsWrapOverlap, testing::ValuesIn(kWrapCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs clean on one line and unwraps its output, which holds at most one segment; an empty result
// means that nothing was kept. With the default width of 200, a gap of 60 pixels or more splits
// the line into segments.
JPNumLine clean_one(JPNumLine glyphs, int imWidth = 200, int startX = 0, bool isLine1 = false) {
    JPLicensePlateLine line;
    for (const CombineJPResult& g : glyphs) line.push(g);
    std::vector<JPNumLine> out;
    line.clean(out, imWidth, startX, isLine1);
    EXPECT_LE(out.size(), 1u);
    return out.empty() ? JPNumLine{} : out.front();
}

struct NarrowCase {
    const char* name;
    int refLabel;
    float refConf;
    int width;  // of the tested "5"
    bool last;
    bool kept;
};

class NumberLine_NarrowDigit : public testing::TestWithParam<NarrowCase> {};

TEST_P(NumberLine_NarrowDigit, DropsDigitsNarrowerThanTheReference) {
    const NarrowCase& c = GetParam();
    // Picks a reference for each tested width: 14 for 10, 27 for 20. The last digit is dropped
    // when 1.4 times its width stays below the reference, so 20 gives 28 and survives 27.
    const int R = c.width == 10 ? 14 : 27;
    // The tested glyph is not confident enough to set the reference width itself.
    JPNumLine glyphs{glyph(c.refLabel, c.refConf, 0, 0, R, 30), glyph(5, 0.8f, 40, 0, c.width, 30)};
    // Adding a 7 turns the 5 into an inner glyph, which is judged more strictly. At 0.5 the 7 is
    // too weak to set the reference despite its width of 30.
    if (!c.last) glyphs.push_back(glyph(7, 0.5f, 80, 0, 30, 30));
    const JPNumLine out = clean_one(glyphs, 1000);
    bool found = false;
    for (const CombineJPResult& g : out) found = found || g.label == 5;
    EXPECT_EQ(found, c.kept);
}

const NarrowCase kNarrowCases[] = {
    {"last_10_against_14_dropped", 2, 0.9f, 10, true, false},  // 10 x 1.4f is just below 14
    {"last_20_against_27_kept", 2, 0.9f, 20, true, true},
    {"inner_20_against_27_dropped", 2, 0.9f, 20, false, false},
    {"reference_needs_conf_above_0_85", 2, 0.85f, 10, true, true},
    {"a_one_sets_no_reference", 1, 0.99f, 10, true, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, NumberLine_NarrowDigit, testing::ValuesIn(kNarrowCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NumberLine_Clean, NarrowOneTwoSevenAndLettersAreNeverDropped) {
    const JPNumLine out = clean_one({glyph(2, 0.9f, 0, 0, 40, 30), glyph(1, 0.8f, 45, 0, 5, 30),
                                     glyph(7, 0.8f, 55, 0, 5, 30), glyph(11, 0.8f, 65, 0, 5, 30),
                                     glyph(2, 0.8f, 75, 0, 5, 30)},
                                    1000);
    // 1.4 x 5 = 7 is far below the reference of 40, so the four narrow glyphs survive through
    // their labels, not their widths.
    EXPECT_EQ(out.size(), 5u);
}

struct GapCase {
    const char* name;
    int imWidth;
    int x;  // of the second glyph; the first ends at 20
    std::size_t expected;
};

class NumberLine_SegmentGap : public testing::TestWithParam<GapCase> {};

TEST_P(NumberLine_SegmentGap, FarGlyphsOpenASegmentAndTheFirstOfEqualSizeWins) {
    const GapCase& c = GetParam();
    const JPNumLine out = clean_one({glyph(2, 0.5f, 0, 0, 20, 30), glyph(3, 0.99f, c.x, 0, 20, 30)}, c.imWidth);
    ASSERT_EQ(out.size(), c.expected);
    EXPECT_EQ(out.front().label, 2);
}

// The limit is 0.3 of the image width: 60 at 200, where a gap of 80 - 20 = 60 already splits, and
// 90 at 300, where 109 - 20 = 89 does not. After a split only one glyph is left, the first, even
// though the second has 0.99.
const GapCase kGapCases[] = {
    {"gap_exactly_60_opens_segment", 200, 80, 1},
    {"gap_59_joins", 200, 79, 2},
    {"gap_scales_with_width", 300, 109, 2},
};
INSTANTIATE_TEST_SUITE_P(Cases, NumberLine_SegmentGap, testing::ValuesIn(kGapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NumberLine_Clean, LongestSegmentWins) {
    // The gap of 80 after the 2 opens a segment, the gap of 5 after the 3 does not. Two glyphs at
    // 0.5 then beat one at 0.9, so length decides here, not confidence.
    const JPNumLine out = clean_one({glyph(2, 0.9f, 0, 0, 20, 30), glyph(3, 0.5f, 100, 0, 20, 30),
                                     glyph(4, 0.5f, 125, 0, 20, 30)});
    EXPECT_EQ(labels_of(out), "3 4 ");
}

struct OverlapCase {
    const char* name;
    bool isLine1;
    int gx;
    std::size_t expected;  // glyphs left after cleaning a line of three
};

class NumberLine_OverlapTolerance : public testing::TestWithParam<OverlapCase> {};

TEST_P(NumberLine_OverlapTolerance, OverlapUsesTheTolerance) {
    const OverlapCase& c = GetParam();
    // The first glyph ends at 20, and the second overlaps it while its x plus the tolerance is at
    // most 20: 17 + 3 does, 18 + 3 does not. With the upper line's tolerance of 4 the limit moves
    // to 16. An overlap leaves one glyph of the pair.
    const JPNumLine out = clean_one({glyph(2, 0.9f, 10, 0, 10, 30), glyph(2, 0.8f, c.gx, 0, 10, 30),
                                     glyph(2, 0.9f, 40, 0, 10, 30)},
                                    200, 0, c.isLine1);
    EXPECT_EQ(out.size(), c.expected);
}

const OverlapCase kOverlapCases[] = {
    {"tolerance_3_overlaps_at_17", false, 17, 2},
    {"tolerance_3_appends_at_18", false, 18, 3},
    {"upper_line_of_three_appends_at_17", true, 17, 3},
    {"upper_line_of_three_overlaps_at_16", true, 16, 2},
};
INSTANTIATE_TEST_SUITE_P(Cases, NumberLine_OverlapTolerance, testing::ValuesIn(kOverlapCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct PenaltyCase {
    const char* name;
    JPNumLine glyphs;
    const char* labels;
    std::vector<float> confs;
};

class NumberLine_Penalty : public testing::TestWithParam<PenaltyCase> {};

TEST_P(NumberLine_Penalty, CompetitionLowersTheWinningSegment) {
    const PenaltyCase& c = GetParam();
    const JPNumLine out = clean_one(c.glyphs);
    EXPECT_EQ(labels_of(out), c.labels);
    ASSERT_EQ(out.size(), c.confs.size());
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i].conf, c.confs[i], 1e-6) << i;
}

// The cost is taken from each glyph of the segment, not just the disputed one. Two rivals below
// 0.7 cost 0.2: the 2 falls from 0.9 to 0.7 and the winning 6 from 0.65 to 0.45. Forgiveness after
// a strong 3 cannot raise confidences: 0.05 - 0.2 is negative and counts as nothing. In the H/M
// row 0.35 in total turns 0.95 into 0.6.
const PenaltyCase kPenaltyCases[] = {
    {"two_weak_cost_0_2", {glyph(2, 0.9f, 0, 0, 10, 30), glyph(5, 0.6f, 20, 0, 10, 30), glyph(6, 0.65f, 21, 0, 10, 30)},
     "2 6 ", {0.7f, 0.45f}},
    {"one_at_0_7_costs_0_05", {glyph(2, 0.9f, 0, 0, 10, 30), glyph(5, 0.6f, 20, 0, 10, 30), glyph(6, 0.7f, 21, 0, 10, 30)},
     "2 6 ", {0.85f, 0.65f}},
    // After a confident "3", a "0"/"C" doubt is forgiven: 0.2 - 0.2 leaves everything unchanged.
    {"three_zero_C_cancels", {glyph(3, 0.9f, 0, 0, 10, 30), glyph(0, 0.6f, 12, 0, 10, 30), glyph(11, 0.65f, 13, 0, 10, 30)},
     "3 11 ", {0.9f, 0.65f}},
    {"three_zero_C_below_zero_changes_nothing",
     {glyph(3, 0.9f, 0, 0, 10, 30), glyph(0, 0.8f, 12, 0, 10, 30), glyph(11, 0.75f, 13, 0, 10, 30)},
     "3 11 ", {0.9f, 0.75f}},
    {"weak_three_no_forgiving", {glyph(3, 0.8f, 0, 0, 10, 30), glyph(0, 0.6f, 12, 0, 10, 30), glyph(11, 0.65f, 13, 0, 10, 30)},
     "3 11 ", {0.6f, 0.45f}},
    // A weak H/M confusion costs the whole winning segment 0.3, on top of the 0.05 competition.
    {"H_M_down_flag", {glyph(13, 0.9f, 0, 0, 10, 30), glyph(16, 0.7f, 1, 0, 10, 30), glyph(2, 0.95f, 15, 0, 10, 30)},
     "13 2 ", {0.55f, 0.6f}},
};
INSTANTIATE_TEST_SUITE_P(Cases, NumberLine_Penalty, testing::ValuesIn(kPenaltyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NumberLine_Clean, GlyphsLeftOfTheKanaJoinNoSegment) {
    EXPECT_EQ(clean_one({glyph(2, 0.9f, 5, 0, 10, 30)}, 200, 50).size(), 1u);  // a single glyph is kept as is
    // With two glyphs, those starting left of startX are skipped, which may leave nothing; a glyph
    // starting exactly at 50 still counts, as the next check shows.
    EXPECT_TRUE(clean_one({glyph(2, 0.9f, 5, 0, 10, 30), glyph(3, 0.9f, 20, 0, 10, 30)}, 200, 50).empty());
    EXPECT_EQ(labels_of(clean_one({glyph(2, 0.9f, 5, 0, 10, 30), glyph(3, 0.9f, 50, 0, 10, 30)}, 200, 50)), "3 ");
}

TEST(NumberLine_Clean, EqualXKeepsInsertionOrder) {
    // The first glyph is placed, the second competes with it and loses on equal confidence.
    const JPNumLine out = clean_one({glyph(2, 0.8f, 10, 0, 10, 30), glyph(9, 0.8f, 10, 0, 10, 30)});
    // Had sorting swapped the two, the 9 would have been placed first and kept, since a tie
    // favours the placed glyph.
    EXPECT_EQ(labels_of(out), "2 ");
}

JPNumPlateFields no_rects() { return {}; }

TEST(NumberLines_Get, EqualTopsKeepTheirOrderWhenOpeningLines) {
    // The tops are equal, but 0.75 x 40 = 30 exceeds 20, so the two glyphs cannot share a line.
    // Trying both input orders shows that neither height nor x decides which line comes first.
    const CombineJPResult shortGlyph = glyph(2, 0.9f, 0, 10, 10, 20);
    const CombineJPResult tallGlyph = glyph(3, 0.9f, 50, 10, 10, 40);
    for (const bool shortFirst : {true, false}) {
        std::vector<CombineJPResult> numVec = shortFirst ? std::vector{shortGlyph, tallGlyph}
                                                         : std::vector{tallGlyph, shortGlyph};
        bool down = false;
        const std::vector<JPNumLine> lines = get_jp_num_lines(numVec, 200, 100, no_rects(), down);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0][0].label, shortFirst ? 2 : 3);
    }
}

struct DownCase {
    const char* name;
    int upper;
    int lower;
    bool down;
};

class NumberLines_LongLineFlag : public testing::TestWithParam<DownCase> {};

TEST_P(NumberLines_LongLineFlag, CountsRawGlyphsPerLine) {
    const DownCase& c = GetParam();
    JPNumLine glyphs = glyph_row(c.upper, 2, 0.9f, 0, 10, 10, 20, 12);
    const JPNumLine lower = glyph_row(c.lower, 2, 0.9f, 0, 50, 10, 20, 12);
    glyphs.insert(glyphs.end(), lower.begin(), lower.end());
    bool down = false;
    get_jp_num_lines(glyphs, 200, 100, no_rects(), down);
    EXPECT_EQ(down, c.down);
}

// The limits differ by line: four glyphs set the flag in the upper line or in a line on its own,
// while a lower line of four does not and one of five does.
INSTANTIATE_TEST_SUITE_P(Cases, NumberLines_LongLineFlag,
                         testing::Values(DownCase{"upper_3_lower_4", 3, 4, false}, DownCase{"upper_4", 4, 4, true},
                                         DownCase{"lower_5", 3, 5, true}, DownCase{"single_2", 2, 0, false},
                                         DownCase{"single_4", 4, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NumberLines_Get, OnlyTheUpperOfExactlyTwoLinesUsesTheWiderTolerance) {
    // A pair 7 pixels apart overlaps at tolerance 3 but not at 4.
    const JPNumLine upper{glyph(2, 0.9f, 10, 10, 10, 20), glyph(2, 0.8f, 17, 10, 10, 20), glyph(2, 0.9f, 40, 10, 10, 20)};
    // One lower row gives exactly two lines: at tolerance 4, 17 + 4 is past the end at 20 and
    // three glyphs stay. A second lower row makes three lines, so tolerance 3 applies, 17 + 3
    // reaches only 20, and the pair shrinks to one glyph.
    for (const int lowerLines : {1, 2}) {
        JPNumLine numVec = upper;
        for (int k = 0; k < lowerLines; ++k) {
            const JPNumLine lower = glyph_row(2, 5, 0.9f, 0, 50 + 50 * k, 10, 20, 15);
            numVec.insert(numVec.end(), lower.begin(), lower.end());
        }
        bool down = false;
        const std::vector<JPNumLine> lines = get_jp_num_lines(numVec, 200, 200, no_rects(), down);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(1 + lowerLines));
        EXPECT_EQ(lines[0].size(), lowerLines == 1 ? 3u : 2u);
    }
}

// Each line is a single glyph at (top, height) and a confidence; lines are identified by label.
struct MergeCase {
    const char* name;
    std::vector<CombineJPResult> firsts;
    std::vector<int> sizes;
    std::vector<int> expected;  // labels of the surviving lines, top to bottom
};

class NumberLines_Merge : public testing::TestWithParam<MergeCase> {};

TEST_P(NumberLines_Merge, KeepsLinesTopToBottomEachAtMostOnce) {
    const MergeCase& c = GetParam();
    std::vector<JPNumLine> lines;
    for (std::size_t i = 0; i < c.firsts.size(); ++i) {
        // Repeats one glyph, so a line's confidence sum is its size times that glyph's confidence,
        // and the front label still identifies the line. sizes is read by the index of firsts and
        // needs the same length.
        JPNumLine line(static_cast<std::size_t>(c.sizes[i]), c.firsts[i]);
        lines.push_back(line);
    }
    const std::vector<JPNumLine> merged = merge_jp_num_lines(lines);
    std::vector<int> got;
    for (const JPNumLine& line : merged) {
        ASSERT_FALSE(line.empty());
        got.push_back(line.front().label);
    }
    EXPECT_EQ(got, c.expected);
}

// A line overlaps the one above when its top is less than 0.7 times the upper line's bottom: for
// top 10 and height 30 that is 28, so 12 overlaps and 60 does not. The line with more glyphs
// survives; at equal size the higher confidence sum does, 0.91 against 0.9, and a full tie goes to
// the lower line. In a run of sizes 2, 3 and 1 the middle line wins.
const MergeCase kMergeCases[] = {
    {"no_pair_overlaps",
     {glyph(0, 0.9f, 0, 10, 10, 30), glyph(1, 0.9f, 0, 60, 10, 30), glyph(2, 0.9f, 0, 110, 10, 30)},
     {1, 1, 1}, {0, 1, 2}},
    // 0.7 x 90 = 63 > 62: only the last pair overlaps; equal lines, so the lower survives.
    {"last_pair_overlaps_lower_survives",
     {glyph(0, 0.9f, 0, 10, 10, 30), glyph(1, 0.9f, 0, 60, 10, 30), glyph(2, 0.9f, 0, 62, 10, 30)},
     {1, 1, 1}, {0, 2}},
    {"more_glyphs_survive",
     {glyph(0, 0.9f, 0, 10, 10, 30), glyph(1, 0.5f, 0, 60, 10, 30), glyph(2, 0.9f, 0, 62, 10, 30)},
     {1, 2, 1}, {0, 1}},
    {"higher_sum_survives",
     {glyph(0, 0.9f, 0, 10, 10, 30), glyph(1, 0.91f, 0, 60, 10, 30), glyph(2, 0.9f, 0, 62, 10, 30)},
     {1, 1, 1}, {0, 1}},
    {"first_pair_overlaps_then_lower_line_follows",
     {glyph(0, 0.9f, 0, 10, 10, 30), glyph(1, 0.9f, 0, 12, 10, 30), glyph(2, 0.9f, 0, 110, 10, 30)},
     {3, 1, 4}, {0, 2}},
    // A run of overlapping lines collapses into one survivor.
    {"overlap_run_collapses",
     {glyph(0, 0.9f, 0, 10, 10, 30), glyph(1, 0.9f, 0, 12, 10, 30), glyph(2, 0.9f, 0, 14, 10, 30),
      glyph(3, 0.9f, 0, 110, 10, 30)},
     {2, 3, 1, 4}, {1, 3}},
    {"overlap_run_keeps_first_when_largest",
     {glyph(0, 0.9f, 0, 10, 10, 30), glyph(1, 0.9f, 0, 12, 10, 30), glyph(2, 0.9f, 0, 14, 10, 30),
      glyph(3, 0.9f, 0, 110, 10, 30), glyph(4, 0.9f, 0, 200, 10, 30)},
     {3, 1, 2, 4, 4}, {0, 3, 4}},
    {"whole_list_overlapping",
     {glyph(0, 0.9f, 0, 10, 10, 30), glyph(1, 0.9f, 0, 12, 10, 30), glyph(2, 0.9f, 0, 14, 10, 30)},
     {1, 1, 1}, {2}},
};
INSTANTIATE_TEST_SUITE_P(Cases, NumberLines_Merge, testing::ValuesIn(kMergeCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
