// Line split: the choice of the class-number and serial-number lines, the region and kana edges and the trims.
#include <gtest/gtest.h>

#include "glyphs.h"
#include "number/line_split.h"

namespace {

// One glyph offered on its own to get_line_by_rect, and whether it must end up in the output line.
// The name becomes part of the test's name, so it has to be unique within its table and hold just
// letters, digits and underscores.
struct ByRectCase {
    const char* name;
    CombineJPResult g;
    bool taken;
};

class LineSplit_GetLineByRect : public testing::TestWithParam<ByRectCase> {};

// A glyph stands beside the rectangle when its vertical span covers the middle, both ends
// included, and its left edge plus 0.3 of its width passes the right edge. Spans 0 to 12 and 12 to
// 20 touch 12 with one end and are taken, while 13 to 30 misses it. At x 43 the sum is 43 + 6 =
// 49, short of 50.
TEST_P(LineSplit_GetLineByRect, TakesGlyphsBesideTheRectangleMiddle) {
    const ByRectCase& c = GetParam();
    const JPRect rect{30, 10, 20, 5};  // mid 12, right edge 50
    JPNumLine got;
    get_line_by_rect({{c.g}}, got, rect);
    EXPECT_EQ(got.size(), c.taken ? 1u : 0u);
}

const ByRectCase kByRectCases[] = {
    {"spans_0_to_12", glyph(2, 0.9f, 60, 0, 20, 12), true},
    {"spans_13_to_30", glyph(2, 0.9f, 60, 13, 20, 17), false},
    {"spans_12_to_20", glyph(2, 0.9f, 60, 12, 20, 8), true},
    {"x_44_width_20_beside", glyph(2, 0.9f, 44, 0, 20, 30), true},  // 44 + 20 x 0.3f just above 50
    {"x_43_width_20_not_beside", glyph(2, 0.9f, 43, 0, 20, 30), false},
};
// The generator names each test after its row instead of its index, so a failure points straight
// at the case.
INSTANTIATE_TEST_SUITE_P(Cases, LineSplit_GetLineByRect, testing::ValuesIn(kByRectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The line is taken from its first matching glyph onwards. Glyph 2 is left out because 10 + 20 x
// 0.3 = 16 does not pass 50; glyph 3 at x 60 does, and 4 comes along after it. The third line
// would match as well, but the search has ended by then.
TEST(LineSplit_GetLineByRect, TakesTheRestOfTheFirstMatchingLineAndAppends) {
    const std::vector<JPNumLine> lines{
        {glyph(1, 0.9f, 60, 100, 20, 30)},                                   // wrong height
        {glyph(2, 0.9f, 10, 0, 20, 30), glyph(3, 0.9f, 60, 0, 20, 30), glyph(4, 0.9f, 90, 0, 20, 30)},
        {glyph(5, 0.9f, 60, 0, 20, 30)},                                     // matches too, but later
    };
    // The output starts with a glyph in it, so a call that cleared or replaced the line would lose
    // the 9.
    JPNumLine got{glyph(9, 0.9f, 0, 0, 1, 1)};
    get_line_by_rect(lines, got, JPRect{30, 10, 20, 5});
    EXPECT_EQ(labels_of(got), "9 3 4 ");
}

// Lines of glyphs at distinct heights, each row identified by the label of its glyphs.
std::vector<CombineJPResult> rows(const std::vector<int>& sizes) {
    std::vector<CombineJPResult> numVec;
    for (std::size_t r = 0; r < sizes.size(); ++r) {
        // Row r carries label r + 2 and starts at y 10 + 40r. With glyphs 30 high, 10 pixels stay
        // free between rows, which keeps them apart as lines: row 2 has label 4 and spans 90 to
        // 120.
        const JPNumLine row = glyph_row(sizes[r], static_cast<int>(r) + 2, 0.9f, 100, 10 + 40 * static_cast<int>(r),
                                        20, 30, 25);
        numVec.insert(numVec.end(), row.begin(), row.end());
    }
    return numVec;
}

struct ChoiceCase {
    const char* name;
    // Glyphs in each row, from the top row down.
    std::vector<int> sizes;
    bool result;
    int line1Row;  // -1 for an empty line
    int line2Row;
};

class LineSplit_ChoiceByLength : public testing::TestWithParam<ChoiceCase> {};

// The class line is the first row with at least two glyphs, and the serial line is the longest of
// the rows after it, the upper one on a tie. For sizes 2, 1, 4, 4 that gives rows 0 and 2. The
// serial line may be a single glyph, as sizes 3, 1 show, but without a row of two the split fails
// and both lines stay empty.
TEST_P(LineSplit_ChoiceByLength, PicksFirstLongEnoughThenEarliestLongest) {
    const ChoiceCase& c = GetParam();
    std::vector<CombineJPResult> numVec = rows(c.sizes);
    JPNumLine line1, line2;
    bool down = false;
    // Default fields carry no region or kana rectangle, so the choice falls to row length.
    EXPECT_EQ(split_jp_num_lines(numVec, line1, line2, 400, 400, JPNumPlateFields{}, down), c.result);
    // Undoes the label offset of rows(): a line whose first glyph has label 4 came from row 2.
    auto row_of = [](const JPNumLine& l) { return l.empty() ? -1 : l.front().label - 2; };
    EXPECT_EQ(row_of(line1), c.line1Row);
    EXPECT_EQ(row_of(line2), c.line2Row);
}

const ChoiceCase kChoiceCases[] = {
    {"sizes_1_3_4", {1, 3, 4}, true, 1, 2},
    {"sizes_2_1_4_4", {2, 1, 4, 4}, true, 0, 2},
    {"sizes_3_1", {3, 1}, true, 0, 1},
    {"single_line_of_2", {2}, true, 0, -1},
    {"single_line_of_1", {1}, false, -1, -1},
    {"only_one_glyph_lines", {1, 1, 1}, false, -1, -1},
};
INSTANTIATE_TEST_SUITE_P(Cases, LineSplit_ChoiceByLength, testing::ValuesIn(kChoiceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With both rectangles present the lines are chosen by position, and length is no fallback. The
// upper row covers the region's middle at y 25 but lies left of its right edge 350, so it is not
// taken. The serial row starts at x 60, right of the kana's edge 50, and is found.
TEST(LineSplit_ChoiceByRect, NoGlyphBesideTheRegionLeavesLine1EmptyAndSkipsTrims) {
    JPNumPlateFields f;
    f.provinceRect = {300, 10, 50, 30};  // nothing stands right of it
    f.hiraganaRect = {10, 50, 40, 30};
    std::vector<CombineJPResult> numVec = glyph_row(3, 2, 0.9f, 100, 10, 20, 30, 25);
    const JPNumLine serial = glyph_row(6, 5, 0.9f, 60, 50, 20, 30, 25);
    numVec.insert(numVec.end(), serial.begin(), serial.end());
    JPNumLine line1, line2;
    bool down = false;
    EXPECT_TRUE(split_jp_num_lines(numVec, line1, line2, 400, 100, f, down));
    EXPECT_TRUE(line1.empty());
    // kSerialTrimCases cuts a confident row of five to four, so six glyphs here mean that the
    // trims did not run.
    EXPECT_EQ(line2.size(), 6u);
    EXPECT_TRUE(down);
}

struct EdgeCase {
    const char* name;
    JPRect region;
    JPRect kana;
    int firstX;        // x of the first glyph of the tested line
    int lineSize;      // glyphs of the tested line
    bool testsLine2;   // which line the first glyph belongs to
    std::size_t expectedSize;
    float expectedConf;  // of the tested line's glyphs after the split
};

class LineSplit_Edges : public testing::TestWithParam<EdgeCase> {};

// Only the start of the tested line differs between neighbouring rows, which pins each limit to
// one pixel. The region ends at 30: a glyph starting at 27 is removed and one at 28 stays. The
// kana ends at 50, with the same step between 47 and 48. A three-glyph serial that starts too
// close to the kana keeps its glyphs, but each loses 0.7 of confidence, 0.9 becoming 0.2.
TEST_P(LineSplit_Edges, RemovesLeadingGlyphsInsideRegionOrKana) {
    const EdgeCase& c = GetParam();
    JPNumPlateFields f;
    f.provinceRect = c.region;
    f.hiraganaRect = c.kana;
    // The other line is far from both rectangles; rectangles never hold both, so lines are chosen by length.
    const JPNumLine tested = glyph_row(c.lineSize, 2, 0.9f, c.firstX, c.testsLine2 ? 60 : 10, 15, 30, 25);
    // The other line starts at x 100, clear of both edges. It has three glyphs when it is the
    // class line and four when it is the serial line, so neither the trims nor the short-serial
    // penalty come into play for it.
    const JPNumLine other = glyph_row(c.testsLine2 ? 3 : 4, 5, 0.9f, 100, c.testsLine2 ? 10 : 60, 15, 30, 25);
    std::vector<CombineJPResult> numVec = tested;
    numVec.insert(numVec.end(), other.begin(), other.end());
    JPNumLine line1, line2;
    bool down = false;
    // The split still succeeds when the edge removes the sole glyph of the serial line, as in the
    // last row.
    ASSERT_TRUE(split_jp_num_lines(numVec, line1, line2, 400, 100, f, down));
    const JPNumLine& got = c.testsLine2 ? line2 : line1;
    // The size has to be asserted first: for an emptied line the loop below checks nothing, and
    // the row's expectedConf is unused.
    ASSERT_EQ(got.size(), c.expectedSize);
    for (const CombineJPResult& g : got) EXPECT_NEAR(g.conf, c.expectedConf, 1e-6);
}

const JPRect kNone{};
const EdgeCase kEdgeCases[] = {
    {"region_edge_removes_at_27", {10, 10, 20, 30}, kNone, 27, 3, false, 2, 0.9f},
    {"region_edge_keeps_at_28", {10, 10, 20, 30}, kNone, 28, 3, false, 3, 0.9f},
    {"kana_edge_removes_at_47", kNone, {10, 60, 40, 30}, 47, 4, true, 3, 0.9f},
    {"kana_edge_keeps_at_48", kNone, {10, 60, 40, 30}, 48, 4, true, 4, 0.9f},
    {"short_serial_at_52_penalised", kNone, {10, 60, 40, 30}, 52, 3, true, 3, 0.2f},
    {"short_serial_at_53_penalised", kNone, {10, 60, 40, 30}, 53, 3, true, 3, 0.2f},  // 53 - 15 x 0.2f < 50
    {"short_serial_at_54_not", kNone, {10, 60, 40, 30}, 54, 3, true, 3, 0.9f},
    {"four_glyph_serial_never_penalised", kNone, {10, 60, 40, 30}, 52, 4, true, 4, 0.9f},
    {"lone_serial_glyph_removed", kNone, {10, 60, 40, 30}, 47, 1, true, 0, 0.0f},
};
INSTANTIATE_TEST_SUITE_P(Cases, LineSplit_Edges, testing::ValuesIn(kEdgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The missing region must not act as an edge on the class line, and the kana's edge at 15 ends
// before its first glyph at x 20, so the three glyphs stay.
TEST(LineSplit_Edges, RegionEdgeAppliesOnlyWithTheRegion) {
    JPNumPlateFields f;
    f.hiraganaRect = {10, 60, 5, 30};  // kana only, far left
    std::vector<CombineJPResult> numVec = glyph_row(3, 2, 0.9f, 20, 10, 15, 30, 25);
    const JPNumLine serial = glyph_row(4, 5, 0.9f, 100, 60, 15, 30, 25);
    numVec.insert(numVec.end(), serial.begin(), serial.end());
    JPNumLine line1, line2;
    bool down = false;
    ASSERT_TRUE(split_jp_num_lines(numVec, line1, line2, 400, 100, f, down));
    EXPECT_EQ(line1.size(), 3u);
}

// Both vectors must have the same length, since confs is indexed by the positions of labels.
// Glyphs start at x 20 and lie 25 apart; the kana case of the serial trim relies on that first x.
JPNumLine with_labels_confs(const std::vector<int>& labels, const std::vector<float>& confs) {
    JPNumLine line;
    for (std::size_t i = 0; i < labels.size(); ++i)
        line.push_back(glyph(labels[i], confs[i], 20 + 25 * static_cast<int>(i), 10, 20, 30));
    return line;
}

struct TrimCase {
    const char* name;
    std::vector<int> labels;
    std::vector<float> confs;
    const char* expected;
};

class LineSplit_TrimClassLine : public testing::TestWithParam<TrimCase> {};

TEST_P(LineSplit_TrimClassLine, TrimsToThreeGlyphs) {
    JPNumLine line = with_labels_confs(GetParam().labels, GetParam().confs);
    trim_jp_class_line(line);
    EXPECT_EQ(labels_of(line), GetParam().expected);
}

const TrimCase kClassTrimCases[] = {
    {"weak_trailing_one_goes", {1, 2, 3, 1}, {0.9f, 0.9f, 0.9f, 0.5f}, "1 2 3 "},
    {"leading_one_goes", {1, 2, 3, 1}, {0.7f, 0.9f, 0.9f, 0.5f}, "2 3 1 "},
    // 0.9f - 0.55f lies just below 0.35f: the leading 1 goes instead.
    {"difference_below_0_35", {1, 2, 3, 1}, {0.9f, 0.9f, 0.9f, 0.55f}, "2 3 1 "},
    {"leading_letter_goes", {10, 1, 2, 3}, {0.9f, 0.9f, 0.9f, 0.9f}, "1 2 3 "},
    {"weak_first_goes", {2, 3, 4, 5}, {0.49f, 0.9f, 0.9f, 0.9f}, "3 4 5 "},
    {"weak_last_goes", {2, 3, 4, 5}, {0.5f, 0.9f, 0.9f, 0.49f}, "2 3 4 "},
    {"nothing_to_remove_keeps_four", {2, 3, 4, 5}, {0.5f, 0.9f, 0.9f, 0.5f}, "2 3 4 5 "},
    // Twelve iterations remove twelve leading ones of nineteen glyphs.
    {"twelve_iterations_at_most", std::vector<int>(19, 1), std::vector<float>(19, 0.9f), "1 1 1 1 1 1 1 "},
};
INSTANTIATE_TEST_SUITE_P(Cases, LineSplit_TrimClassLine, testing::ValuesIn(kClassTrimCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SerialTrimCase {
    const char* name;
    std::vector<int> labels;
    std::vector<float> confs;
    JPRect kana;
    const char* expected;
};

class LineSplit_TrimSerialLine : public testing::TestWithParam<SerialTrimCase> {};

// The two trims run on the same line in this order, so the position trim sees just what the
// confidence trim left. Both aim at four glyphs.
TEST_P(LineSplit_TrimSerialLine, TrimsByConfidenceThenPosition) {
    const SerialTrimCase& c = GetParam();
    JPNumLine line = with_labels_confs(c.labels, c.confs);
    trim_jp_serial_line_by_conf(line);
    trim_jp_serial_line_by_position(line, c.kana);
    EXPECT_EQ(labels_of(line), c.expected);
}

// In lowest_goes_first the 0.5 glyph is removed and the 0.69 one survives, because four glyphs are
// then left. A leading letter or a glyph at the kana likewise uses up the one removal, which is
// why the trailing 10 stays in those rows. Twenty glyphs at 0.7 pass the confidence trim untouched
// and lose twelve by position.
const SerialTrimCase kSerialTrimCases[] = {
    {"weakest_below_0_7_first", {1, 2, 3, 4, 5, 6}, {0.9f, 0.6f, 0.95f, 0.6f, 0.9f, 0.9f}, kNone, "1 3 5 6 "},
    {"lowest_goes_first", {1, 2, 3, 4, 5}, {0.69f, 0.9f, 0.5f, 0.9f, 0.9f}, kNone, "1 2 4 5 "},
    {"confident_five_lose_the_first", {1, 2, 3, 4, 5}, std::vector<float>(5, 0.9f), kNone, "2 3 4 5 "},
    {"trailing_letter_goes", {1, 2, 3, 4, 10}, std::vector<float>(5, 0.9f), kNone, "1 2 3 4 "},
    {"leading_letter_goes_before_trailing", {11, 2, 3, 4, 10}, std::vector<float>(5, 0.9f), kNone, "2 3 4 10 "},
    {"weak_last_goes", {1, 2, 3, 4, 5}, {0.9f, 0.9f, 0.9f, 0.9f, 0.7f}, kNone, "2 3 4 5 "},
    // The first glyph starts at x 20, within 2 of the kana's right edge 18.
    {"glyph_at_kana_goes", {1, 2, 3, 4, 10}, std::vector<float>(5, 0.9f), JPRect{0, 0, 18, 10}, "2 3 4 10 "},
    {"twenty_glyphs_keep_eight", std::vector<int>(20, 2), std::vector<float>(20, 0.7f), kNone, "2 2 2 2 2 2 2 2 "},
};
INSTANTIATE_TEST_SUITE_P(Cases, LineSplit_TrimSerialLine, testing::ValuesIn(kSerialTrimCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Twenty weak glyphs lose one per iteration, and 20 - 12 leaves 8. The limit is strict: at exactly
// 0.7 a glyph is not weak, so a line of six stays over length and is left to the position trim.
TEST(LineSplit_TrimSerialLine, ConfidenceTrimStopsWithoutWeakGlyphsAndAfterTwelve) {
    JPNumLine line = with_labels_confs(std::vector<int>(20, 2), std::vector<float>(20, 0.5f));
    trim_jp_serial_line_by_conf(line);
    EXPECT_EQ(line.size(), 8u);
    JPNumLine strong = with_labels_confs(std::vector<int>(6, 2), std::vector<float>(6, 0.7f));
    trim_jp_serial_line_by_conf(strong);
    EXPECT_EQ(strong.size(), 6u);
}

}  // namespace
