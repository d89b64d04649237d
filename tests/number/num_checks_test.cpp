// Number confidence checks, one table row per boundary that decides a result.
#include <gtest/gtest.h>

#include "glyphs.h"
#include "number/num_checks.h"

namespace {

// Builds artificial two-line plates, runs apply_jp_num_checks on them and compares the class and
// serial confidences with expected values. Each table row starts from the plate made by layout(),
// lets its setup function change it, and passes it on; the call adjusts both confidences in place.
// Many rows form pairs on either side of a limit, so input minus output shows what a rule costs.
// Two separate tests cover the counting of short glyphs and a plate of zero height.
struct CheckPlate {
    JPNumLine line1;
    JPNumLine line2;
    // The text lengths are held apart from the glyph lists, so one can change without the other:
    // serial_text_of_three sets numLen to 3 while line2 keeps four glyphs. A setup that removes
    // glyphs and wants a consistent plate has to change both.
    std::size_t smallLen = 0;
    std::size_t numLen = 0;
    int W = 200;
    int H = 100;
    JPNumPlateFields f;
    bool night = false;
    bool down = false;
};

// A plate that no check objects to: the class number in the upper middle, the serial number below it.
CheckPlate layout(int W, int H, int classGlyphs = 3, int serialGlyphs = 4) {
    CheckPlate p;
    p.W = W;
    p.H = H;
    // Horizontal positions scale with W, but tops and heights are fixed pixels, so changing H
    // alters the plate's proportions and moves no glyph. At W = 200 the class glyphs end at 76, 96
    // and 116, the serial glyphs at 64, 98, 132 and 166.
    for (int i = 0; i < classGlyphs; ++i) p.line1.push_back(glyph(2, 0.9f, W * (30 + 10 * i) / 100, 10, W * 8 / 100, 30));
    for (int j = 0; j < serialGlyphs; ++j)
        p.line2.push_back(glyph(5, 0.9f, W * (20 + 17 * j) / 100, 50, W * 12 / 100, 40));
    p.smallLen = static_cast<std::size_t>(classGlyphs);
    p.numLen = static_cast<std::size_t>(serialGlyphs);
    return p;
}

// Overwrites confidences from the front; glyphs beyond the list keep theirs, so {0.89f} weakens
// the first glyph alone. The list must not be longer than the line, because the index is not
// checked.
void set_confs(JPNumLine& line, std::initializer_list<float> confs) {
    std::size_t i = 0;
    for (float c : confs) line[i++].conf = c;
}

void end_at(CombineJPResult& g, int right) { g.rect.x = right - g.rect.width; }

// A two-glyph class number whose second glyph ends at r; the serial number ends 3 pixels from the border.
void two_class(CheckPlate& p, int r, int label = 2, int width = 16) {
    // Reads p.W, so a setup that also calls layout() must do that first. For W = 200 and r = 185
    // the glyphs cover 100 to 116 and 169 to 185, leaving 15 pixels to the border.
    p.line1 = {glyph(2, 0.9f, p.W / 2, 10, width, 30), glyph(label, 0.9f, r - width, 10, width, 30)};
    p.smallLen = 2;
    // On a 200-wide plate an end at 197 is free, while 198 costs 0.1. The place also stays clear
    // of the class number's end, since ends within 2 pixels of each other cost the serial number
    // 0.7. Needs a serial line that is not empty.
    end_at(p.line2.back(), p.W - 3);
}

struct CheckCase {
    const char* name;
    void (*setup)(CheckPlate&);
    float smallIn, numIn;
    float smallOut, numOut;
};

class NumberChecks : public testing::TestWithParam<CheckCase> {};

TEST_P(NumberChecks, AdjustBothConfidences) {
    const CheckCase& c = GetParam();
    // Each case gets a fresh 200x100 plate. Setups that need another size assign a new layout()
    // over it, which also resets flags and fields, so these must be set after that assignment.
    CheckPlate p = layout(200, 100);
    c.setup(p);
    float small = c.smallIn, num = c.numIn;
    apply_jp_num_checks({p.line1, p.line2, p.smallLen, p.numLen, p.W, p.H, p.f, p.night, p.down}, small, num);
    EXPECT_NEAR(small, c.smallOut, 2e-6);
    EXPECT_NEAR(num, c.numOut, 2e-6);
}

// The four numbers are class and serial confidence going in, then the same two coming out. Results
// may fall below 0: class_of_one_glyph goes from 0.9 to -0.8. The 3C7 rows gain 0.4 with a cap at
// 0.9: 0.3 gives 0.7, while 0.7 would give 1.1 and stops at 0.9.
const CheckCase kCheckCases[] = {
    {"neutral_plate", [](CheckPlate&) {}, 0.9f, 0.9f, 0.9f, 0.9f},
    // Height consistency.
    {"class_heights_30_30_20", [](CheckPlate& p) { p.line1[2].rect.height = 20; }, 0.9f, 0.9f, 0.6f, 0.9f},
    {"class_heights_30_30_21", [](CheckPlate& p) { p.line1[2].rect.height = 21; }, 0.9f, 0.9f, 0.9f, 0.9f},
    {"serial_heights_30_20_30_20",
     [](CheckPlate& p) {
         for (int j = 0; j < 4; ++j) p.line2[j].rect.height = j % 2 ? 20 : 30;
     },
     0.9f, 0.9f, 0.9f, 0.3f},
    {"same_place_other_height_not_counted",
     [](CheckPlate& p) {
         // These heights would count as inconsistent side by side, but both glyphs share one x and
         // y. numLen stays at 4, so the rule on short serial texts does not interfere with the
         // two-glyph line.
         p.line2 = {glyph(5, 0.9f, 100, 50, 24, 30), glyph(5, 0.9f, 100, 50, 24, 20)};
     },
     0.9f, 0.9f, 0.9f, 0.9f},
    // Short texts.
    {"class_of_one_glyph", [](CheckPlate& p) { p.line1.resize(1); p.smallLen = 1; }, 0.9f, 0.9f, -0.8f, 0.9f},
    {"class_line_empty", [](CheckPlate& p) { p.line1.clear(); p.smallLen = 0; }, 0.9f, 0.9f, 0.0f, 0.9f},
    {"serial_text_of_three", [](CheckPlate& p) { p.numLen = 3; }, 0.9f, 0.9f, 0.9f, 0.1f},
    // Night.
    {"night_two_weak", [](CheckPlate& p) { p.night = true; set_confs(p.line1, {0.55f, 0.55f, 0.8f}); },
     0.65f, 0.9f, 0.15f, 0.9f},
    {"night_at_0_7", [](CheckPlate& p) { p.night = true; set_confs(p.line1, {0.55f, 0.55f, 0.8f}); },
     0.7f, 0.9f, 0.7f, 0.9f},
    {"night_without_serial",
     [](CheckPlate& p) {
         p.night = true;
         // The same weak digits cost 0.5 in night_two_weak. Their spread of 0.25 stays under the
         // 0.3 limit tested further down, so the spread rule cannot blur the result.
         set_confs(p.line1, {0.55f, 0.55f, 0.8f});
         p.line2.clear();
         p.numLen = 0;
     },
     0.65f, 0.9f, 0.65f, 0.9f},
    // Tilt, on a four-glyph class number that no placement check looks at.
    {"tilt_two_weak_digits", [](CheckPlate& p) { p = layout(200, 100, 4); p.f.is_tilted = true; set_confs(p.line1, {0.36f, 0.36f}); },
     0.9f, 0.9f, -0.3f, 0.9f},
    {"tilt_weak_letter",
     [](CheckPlate& p) {
         p = layout(200, 100, 4);
         p.f.is_tilted = true;
         // Label 11 is a letter, put where layout() placed the first digit and with the same size,
         // so only label and confidence differ. One weak letter costs nothing, whereas two weak
         // digits at the same 0.36 cost 1.2.
         p.line1[0] = glyph(11, 0.36f, 60, 10, 16, 30);
     },
     0.9f, 0.9f, 0.9f, 0.9f},
    {"tilt_without_serial",
     [](CheckPlate& p) {
         p = layout(200, 100, 4, 0);
         p.f.is_tilted = true;
         set_confs(p.line1, {0.36f, 0.36f});
     },
     0.9f, 0.9f, 0.9f, 0.9f},
    // Right ends of the two lines.
    {"class_ends_within_2_of_serial", [](CheckPlate& p) { end_at(p.line1[2], 180); end_at(p.line2[3], 182); },
     0.9f, 0.9f, 0.9f, 0.2f},
    {"class_ends_3_before_serial", [](CheckPlate& p) { end_at(p.line1[2], 180); end_at(p.line2[3], 183); },
     0.9f, 0.9f, 0.9f, 0.9f},
    {"serial_ends_at_198", [](CheckPlate& p) { end_at(p.line2[3], 198); }, 0.9f, 0.9f, 0.9f, 0.8f},
    {"serial_ends_at_197", [](CheckPlate& p) { end_at(p.line2[3], 197); }, 0.9f, 0.9f, 0.9f, 0.9f},
    // Two-glyph class number; 200 x 0.08f lies below 16.
    {"two_class_ends_185", [](CheckPlate& p) { two_class(p, 185); }, 0.9f, 0.9f, 0.5f, 0.9f},
    {"two_class_ends_184", [](CheckPlate& p) { two_class(p, 184); }, 0.9f, 0.9f, 0.9f, 0.9f},
    {"two_class_ends_149", [](CheckPlate& p) { two_class(p, 149); }, 0.9f, 0.9f, 0.2f, 0.9f},
    {"two_class_ends_150", [](CheckPlate& p) { two_class(p, 150); }, 0.9f, 0.9f, 0.9f, 0.9f},
    {"two_class_one_ends_140", [](CheckPlate& p) { two_class(p, 140, 1, 10); }, 0.9f, 0.9f, 0.9f, 0.9f},
    {"two_class_one_ends_140_tilted", [](CheckPlate& p) { two_class(p, 140, 1, 10); p.f.is_tilted = true; },
     0.9f, 0.9f, 0.8f, 0.9f},
    {"two_class_160x100", [](CheckPlate& p) { p = layout(160, 100); two_class(p, 131); }, 0.9f, 0.9f, 0.9f, 0.9f},
    {"two_class_159x100", [](CheckPlate& p) { p = layout(159, 100); two_class(p, 130); }, 0.9f, 0.9f, 0.2f, 0.9f},
    {"two_class_68x34", [](CheckPlate& p) { p = layout(68, 34); two_class(p, 55, 2, 5); }, 0.9f, 0.9f, 0.7f, 0.9f},
    {"two_class_region_margin_61", [](CheckPlate& p) { two_class(p, 180); p.f.provinceRect = {61, 10, 30, 30}; },
     0.9f, 0.9f, 0.3f, 0.9f},
    {"two_class_region_margin_60", [](CheckPlate& p) { two_class(p, 180); p.f.provinceRect = {60, 10, 30, 30}; },
     0.9f, 0.9f, 0.9f, 0.9f},
    // Three-glyph class number and the plate's proportions.
    {"three_class_130x100", [](CheckPlate& p) { p = layout(130, 100); }, 0.9f, 0.9f, 0.6f, 0.9f},
    {"three_class_129x100", [](CheckPlate& p) { p = layout(129, 100); }, 0.9f, 0.9f, 0.4f, 0.9f},
    {"three_class_160x100_from_0_96", [](CheckPlate& p) { p = layout(160, 100); }, 0.96f, 0.9f, 0.76f, 0.9f},
    {"three_class_160x100_from_0_95", [](CheckPlate& p) { p = layout(160, 100); }, 0.95f, 0.9f, 0.73f, 0.9f},
    {"three_class_160x100_from_0_92", [](CheckPlate& p) { p = layout(160, 100); }, 0.92f, 0.9f, 0.67f, 0.9f},
    {"three_class_160x100_from_0_9", [](CheckPlate& p) { p = layout(160, 100); }, 0.9f, 0.9f, 0.6f, 0.9f},
    {"three_class_68x34_one_below_0_9", [](CheckPlate& p) { p = layout(68, 34); set_confs(p.line1, {0.89f}); },
     0.9f, 0.9f, 0.6f, 0.9f},
    {"three_class_68x34_all_below_0_9_once", [](CheckPlate& p) { p = layout(68, 34); set_confs(p.line1, {0.89f, 0.89f, 0.89f}); },
     0.9f, 0.9f, 0.6f, 0.9f},
    {"three_class_68x34_all_at_0_9", [](CheckPlate& p) { p = layout(68, 34); }, 0.9f, 0.9f, 0.9f, 0.9f},
    {"three_class_120x70_last_two_weak", [](CheckPlate& p) { p = layout(120, 70); set_confs(p.line1, {0.95f, 0.85f, 0.85f}); },
     0.9f, 0.9f, 0.6f, 0.9f},
    {"three_class_120x70_last_weak", [](CheckPlate& p) { p = layout(120, 70); set_confs(p.line1, {0.95f, 0.95f, 0.85f}); },
     0.9f, 0.9f, 0.9f, 0.9f},
    {"walk_usual_plate_forgives", [](CheckPlate& p) { set_confs(p.line1, {0.8f, 0.6f, 0.9f}); }, 0.9f, 0.9f, 0.9f, 0.9f},
    {"walk_200x90", [](CheckPlate& p) { p = layout(200, 90); set_confs(p.line1, {0.8f, 0.6f, 0.9f}); },
     0.9f, 0.9f, 0.75f, 0.9f},
    // The walk stops at the 0.25 (the third 0.6 would cost 0.15 more); the spread then costs 0.3.
    {"walk_stops_at_very_weak", [](CheckPlate& p) { p = layout(200, 90); set_confs(p.line1, {0.6f, 0.25f, 0.6f}); },
     1.0f, 0.9f, 0.05f, 0.9f},
    {"walk_186x100", [](CheckPlate& p) { p = layout(186, 100); set_confs(p.line1, {0.8f, 0.6f, 0.9f}); },
     0.9f, 0.9f, 0.75f, 0.9f},
    {"walk_210x100", [](CheckPlate& p) { p = layout(210, 100); set_confs(p.line1, {0.8f, 0.6f, 0.9f}); },
     0.9f, 0.9f, 0.75f, 0.9f},
    {"walk_140x70", [](CheckPlate& p) { p = layout(140, 70); set_confs(p.line1, {0.8f, 0.6f, 0.9f}); },
     0.9f, 0.9f, 0.9f, 0.9f},
    {"walk_139x70", [](CheckPlate& p) { p = layout(139, 70); set_confs(p.line1, {0.8f, 0.6f, 0.9f}); },
     0.9f, 0.9f, 0.75f, 0.9f},
    {"spread_above_0_3", [](CheckPlate& p) { set_confs(p.line1, {0.95f, 0.9f, 0.6f}); }, 0.5f, 0.9f, 0.2f, 0.9f},
    {"spread_exactly_0_3", [](CheckPlate& p) { set_confs(p.line1, {0.9f, 0.9f, 0.6f}); }, 0.5f, 0.9f, 0.5f, 0.9f},
    {"spread_needs_conf_above_0_3", [](CheckPlate& p) { set_confs(p.line1, {0.95f, 0.9f, 0.6f}); }, 0.3f, 0.9f, 0.3f, 0.9f},
    // Wide plate.
    {"wide_285x100", [](CheckPlate& p) { p = layout(285, 100); }, 0.9f, 0.75f, 0.9f, 0.45f},
    {"wide_284x100", [](CheckPlate& p) { p = layout(284, 100); }, 0.9f, 0.75f, 0.9f, 0.75f},
    {"wide_needs_conf_above_0_7", [](CheckPlate& p) { p = layout(285, 100); }, 0.9f, 0.7f, 0.9f, 0.7f},
    // Trailing H.
    {"trailing_H_0_39", [](CheckPlate& p) { p = layout(200, 100, 4); p.line1[3].label = 13; p.line1[3].conf = 0.39f; },
     0.9f, 0.9f, 0.4f, 0.9f},
    {"trailing_H_0_4", [](CheckPlate& p) { p = layout(200, 100, 4); p.line1[3].label = 13; p.line1[3].conf = 0.4f; },
     0.9f, 0.9f, 0.9f, 0.9f},
    // Long lines.
    {"long_lines_130x100", [](CheckPlate& p) { p = layout(130, 100, 4); p.down = true; }, 0.9f, 0.9f, 0.7f, 0.7f},
    {"long_lines_160x100", [](CheckPlate& p) { p = layout(160, 100, 4); p.down = true; }, 0.9f, 0.9f, 0.85f, 0.85f},
    {"long_lines_91x50", [](CheckPlate& p) { p = layout(91, 50, 4); p.down = true; }, 0.9f, 0.9f, 0.7f, 0.7f},
    // Class number 3C7.
    {"class_3C7_capped", [](CheckPlate& p) { p.line1[0].label = 3; p.line1[1].label = 11; p.line1[2].label = 7; },
     0.7f, 0.9f, 0.9f, 0.9f},
    {"class_3C7_from_0_3", [](CheckPlate& p) { p.line1[0].label = 3; p.line1[1].label = 11; p.line1[2].label = 7; },
     0.3f, 0.9f, 0.7f, 0.9f},
    {"class_3C7_from_minus_0_2", [](CheckPlate& p) { p.line1[0].label = 3; p.line1[1].label = 11; p.line1[2].label = 7; },
     -0.2f, 0.9f, 0.2f, 0.9f},
};
// gtest builds the test names from these strings, so a row's name must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, NumberChecks, testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NumberChecks_Heights, ShortGlyphCountsOncePerTallerGlyph) {
    EXPECT_EQ(jp_short_glyph_pairs(glyph_row(1, 2, 0.9f, 0, 0, 10, 30, 20)), 0);
    JPNumLine line = glyph_row(4, 2, 0.9f, 0, 0, 10, 30, 20);
    line[3].rect.height = 20;
    // One 20-high glyph beside three 30-high ones gives three pairs, not one: the count grows with
    // the number of taller glyphs.
    EXPECT_EQ(jp_short_glyph_pairs(line), 3);
}

TEST(NumberChecks_Ratio, ZeroHeightPlateStaysDefined) {
    // The width-to-height ratio here is 200 / 0. The serial number pays 0.3 for a wide plate and
    // 0.05 for long lines, which takes 0.9 to 0.55; the class number pays only the 0.05.
    CheckPlate p = layout(200, 0);
    float small = 0.9f, num = 0.9f;
    apply_jp_num_checks({p.line1, p.line2, p.smallLen, p.numLen, p.W, p.H, p.f, p.night, true}, small, num);
    // An infinitely wide plate is a wide plate and not a short one.
    EXPECT_NEAR(num, 0.55f, 1e-6);
    EXPECT_NEAR(small, 0.85f, 1e-6);
}

}  // namespace
