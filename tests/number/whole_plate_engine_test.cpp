// Whole plates read through the real binding from the scripted engine: what the number stage stores in the
// plate records of a recognition call.
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace {

// Region 17 in the upper left (30 high, so serial glyphs need 36) and kana 3 in the lower left.
void region_and_kana(ScriptedEngine& se) {
    se.qvx_se_set_candidate(0, 0, 17, 0.9f, 10, 10, 60, 30);
    se.qvx_se_set_candidate(0, 5, 3, 0.9f, 5, 55, 30, 30);
}

void num(ScriptedEngine& se, int& k, int label, float conf, int x, int y, int w, int h) {
    se.qvx_se_set_candidate(0, kJPNumberFirstSlot + k++, label, conf, x, y, w, h);
}

// Class number 330 beside the region.
void class_330(ScriptedEngine& se, int& k) {
    num(se, k, 3, 0.95f, 90, 10, 20, 30);
    num(se, k, 3, 0.95f, 115, 10, 20, 30);
    num(se, k, 0, 0.95f, 140, 10, 20, 30);
}

// Class number 330 beside the region, serial number 1234 beside the kana.
void plate_330_1234(ScriptedEngine& se, int& k) {
    class_330(se, k);
    for (int j = 0; j < 4; ++j) num(se, k, j + 1, 0.9f, 40 + 35 * j, 50, 25, 40);
}

struct PlateCase {
    const char* name;
    void (*script)(ScriptedEngine&);
    const char* small;
    const char* num;
    float smallConf;
    float numConf;
    float kanaConf;
};

class NumberWholePlate : public EngineTest, public testing::WithParamInterface<PlateCase> {};

TEST_P(NumberWholePlate, RecordHoldsBothNumbers) {
    const PlateCase& c = GetParam();
    se.qvx_se_set_plate_count(1);
    se.qvx_se_set_header(0, 300, 200, 200, 100, 190, 95);
    c.script(se);
    load_full_engine();
    ASSERT_TRUE(recognise());
    ASSERT_EQ(results.size(), 1u);
    const JPPlateRecognitionResultStruct& r = results[0];
    EXPECT_STREQ(r.areaPlates[1], c.small);
    EXPECT_STREQ(r.areaPlates[3], c.num);
    EXPECT_NEAR(r.areaConfidences[1], c.smallConf, 1e-6);
    EXPECT_NEAR(r.areaConfidences[3], c.numConf, 1e-6);
    EXPECT_NEAR(r.areaConfidences[2], c.kanaConf, 1e-6);
}

const PlateCase kPlateCases[] = {
    {"plain_two_line_plate",
     [](ScriptedEngine& se) {
         region_and_kana(se);
         int k = 0;
         plate_330_1234(se, k);
     },
     "330", "1234", 0.95f, 0.9f, 0.9f},
    // A tall region glyph marks a plate whose single line of four is the serial number; no kana was found.
    {"shape_path_plate",
     [](ScriptedEngine& se) {
         se.qvx_se_set_candidate(0, 0, 17, 0.5f, 5, 30, 20, 60);
         int k = 0;
         for (int j = 0; j < 4; ++j) num(se, k, j + 5, 0.9f, 40 + 35 * j, 30, 25, 40);
     },
     "", "5678", 0.95f, 0.9f, 0.95f},
    {"leading_zeros_plain_fill",
     [](ScriptedEngine& se) {
         region_and_kana(se);
         int k = 0;
         for (int i = 0; i < 3; ++i) num(se, k, 2, 0.95f, 90 + 20 * i, 10, 20, 30);
         num(se, k, 5, 0.9f, 110, 50, 20, 40);
         num(se, k, 7, 0.9f, 146, 50, 20, 40);  // starts within 5 of the class number's right edge
     },
     "222", "0057", 0.95f, 0.9f, 0.9f},
    // One glyph pitch fits between the region's left edge and the first serial glyph: a short serial number.
    {"leading_zeros_spaced_fill",
     [](ScriptedEngine& se) {
         region_and_kana(se);
         int k = 0;
         num(se, k, 2, 0.95f, 110, 10, 20, 30);
         num(se, k, 2, 0.95f, 130, 10, 20, 30);
         num(se, k, 5, 0.9f, 60, 50, 20, 40);
         num(se, k, 7, 0.9f, 100, 50, 20, 40);
     },
     "22", "057", 0.95f, 0.05f, 0.9f},
    // Two lower glyphs above the class number form a line of their own that overlaps it and is merged away.
    {"third_noise_line",
     [](ScriptedEngine& se) {
         int k = 0;
         num(se, k, 8, 0.9f, 10, 8, 15, 16);
         num(se, k, 8, 0.9f, 30, 8, 15, 16);
         plate_330_1234(se, k);
     },
     "330", "1234", 0.95f, 0.9f, 0.0f},
    // A weak "0" and an "8" at one serial position: the "8" wins, the line pays for the doubt.
    {"competing_glyphs_at_one_position",
     [](ScriptedEngine& se) {
         region_and_kana(se);
         int k = 0;
         class_330(se, k);
         num(se, k, 1, 0.9f, 40, 50, 25, 40);
         num(se, k, 0, 0.79f, 75, 50, 25, 40);
         num(se, k, 8, 0.5f, 75, 50, 25, 40);
         num(se, k, 3, 0.9f, 110, 50, 25, 40);
         num(se, k, 4, 0.9f, 145, 50, 25, 40);
     },
     "330", "1834", 0.9f, 0.7f, 0.9f},
    {"no_number_glyphs", [](ScriptedEngine& se) { region_and_kana(se); }, "", "", 0.05f, 0.05f, 0.9f},
};
INSTANTIATE_TEST_SUITE_P(Cases, NumberWholePlate, testing::ValuesIn(kPlateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, NumberRectanglesFollowTheGlyphsRead) {
    se.qvx_se_set_plate_count(2);
    for (int slot = 0; slot < 2; ++slot) se.qvx_se_set_header(slot, 0, 0, 200, 100, 200, 100);
    region_and_kana(se);
    int k = 0;
    plate_330_1234(se, k);
    se.qvx_se_set_candidate(1, kJPNumberFirstSlot, 5, 0.9f, 40, 50, 25, 40);  // a lone glyph: nothing read
    load_full_engine();
    ASSERT_TRUE(recognise());
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].smallNumRects, "90,10,20,30|115,10,20,30|140,10,20,30|");
    EXPECT_EQ(results[0].numRects, "40,50,25,40|75,50,25,40|110,50,25,40|145,50,25,40|");
    EXPECT_EQ(results[1].smallNumRects, "");
    EXPECT_EQ(results[1].numRects, "");
    EXPECT_STREQ(results[1].areaPlates[3], "");
}

}  // namespace
