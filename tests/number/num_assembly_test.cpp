// Number assembly: guard, shape path, label fix, readings, height filter, zero padding and rectangle texts.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>

#include "glyphs.h"
#include "number/num_assembly.h"
#include "number/num_reading.h"
#include "number/num_zero_fill.h"

namespace {

// Everything one call of get_best_jp_num_plate writes, in one value. The texts start zeroed and
// the confidences at 0, so a call that writes nothing can be told from one that does.
struct Assembled {
    bool ok = false;
    char small[kJPAreaTextSize] = {};
    char num[kJPAreaTextSize] = {};
    float smallConf = 0.0f;
    float numConf = 0.0f;
    // Both input and output: it carries the rectangles, flags and kana confidence in, and the
    // rectangle texts and adjusted kana confidence out.
    JPNumPlateFields fields;
};

// The fields are taken by value, so a test's own copy keeps its input and the results have to be
// read from the returned fields. The default plate of 200 x 100 fits the rows built by upper_line
// and lower_line.
Assembled assemble(const std::vector<CombineJPResult>& numVec, JPNumPlateFields fields = {}, int W = 200,
                   int H = 100, bool isNight = false) {
    Assembled a;
    a.fields = std::move(fields);
    a.ok = get_best_jp_num_plate(numVec, a.small, a.num, a.smallConf, a.numConf, W, H, a.fields, isNight);
    return a;
}

std::vector<CombineJPResult> concat(const JPNumLine& a, const JPNumLine& b) {
    std::vector<CombineJPResult> v = a;
    v.insert(v.end(), b.begin(), b.end());
    return v;
}

// Spans y 10 to 40, in the upper half of the default plate. Four glyphs reach from x 60 to 155.
JPNumLine upper_line(int count, int label = 5, float conf = 0.9f) {
    return glyph_row(count, label, conf, 60, 10, 20, 30, 25);
}
// Spans y 60 to 90, so 20 pixels separate it from upper_line and the two are read as separate
// lines. Four glyphs reach from x 70 to 165.
JPNumLine lower_line(int count, int label = 7, float conf = 0.9f) {
    return glyph_row(count, label, conf, 70, 60, 20, 30, 25);
}

// The kana confidence is an input, so untouched means that it still has the value the caller
// passed, not that it is 0.
void expect_untouched(const Assembled& a, float kanaConf) {
    EXPECT_FALSE(a.ok);
    EXPECT_STREQ(a.small, "");
    EXPECT_STREQ(a.num, "");
    EXPECT_EQ(a.smallConf, 0.0f);
    EXPECT_EQ(a.numConf, 0.0f);
    EXPECT_TRUE(a.fields.smallNumRects.empty());
    EXPECT_TRUE(a.fields.numRects.empty());
    EXPECT_EQ(a.fields.kanaConf, kanaConf);
}

// Forty glyphs is the largest count accepted. The plate is 2000 wide because the forty-first glyph
// stands at x 1000, well outside the default width.
TEST(NumberAssembly_Guard, EmptyOrMoreThanFortyGlyphsWriteNothing) {
    expect_untouched(assemble({}), 0.0f);
    const JPNumLine forty = glyph_row(40, 2, 0.9f, 0, 10, 20, 30, 25);
    JPNumLine fortyOne = forty;
    fortyOne.push_back(glyph(2, 0.9f, 1000, 10, 20, 30));
    // The shape flag is set to show that the guard comes before the shape path as well, which
    // could otherwise write a number or a kana confidence.
    JPNumPlateFields shape;
    shape.provinceByShape = true;
    expect_untouched(assemble(fortyOne, shape, 2000), 0.0f);
    const Assembled a = assemble(forty, {}, 2000);
    EXPECT_TRUE(a.ok);
    // A single line high on the plate is read whole as the class number: the trim to three glyphs
    // does not apply, so the text buffer must hold forty characters and a terminator.
    EXPECT_EQ(std::strlen(a.small), 40u);
}

// Both rectangles end at x 20. A glyph at 15 counts as beside its rectangle, since 15 + 20 x 0.3 =
// 21 passes the edge, so each line gets one. The edge check then removes it for starting 5 pixels
// inside. With nothing left to read, the call fails and leaves its outputs as the guard does.
TEST(NumberAssembly_Guard, BothLinesEmptiedByTheEdgesIsAPlateWithoutNumbers) {
    JPNumPlateFields f;
    f.provinceRect = {0, 10, 20, 30};
    f.hiraganaRect = {0, 60, 20, 30};
    f.kanaConf = 0.4f;
    // Each glyph stands beside its rectangle but starts inside it.
    expect_untouched(assemble({glyph(2, 0.9f, 15, 10, 20, 30), glyph(3, 0.9f, 15, 60, 20, 30)}, f), 0.4f);
}

struct ShapeCase {
    const char* name;
    int line1Size;
    int line2Size;
    float kanaConf;
    const char* small;
    const char* num;
    float numConf;
    // Expected kana confidence after the call, which the shape path may raise.
    float kanaAfter;
};

class NumberAssembly_ShapePath : public testing::TestWithParam<ShapeCase> {};

// On this path the four-glyph line becomes the serial number and the other line is ignored,
// leaving the class number empty. When both have four, the lower one wins, so the 5s and 7s of the
// two rows tell which line was read. With no four-glyph line the usual reading takes over.
TEST_P(NumberAssembly_ShapePath, FourGlyphLineIsTheSerialAlone) {
    const ShapeCase& c = GetParam();
    JPNumPlateFields f;
    f.provinceByShape = true;
    f.kanaConf = c.kanaConf;
    const Assembled a = assemble(concat(upper_line(c.line1Size), lower_line(c.line2Size)), f);
    ASSERT_TRUE(a.ok);
    EXPECT_STREQ(a.small, c.small);
    EXPECT_STREQ(a.num, c.num);
    EXPECT_NEAR(a.numConf, c.numConf, 1e-6);
    // A kana confidence of 0 is raised to 0.95 when the shape path reads the plate, a value
    // already present such as 0.3 stays, and the main path leaves the 0 alone.
    EXPECT_NEAR(a.fields.kanaConf, c.kanaAfter, 1e-6);
}

// Without the shape path the three-glyph lines would read 555 and a zero-padded 777, with the checks.
const ShapeCase kShapeCases[] = {
    {"upper_four_is_serial", 4, 3, 0.3f, "", "5555", 0.9f, 0.3f},  // the long-line flag costs nothing here
    {"both_four_lower_wins", 4, 4, 0.0f, "", "7777", 0.9f, 0.95f},
    {"neither_four_main_path", 3, 3, 0.0f, "555", "0777", 0.9f, 0.0f},
};
INSTANTIATE_TEST_SUITE_P(Cases, NumberAssembly_ShapePath, testing::ValuesIn(kShapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The serial confidence is the plain mean, (0.9 + 0.8 + 0.7 + 0.6) / 4 = 0.75. The ignored upper
// line adds no rectangles, yet the empty class number gets a confidence of 0.95, the same as the
// kana.
TEST(NumberAssembly_ShapePath, ReadsMeanConfidenceAndOnlySerialRectangles) {
    JPNumPlateFields f;
    f.provinceByShape = true;
    const JPNumLine serial{glyph(1, 0.9f, 40, 60, 20, 30), glyph(2, 0.8f, 65, 60, 20, 30),
                           glyph(3, 0.7f, 90, 60, 20, 30), glyph(4, 0.6f, 115, 60, 20, 30)};
    const Assembled a = assemble(concat(upper_line(3), serial), f);
    ASSERT_TRUE(a.ok);
    EXPECT_STREQ(a.num, "1234");
    EXPECT_NEAR(a.numConf, 0.75f, 1e-6);
    EXPECT_STREQ(a.small, "");
    EXPECT_EQ(a.smallConf, 0.95f);
    EXPECT_EQ(a.fields.kanaConf, 0.95f);
    EXPECT_EQ(a.fields.numRects, "40,60,20,30|65,60,20,30|90,60,20,30|115,60,20,30|");
    EXPECT_EQ(a.fields.smallNumRects, "");
}

struct LabelFixCase {
    const char* name;
    float c0, c1, c2;
    bool withSerial;
    const char* small;
};

class NumberAssembly_LabelFix : public testing::TestWithParam<LabelFixCase> {};

// The third glyph's 4 is read as A when the first two confidences are above 0.85, the third is
// below 0.5 and a serial line exists. The limits are strict, so each row that puts one value
// exactly on its limit keeps 124.
TEST_P(NumberAssembly_LabelFix, WeakThirdFourBecomesA) {
    const LabelFixCase& c = GetParam();
    const JPNumLine cls{glyph(1, c.c0, 100, 10, 20, 30), glyph(2, c.c1, 125, 10, 20, 30),
                        glyph(4, c.c2, 150, 10, 20, 30)};
    // Without the serial line the three glyphs form a single high line, which is still read as the
    // class number but without the label fix.
    const Assembled a = assemble(c.withSerial ? concat(cls, lower_line(4)) : cls);
    EXPECT_STREQ(a.small, c.small);
}

const LabelFixCase kLabelFixCases[] = {
    {"fixed", 0.9f, 0.9f, 0.4f, true, "12A"},
    {"first_at_0_85", 0.85f, 0.9f, 0.4f, true, "124"},
    {"second_at_0_85", 0.9f, 0.85f, 0.4f, true, "124"},
    {"third_at_0_5", 0.9f, 0.9f, 0.5f, true, "124"},
    {"no_serial_line", 0.9f, 0.9f, 0.4f, false, "124"},
};
INSTANTIATE_TEST_SUITE_P(Cases, NumberAssembly_LabelFix, testing::ValuesIn(kLabelFixCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SingleLineCase {
    const char* name;
    int y;
    int count;
    float kanaConf;
    const char* small;
    const char* num;
    float numConf;  // after the checks
    // Whether the class-number rectangle list must be filled.
    bool rectsInSmall;
};

class NumberAssembly_SingleLine : public testing::TestWithParam<SingleLineCase> {};

// The line's height on the plate decides what it is: on a plate 100 high, a top of 36 makes it the
// serial number and 35 the class number. Four glyphs do not turn a high line into a serial number
// here, because the shape flag is not set.
TEST_P(NumberAssembly_SingleLine, LowLineIsSerialHighLineIsClass) {
    const SingleLineCase& c = GetParam();
    JPNumPlateFields f;
    f.kanaConf = c.kanaConf;
    const Assembled a = assemble(glyph_row(c.count, 5, 0.9f, 100, c.y, 20, 30, 25), f);
    ASSERT_TRUE(a.ok);
    EXPECT_STREQ(a.small, c.small);
    EXPECT_STREQ(a.num, c.num);
    // The result is not clamped at 0. With a kana confidence of 0.5 the unseen serial number gets
    // no 0.95, so the cost of the long upper line leaves 0 - 0.05 = -0.05.
    EXPECT_NEAR(a.numConf, c.numConf, 1e-6);
    // Whatever it was read as, the line's rectangles go to the class-number list.
    EXPECT_EQ(a.fields.smallNumRects.empty(), !c.rectsInSmall);
    EXPECT_TRUE(a.fields.numRects.empty());
}

const SingleLineCase kSingleLineCases[] = {
    {"top_36_is_serial", 36, 2, 0.5f, "", "55", 0.9f, true},
    {"top_35_is_class", 35, 2, 0.5f, "55", "", 0.0f, true},
    // 0.95 for the unseen serial, then 0.05 for the long upper line.
    {"four_without_kana", 10, 4, 0.0f, "5555", "", 0.9f, true},
    {"four_with_kana", 10, 4, 0.5f, "5555", "", -0.05f, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, NumberAssembly_SingleLine, testing::ValuesIn(kSingleLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same glyph confidences with the result expected from each of the two readers.
struct ReadingCase {
    const char* name;
    std::vector<float> confs;
    float classConf;
    float serialConf;
};

class NumberAssembly_Reading : public testing::TestWithParam<ReadingCase> {};

// The serial reader takes the plain mean, for the mixed row (0.2 + 0.5 + 0.95) / 3 = 0.55. The
// class reader first adjusts each glyph: below 0.25 it counts as -0.9, from 0.25 up to but not
// including 0.9 it gains 0.05, and from 0.9 on it counts as it is.
TEST_P(NumberAssembly_Reading, FirstConfidences) {
    const ReadingCase& c = GetParam();
    JPNumLine line;
    for (float conf : c.confs) line.push_back(glyph(3, conf, 0, 0, 10, 10));
    char text[kJPAreaTextSize] = {};
    float classConf = 0.0f, serialConf = 0.0f;
    read_jp_class_number(line, text, classConf);
    EXPECT_EQ(std::strlen(text), c.confs.size());
    read_jp_serial_number(line, text, serialConf);
    EXPECT_NEAR(classConf, c.classConf, 1e-6);
    EXPECT_NEAR(serialConf, c.serialConf, 1e-6);
}

const ReadingCase kReadingCases[] = {
    {"mixed", {0.2f, 0.5f, 0.95f}, 0.2f, 0.55f},  // (-0.9 + 0.55 + 0.95) / 3
    {"at_0_24_costs_0_9", {0.24f}, -0.9f, 0.24f},
    {"at_0_25_earns_bonus", {0.25f}, 0.3f, 0.25f},
    {"at_0_9_no_bonus", {0.9f}, 0.9f, 0.9f},
    {"below_0_9_bonus", {0.89f}, 0.94f, 0.89f},
};
INSTANTIATE_TEST_SUITE_P(Cases, NumberAssembly_Reading, testing::ValuesIn(kReadingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With a region the limit is 1.2 times its height, 25 giving 30; a region of width 0 counts as
// absent and the limit is a quarter of the plate height, rounded down, so 90 gives 22. The last
// value is the product with 1.2f, cut to an integer. It exceeds INT32_MAX, so the result needs a
// wider type.
TEST(NumberAssembly_HeightFilter, MinimumSerialHeight) {
    EXPECT_EQ(jp_min_serial_height(JPRect{0, 0, 10, 25}, 100), 30);
    EXPECT_EQ(jp_min_serial_height(JPRect{0, 0, 10, 5}, 100), 6);
    EXPECT_EQ(jp_min_serial_height(JPRect{0, 0, 0, 25}, 100), 25);
    EXPECT_EQ(jp_min_serial_height(JPRect{}, 90), 22);
    EXPECT_EQ(jp_min_serial_height(JPRect{0, 0, 10, INT32_MAX}, 100), 2576980478);
}

TEST(NumberAssembly_HeightFilter, ShortSerialGlyphLowersTheMean) {
    JPNumLine line = glyph_row(4, 7, 0.9f, 40, 60, 20, 30, 25);
    // One pixel under the limit of 30. The glyph loses 0.7, so the mean becomes (3 x 0.9 + 0.2) /
    // 4 = 0.725, while its neighbours at exactly 30 keep their 0.9.
    line[2].rect.height = 29;
    lower_short_serial_glyphs(line, 30);
    char text[kJPAreaTextSize] = {};
    float conf = 0.0f;
    read_jp_serial_number(line, text, conf);
    EXPECT_NEAR(conf, 0.725f, 1e-6);

    // The region's height sets the limit on a whole plate too.
    JPNumPlateFields f;
    // Height 25 gives the same limit, 25 x 1.2 = 30. Without a region it would be 100 / 4 = 25 and
    // a glyph of 29 would pass.
    f.provinceRect = {10, 10, 60, 25};
    f.hiraganaRect = {5, 60, 30, 30};
    JPNumLine serial = lower_line(4);
    serial[2].rect.height = 29;  // not below 0.7 of its neighbours, so no check adds to the cost
    const Assembled a = assemble(concat(upper_line(3), serial), f);
    EXPECT_NEAR(a.numConf, 0.725f, 1e-6);
}

struct FillCase {
    const char* name;
    JPRect region;
    JPRect kana;
    JPNumLine line1;
    JPNumLine line2;
    const char* expected;
};

class NumberAssembly_ZeroFill : public testing::TestWithParam<FillCase> {};

// The zeros go in front of a text that already holds the serial number, so the reader has to run
// before the padding. The plate is 200 wide in each row.
TEST_P(NumberAssembly_ZeroFill, PadsShortSerialNumbers) {
    const FillCase& c = GetParam();
    JPNumPlateFields f;
    f.provinceRect = c.region;
    f.hiraganaRect = c.kana;
    char text[kJPAreaTextSize] = {};
    float conf = 0.0f;
    read_jp_serial_number(c.line2, text, conf);
    fill_jp_serial_zeros(c.line1, c.line2, text, 200, f);
    EXPECT_STREQ(text, c.expected);
}

const JPRect kNoRect{};
// Right edge 40, the position from which the kana rows look for room for zeros.
const JPRect kKana{10, 60, 30, 30};
// Three class glyphs whose last one ends at x 150, the end the plain rows compare the last serial
// glyph with.
const JPNumLine kClassTo150{glyph(2, 0.9f, 90, 10, 20, 30), glyph(2, 0.9f, 110, 10, 20, 30),
                            glyph(2, 0.9f, 130, 10, 20, 30)};
// Ends at x 150 too, but has two glyphs; the spaced rows use it.
const JPNumLine kClassOfTwo{glyph(2, 0.9f, 110, 10, 20, 30), glyph(2, 0.9f, 130, 10, 20, 30)};
// Reads as 57 before padding, so the expected texts show directly how many zeros were added.
JPNumLine serial_at(int x0, int x1) { return {glyph(5, 0.9f, x0, 60, 20, 30), glyph(7, 0.9f, x1, 60, 20, 30)}; }

// Neighbouring rows differ in one condition. A last glyph at 146 gives two zeros and at 144 just
// one; so does a glyph widened to 53, which ends at 199 on the 200 wide plate. A region at x 12
// lets a number at 65 take two zeros, but a region at x 0 counts as absent and the search starts
// from the kana, where one fits.
const FillCase kFillCases[] = {
    {"plain", kNoRect, kKana, kClassTo150, serial_at(60, 146), "0057"},
    {"plain_needs_last_glyph_near_class_end", kNoRect, kKana, kClassTo150, serial_at(60, 144), "057"},
    {"plain_needs_kana", kNoRect, kNoRect, kClassTo150, serial_at(40, 146), "057"},
    {"plain_needs_room_to_the_border", kNoRect, kKana, kClassTo150,
     {glyph(5, 0.9f, 60, 60, 20, 30), glyph(7, 0.9f, 146, 60, 53, 30)}, "057"},
    {"spaced_two_zeros", kNoRect, kKana, kClassOfTwo, serial_at(120, 150), "0057"},
    {"spaced_one_zero", kNoRect, kKana, kClassOfTwo, serial_at(60, 150), "057"},
    // The gap 20 x 0.3f stays 6.0000002: the second position needs x0 68, not 67.
    {"spaced_gap_not_rounded", kNoRect, kKana, kClassOfTwo, serial_at(67, 150), "057"},
    {"spaced_second_position_fits", kNoRect, kKana, kClassOfTwo, serial_at(68, 150), "0057"},
    {"spaced_region_cursor", {12, 10, 40, 30}, kKana, kClassOfTwo, serial_at(65, 150), "0057"},
    {"spaced_region_at_zero_uses_kana", {0, 10, 40, 30}, kKana, kClassOfTwo, serial_at(65, 150), "057"},
    {"spaced_none_fit", {12, 10, 40, 30}, kKana, kClassOfTwo, serial_at(20, 150), "57"},
    // A "1" at the border: pitch 8 x 2.5 = 20, plus 2; zeros at 12, 40 and 74.
    {"spaced_lone_one_at_border", {12, 10, 40, 30}, kNoRect, kClassOfTwo, {glyph(1, 0.9f, 190, 60, 8, 30)}, "0001"},
};
INSTANTIATE_TEST_SUITE_P(Cases, NumberAssembly_ZeroFill, testing::ValuesIn(kFillCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each rectangle is appended as x,y,width,height and a closing bar, so the texts of several can
// follow one another. The extreme values show that signs and all digits are written out.
TEST(NumberAssembly_Text, RectangleTextsAndCharacters) {
    std::string s;
    append_jp_rect_text(s, JPRect{5, 20, 12, 30});
    append_jp_rect_text(s, JPRect{-5, INT32_MIN, 0, INT32_MAX});
    EXPECT_EQ(s, "5,20,12,30|-5,-2147483648,0,2147483647|");
    // Labels outside 0 to 19 must be caught at both ends, including the extremes.
    for (const int label : {-1, 20, 25, INT32_MIN, INT32_MAX}) EXPECT_EQ(jp_num_char(label), '?') << label;
    EXPECT_EQ(jp_num_char(0), '0');
    EXPECT_EQ(jp_num_char(9), '9');
    EXPECT_EQ(jp_num_char(10), 'A');
    // The letters are not consecutive: label 10 is A, yet 19 is Y and not J, so adding the label
    // to a base letter would be wrong.
    EXPECT_EQ(jp_num_char(19), 'Y');
}

// The unknown glyph keeps its place as a question mark, so the number still has four characters
// and is not padded.
TEST(NumberAssembly_Text, UnknownLabelReadsAsQuestionMark) {
    JPNumLine serial = lower_line(4);
    serial[1].label = 25;
    const Assembled a = assemble(concat(upper_line(3), serial));
    EXPECT_STREQ(a.num, "7?77");
}

// The buffer starts full, with one byte left for the terminator. Three zeros push the text right
// and its last three characters are dropped, so the length stays the same and the first 7 moves to
// index 3.
TEST(NumberAssembly_Text, ZeroPrefixNeverOverflows) {
    char text[kJPAreaTextSize];
    std::memset(text, '7', sizeof text - 1);
    text[kJPAreaTextSize - 1] = '\0';
    prefix_jp_num_zeros(text, 3);
    EXPECT_EQ(std::strlen(text), kJPAreaTextSize - 1);
    EXPECT_EQ(std::string(text, 4), "0007");
}

// Engine numbers can be anything: every combination of extreme values must stay defined behaviour
// (checked by the sanitizer builds) and leave both texts terminated inside their buffers.
TEST(NumberAssembly_Hostile, ExtremeGlyphsAndPlateSizes) {
    // Used for positions, sizes and plate dimensions alike. Sums such as INT32_MAX + 30, or
    // negating INT32_MIN, overflow 32 bits and would be undefined behaviour in int arithmetic.
    const int32_t ints[] = {0, 1, -1, 7, 30, INT32_MAX, INT32_MIN, INT32_MAX - 1, -100000};
    // NaN makes ordered comparisons false, so a glyph with it is neither below nor above a limit;
    // loops and choices by confidence must still end.
    const float confs[] = {0.9f, 0.3f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::max()};
    // Digits and letters, plus values just outside and far outside the known range 0 to 19.
    const int32_t labels[] = {0, 1, 4, 8, 10, 11, 13, 16, 19, 20, -1, INT32_MIN, INT32_MAX};
    // The fixed seed gives the same sequence in every run, so a failing round can be repeated. The
    // arithmetic is unsigned, where wrapping is defined.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped before the modulus.
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 400; ++round) {
        std::vector<CombineJPResult> numVec;
        // From 1 to 40 glyphs, which the guard lets through, so each round reaches the assembly
        // code.
        const uint32_t count = 1 + next(40);
        for (uint32_t i = 0; i < count; ++i) {
            // The order in which the arguments are evaluated is up to the compiler, so another
            // compiler may build different glyphs from the same seed.
            numVec.push_back(glyph(labels[next(std::size(labels))], confs[next(std::size(confs))],
                                   ints[next(std::size(ints))], ints[next(std::size(ints))],
                                   ints[next(std::size(ints))], ints[next(std::size(ints))]));
        }
        JPNumPlateFields f;
        f.provinceRect = {ints[next(std::size(ints))], ints[next(std::size(ints))], ints[next(std::size(ints))],
                          ints[next(std::size(ints))]};
        f.hiraganaRect = {ints[next(std::size(ints))], ints[next(std::size(ints))], ints[next(std::size(ints))],
                          ints[next(std::size(ints))]};
        f.provinceByShape = next(2) == 0;
        f.is_tilted = next(2) == 0;
        const Assembled a = assemble(numVec, f, ints[next(std::size(ints))], ints[next(std::size(ints))],
                                     next(2) == 0);
        // strnlen returns the full size when it finds no terminator, so a smaller result proves
        // that the text ends inside its buffer. Whether the call succeeded is not checked, since
        // either outcome is acceptable here.
        ASSERT_LT(strnlen(a.small, kJPAreaTextSize), kJPAreaTextSize) << round;
        ASSERT_LT(strnlen(a.num, kJPAreaTextSize), kJPAreaTextSize) << round;
    }
}

}  // namespace
