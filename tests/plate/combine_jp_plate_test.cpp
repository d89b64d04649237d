// The assembly loop: how many records, in which order, with which header, size and attributes.
#include "plate/combine_jp_plate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plate_buffers.h"

namespace {

// Each plate slot gets its own region class (10 + slot) so that a record shows where it came from.
void fill_five_distinct_plates(PlateBuffers& buffers) {
    for (int slot = 0; slot < kJPPlateSlots; ++slot) {
        buffers.header(slot, {0, 0, 200, 100, 200, 100});
        // The 30x30 rectangle lies inside the region window of a 200x100 plate, so each slot
        // yields its class as text, "10" for slot 0 up to "14" for slot 4.
        buffers.candidates(slot, kJPRegionFirstSlot, {{10 + slot, 0.9f, {20, 20, 30, 30}}});
    }
}

// The requested length is limited to the range from 0 to the five plate slots: 7 and INT32_MAX
// both give five records, and negative lengths give none.
struct CountCase {
    int32_t length;
    std::size_t records;
};

// GoogleTest finds this overload by argument type and uses it to show the parameter in its output
// instead of raw bytes.
void PrintTo(const CountCase& c, std::ostream* os) { *os << "length" << c.length; }

class Plate_CombineCount : public testing::TestWithParam<CountCase> {};

TEST_P(Plate_CombineCount, OneRecordPerSlotInSlotOrderAfterExistingOnes) {
    PlateBuffers buffers;
    fill_five_distinct_plates(buffers);
    std::vector<JPPlateRecognitionResultStruct> results(1);  // the vector is appended to, never cleared
    std::strcpy(results[0].areaPlates[0], "kept");
    // The call reports success even when the length leads to no records.
    EXPECT_TRUE(combine_jp_plate(GetParam().length, &buffers.data, results));
    // Must stop the test on a mismatch, because the loop below indexes the records without
    // checking.
    ASSERT_EQ(results.size(), 1 + GetParam().records);
    EXPECT_STREQ(results[0].areaPlates[0], "kept");
    for (std::size_t i = 0; i < GetParam().records; ++i)
        EXPECT_EQ(results[1 + i].areaPlates[0], std::to_string(10 + i)) << "record " << i;
}

INSTANTIATE_TEST_SUITE_P(Counts, Plate_CombineCount,
                         testing::Values(CountCase{-3, 0}, CountCase{INT32_MIN, 0}, CountCase{0, 0},
                                         CountCase{3, 3}, CountCase{5, 5}, CountCase{7, 5},
                                         CountCase{INT32_MAX, 5}));

TEST(Plate_Combine, HeaderGivesPlateRectAndAlignedSizeUsedByTheStages) {
    PlateBuffers buffers;
    // The header holds x, y, aligned width, aligned height, plate width and plate height, in that
    // order.
    buffers.header(0, {10, 20, 160, 80, 150, 75});
    // w = 95 fits the region window of an aligned width of 160 (below 96) but not of the plate width 150.
    buffers.candidates(0, kJPRegionFirstSlot, {{7, 0.9f, {0, 0, 95, 30}}});
    std::vector<JPPlateRecognitionResultStruct> results;
    combine_jp_plate(1, &buffers.data, results);
    ASSERT_EQ(results.size(), 1u);
    const JPPlateRecognitionResultStruct& r = results[0];
    EXPECT_EQ(r.rect.x, 10);
    EXPECT_EQ(r.rect.y, 20);
    // The record ends with the plate size in its rectangle, although the region window was taken
    // from the aligned size: 160 x 0.6 = 96 lets a width of 95 in, while 150 x 0.6 = 90 would not.
    EXPECT_EQ(r.rect.width, 150);
    EXPECT_EQ(r.rect.height, 75);
    EXPECT_EQ(r.alignedPlateWidth, 160);
    EXPECT_EQ(r.alignedPlateHeight, 80);
    EXPECT_STREQ(r.areaPlates[0], "7");
}

TEST(Plate_Combine, EmptyAreasKeepTheirDefaults) {
    PlateBuffers buffers;
    buffers.header(0, {0, 0, 200, 100, 200, 100});
    std::vector<JPPlateRecognitionResultStruct> results;
    combine_jp_plate(1, &buffers.data, results);
    ASSERT_EQ(results.size(), 1u);
    const JPPlateRecognitionResultStruct& r = results[0];
    // Just the region and the kana are checked: the number stage writes its floor of 0.05 to areas
    // 1 and 3 even when it reads nothing.
    for (int area : {0, 2}) {
        EXPECT_STREQ(r.areaPlates[area], "");
        EXPECT_EQ(r.areaConfidences[area], 0.0f);
    }
    EXPECT_EQ(r.provinceRect.width, 0);
    EXPECT_EQ(r.provinceRect.x, 0);
    EXPECT_EQ(r.hiraganaRect.width, 0);
    EXPECT_EQ(r.hiraganaRect.y, 0);
    EXPECT_FALSE(r.provinceByShape);
}

// The attributes are car model, car colour, plate colour, the tilt flag and the plate quality
// flag, in that order. A plate is tilted when the fourth is exactly 1 and bad when the fifth is
// exactly 0, so values such as -1 or 2 set neither.
struct AttrCase {
    int32_t attrs[kJPAttrsPerPlate];
    bool tilted;
    bool bad;
};

void PrintTo(const AttrCase& c, std::ostream* os) {
    *os << "attrs";
    for (int32_t a : c.attrs) *os << "_" << a;
}

class Plate_CarAttr : public testing::TestWithParam<AttrCase> {};

TEST_P(Plate_CarAttr, CopiesClassesAndReadsTheFlagsExactly) {
    const AttrCase& c = GetParam();
    PlateBuffers buffers;
    // Slot 3 is used so that code reading slot 0 regardless of its argument would fail.
    std::copy_n(c.attrs, kJPAttrsPerPlate, buffers.data.attrs[3]);
    JPPlateRecognitionResultStruct record;
    get_car_attr_result(3, &buffers.data, record);
    EXPECT_EQ(record.carModelLabelId, c.attrs[0]);
    EXPECT_EQ(record.carColorLabelId, c.attrs[1]);
    EXPECT_EQ(record.plateColorLabelId, c.attrs[2]);
    EXPECT_EQ(record.is_tilted, c.tilted);
    EXPECT_EQ(record.is_bad_plate, c.bad);
}

INSTANTIATE_TEST_SUITE_P(Attrs, Plate_CarAttr,
                         testing::Values(AttrCase{{3, 5, 2, 1, 0}, true, true}, AttrCase{{3, 5, 2, 2, 1}, false, false},
                                         AttrCase{{-1, -7, 9, -1, -1}, false, false},
                                         AttrCase{{0, 0, 0, 0, 2}, false, false}));

}  // namespace
