// Conversion of a native plate record into a calibrated result: each row is one record in and one result out.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "api/result_conversion.h"
#include "api/result_gen.h"

namespace {

using qorvax::JPPlateRecognitionResult;

// One case of the table: the leading fields fill a record, verifyBadPlate goes to jp_make_result
// beside it, and the expected fields describe the result. The arrays share one index, the area
// number, so slot 3 of texts, confs and expectedConfs belong together.
struct CalibrationRow {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    // Entries must not be null, since make_record hands each one to strncpy; a missing area is an
    // empty string.
    std::array<const char*, 4> texts;
    std::array<float, 4> confs;
    bool tilted;
    bool recordBad;
    bool verifyBadPlate;
    // Values after calibration, which can fall below zero, as the empty record's -0.07 shows.
    std::array<float, 4> expectedConfs;
    float expectedConf;
    const char* expectedPlateNumber;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the row's namespace;
// without it a failure would print the row as raw bytes.
void PrintTo(const CalibrationRow& row, std::ostream* os) { *os << row.name; }

JPPlateRecognitionResultStruct make_record(const CalibrationRow& row) {
    JPPlateRecognitionResultStruct record;
    for (int k = 0; k < 4; ++k) {
        // strncpy writes kJPAreaTextSize - 1 bytes, zero-filling after a shorter text, so the
        // buffer's last byte keeps the value the record was constructed with.
        std::strncpy(record.areaPlates[k], row.texts[k], kJPAreaTextSize - 1);
        record.areaConfidences[k] = row.confs[k];
    }
    record.is_tilted = row.tilted;
    record.is_bad_plate = row.recordBad;
    return record;
}

const CalibrationRow kRows[] = {
    {"clean_plate_second_pass_unchanged", {"12", "500", "3", "1234"}, {0.9f, 0.95f, 0.9f, 0.95f}, false, false,
     false, {0.9f, 0.95f, 0.9f, 0.95f}, 0.925f, "1250031234"},
    {"weak_serial_cascade_then_gen_cut", {"12", "500", "3", "1234"}, {0.9f, 0.9f, 0.9f, 0.6f}, false, false,
     false, {0.78f, 0.78f, 0.78f, 0.1f}, 0.61f, "1250031234"},
    {"weak_class_number_second_pass", {"12", "500", "3", "1234"}, {1.0f, 0.6f, 1.0f, 1.0f}, false, false, false,
     {0.9f, 0.5f, 0.9f, 0.9f}, 0.8f, "1250031234"},
    {"kana_missing_space_and_after_gen_penalty", {"12", "500", "", "1234"}, {0.9f, 0.9f, 0.0f, 0.9f}, false,
     false, false, {0.66f, 0.66f, 0.05f, 0.66f}, 0.5975f, "12500 1234"},
    {"bad_plate_verified", {"12", "500", "3", "1234"}, {0.9f, 0.9f, 0.9f, 0.9f}, false, true, true,
     {0.63f, 0.63f, 0.63f, 0.75f}, 0.66f, "1250031234"},
    {"bad_plate_not_verified", {"12", "500", "3", "1234"}, {0.9f, 0.9f, 0.9f, 0.9f}, false, true, false,
     {0.9f, 0.9f, 0.9f, 0.9f}, 0.9f, "1250031234"},
    {"good_plate_verified_weak_region", {"12", "500", "3", "1234"}, {0.6f, 0.9f, 0.9f, 0.9f}, false, false, true,
     {0.4f, 0.58f, 0.58f, 0.58f}, 0.625f, "1250031234"},
    {"class_number_zero_letter_both_rules", {"12", "0A", "3", "1234"}, {0.9f, 0.9f, 0.9f, 0.9f}, false, false,
     false, {0.78f, 0.15f, 0.78f, 0.78f}, 0.6225f, "120A31234"},
    {"class_number_zero_digit_one_rule", {"12", "07", "3", "1234"}, {0.9f, 0.9f, 0.9f, 0.9f}, false, false,
     false, {0.78f, 0.1f, 0.78f, 0.78f}, 0.61f, "120731234"},
    {"short_serial", {"12", "500", "3", "123"}, {0.9f, 0.9f, 0.9f, 0.9f}, false, false, false,
     {0.68f, 0.68f, 0.68f, 0.4f}, 0.61f, "125003123"},
    {"empty_record_goes_negative", {"", "", "", ""}, {0.0f, 0.0f, 0.0f, 0.0f}, false, false, false,
     {-0.07f, -0.07f, 0.05f, -0.07f}, 0.05f, "    "},
    {"tilted_plate", {"12", "500", "3", "1234"}, {0.9f, 0.95f, 0.9f, 0.95f}, true, false, false,
     {0.885f, 0.935f, 0.885f, 0.935f}, 0.91f, "1250031234"},
    // 0.7f is not below the single-precision 0.7 (it is below the double-precision one).
    {"region_exactly_single_precision_0_7", {"12", "500", "3", "1234"}, {0.7f, 0.9f, 0.9f, 0.9f}, false, false,
     false, {0.7f, 0.9f, 0.9f, 0.9f}, 0.85f, "1250031234"},
    // Likewise 0.65f is not below the single-precision 0.65 of the good-plate rule.
    {"verified_region_exactly_single_precision_0_65", {"12", "500", "3", "1234"}, {0.65f, 0.9f, 0.9f, 0.9f},
     false, false, true, {0.65f, 0.82f, 0.82f, 0.82f}, 0.7775f, "1250031234"},
    // Multi-byte class number: two characters, the second not a digit, counted as characters not bytes.
    {"two_character_class_number_in_utf8", {"12", "5\xe3\x81\x82", "3", "1234"}, {0.9f, 0.9f, 0.9f, 0.9f}, false,
     false, false, {0.78f, 0.1f, 0.78f, 0.78f}, 0.61f, "125\xe3\x81\x82" "31234"},
};

class Api_Calibration : public testing::TestWithParam<CalibrationRow> {};

TEST_P(Api_Calibration, RecordInResultOut) {
    const CalibrationRow& row = GetParam();
    const JPPlateRecognitionResult r = qorvax::jp_make_result(make_record(row), row.verifyBadPlate);
    for (int k = 0; k < 4; ++k) {
        // The tolerance absorbs float rounding yet stays far below the smallest adjustment in the
        // table, the 0.015 taken off by a tilted plate.
        EXPECT_NEAR(r.areaConfidences[k], row.expectedConfs[k], 5e-4) << "area " << k;
    }
    EXPECT_NEAR(r.conf, row.expectedConf, 5e-4);
    EXPECT_EQ(r.PlateNumber, row.expectedPlateNumber);
    // The flag survives only when the record sets it and verification is requested, so
    // bad_plate_not_verified expects false.
    EXPECT_EQ(r.is_bad_plate, row.recordBad && row.verifyBadPlate);
}

INSTANTIATE_TEST_SUITE_P(Rows, Api_Calibration, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<CalibrationRow>& info) { return info.param.name; });

// The average of 0.9, 0.5, 0.9, 0.9 lands just below 0.8 only when the running sum is rounded to float after
// every addition.
TEST(Api_CalibrationPrecision, SecondPassAverageStaysBelowPointEight) {
    // Picked by position: this must remain the weak_class_number_second_pass row, so insert new
    // rows after it.
    CalibrationRow row = kRows[2];
    const JPPlateRecognitionResult r = qorvax::jp_make_result(make_record(row), false);
    // A strict comparison is needed here, because the 5e-4 tolerance of the table test would also
    // accept 0.8 itself.
    EXPECT_LT(r.conf, 0.8f);
}

TEST(Api_ResultValid, LowersAllWhenOneIsBelowPointOne) {
    JPPlateRecognitionResult r;
    r.areaConfidences = {0.9f, 0.05f, 0.9f, 0.9f};
    r.conf = 0.7f;
    r.PlateNumber = "kept";
    // The 0.05 triggers the lowering but is itself kept, and conf is recomputed from the lowered
    // values: (3 * 0.3 + 0.05) / 4 = 0.2375.
    r.valid();
    EXPECT_NEAR(r.areaConfidences[0], 0.3f, 1e-6);
    EXPECT_FLOAT_EQ(r.areaConfidences[1], 0.05f);
    EXPECT_NEAR(r.conf, 0.2375f, 1e-6);
    EXPECT_EQ(r.PlateNumber, "kept");

    // The limit is strict, so exactly 0.1f must change nothing. Both inputs are set again because
    // the first call overwrote them.
    r.areaConfidences = {0.9f, 0.1f, 0.9f, 0.9f};
    r.conf = 0.7f;
    r.valid();
    EXPECT_EQ(r.areaConfidences, (std::array<float, 4>{0.9f, 0.1f, 0.9f, 0.9f}));
    EXPECT_EQ(r.conf, 0.7f);
}

TEST(Api_Conversion, CopiesFieldsAndWritesRectangleTexts) {
    JPPlateRecognitionResultStruct record;
    std::strcpy(record.areaPlates[0], "12");
    // The negative coordinate checks that the sign reaches the rectangle text.
    record.provinceRect = {-1, 2, 30, 40};
    // Rectangle lists that are already text must come through unchanged, with their trailing bar.
    record.smallNumRects = "1,2,3,4|5,6,7,8|";
    record.numRects = "9,9,9,9|";
    record.rect = {10, 20, 300, 150};
    record.carModelLabelId = 4;
    record.carColorLabelId = 5;
    record.plateColorLabelId = 2;
    record.alignedPlateWidth = 240;
    record.alignedPlateHeight = 120;
    record.is_tilted = true;
    record.is_bad_plate = true;

    const JPPlateRecognitionResult r = qorvax::jp_convert_record(record, false);
    EXPECT_EQ(r.characterRect[0], "-1,2,30,40");
    EXPECT_EQ(r.characterRect[1], "1,2,3,4|5,6,7,8|");
    // No kana rectangle was set, so the text shows the record's default of four zeros rather than
    // being empty.
    EXPECT_EQ(r.characterRect[2], "0,0,0,0");
    EXPECT_EQ(r.characterRect[3], "9,9,9,9|");
    EXPECT_EQ(r.rect, (std::array<int32_t, 4>{10, 20, 300, 150}));
    EXPECT_EQ(r.areaPlates[0], "12");
    EXPECT_EQ(r.carModelLabelId, 4);
    EXPECT_EQ(r.carColorLabelId, 5);
    EXPECT_EQ(r.plateColorLabelId, 2);
    EXPECT_EQ(r.alignedPlateWidth, 240);
    EXPECT_EQ(r.alignedPlateHeight, 120);
    EXPECT_TRUE(r.is_tilted);
    // The record says bad, but the second argument is false, so the flag is dropped.
    EXPECT_FALSE(r.is_bad_plate);
    EXPECT_EQ(r.processingTime, 0);
}

// A record text that fills its whole buffer without a NUL is read up to the buffer's end, never past it.
TEST(Api_Conversion, UnterminatedAreaTextStopsAtBufferEnd) {
    JPPlateRecognitionResultStruct record;
    // Leaves no terminator in the buffer, so the expected text is one character longer than the
    // longest that make_record can write.
    std::memset(record.areaPlates[1], '7', kJPAreaTextSize);
    const JPPlateRecognitionResult r = qorvax::jp_convert_record(record, false);
    EXPECT_EQ(r.areaPlates[1], std::string(kJPAreaTextSize, '7'));
}

} // namespace
