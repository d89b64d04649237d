// The engine at its worst, through the C ABI and the real binding: a throw or a fault in every entry point,
// and every kind of hostile value in the buffers. Each call must fail cleanly or give well-formed plates, the
// next call must work as before, and (under the asan preset) nothing may be read outside a buffer or leaked.
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "reliability_fixture.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Slots 0, 1 and 2 get these rows in this order, since script_plates writes the vector by index.
std::vector<RealisticPlateRows> three_plates() {
    return {realistic_plate_rows(RealisticPlate::TwoLine), realistic_plate_rows(RealisticPlate::ShortSerial, 400),
            realistic_plate_rows(RealisticPlate::TallRegion, 800)};
}

// ---- A throw or a fault in each entry point

struct EntryFault {
    // Becomes the last part of the test's name through the lambda in the instantiation below, so
    // it must be unique there and hold only letters, digits and underscores.
    const char* name;
    int32_t entry;
    int32_t fault;
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would show the
// parameter as raw bytes.
void PrintTo(const EntryFault& c, std::ostream* os) { *os << c.name; }

class Reliability_EntryFault : public ReliabilityTest, public testing::WithParamInterface<EntryFault> {};

// A baseline recognition is taken first, then one entry point is armed and called through the C
// ABI. After the fault is cleared, all three entry points are called again, and the plates must
// match the baseline.
TEST_P(Reliability_EntryFault, FailsThatCallOnlyAndTheNextCallsWork) {
    const EntryFault& c = GetParam();
    script_plates(three_plates(), 3);
    const Recognition before = recognise();
    ASSERT_EQ(before.described.size(), 3u);

    // The setter returns -1 for an entry or kind out of range. Stopping here keeps the test from
    // going on with no fault armed.
    ASSERT_EQ(se.qvx_se_set_fault(c.entry, c.fault), 0);
    const std::vector<uint8_t>& png = small_png();
    if (c.entry == QVX_SE_ENTRY_UPDATE) {
        const char* names[] = {"plate.onnx"};
        // Starts at 0, the success value, so a non-zero rc below can only have been written by the
        // call.
        int32_t rc = 0;
        const int status = qvx_modelize("/models", 1, names, &rc);
        EXPECT_TRUE(status != QVX_OK || rc != 0) << "a failed update reported success";
        // SetUp ends with a reset and the baseline above made one recognition, so the count is
        // already 1. A second one would have come from inside qvx_modelize.
        EXPECT_EQ(se.qvx_se_calls(QVX_SE_ENTRY_RECOG), 1) << "a warm-up ran after a failed update";
    } else if (c.entry == QVX_SE_ENTRY_RECOG) {
        const Recognition r = recognise();
        // Thrown exceptions and signals must all end in this one status here, unlike the car
        // attribute branch below, where the result depends on the kind of fault.
        EXPECT_EQ(r.status, QVX_ERR_ENGINE_FAULT) << "an engine fault looked like an empty road";
        EXPECT_TRUE(r.described.empty());
    } else {
        // 99 is neither the 0 nor the 6 expected later, so a matching label shows that the call
        // wrote it.
        int32_t label = 99, ms = -1;
        const int status = qvx_detect_car_attr(png.data(), static_cast<int64_t>(png.size()), &label, &ms);
        if (c.fault == QVX_SE_FAULT_THROW_OTHER) {
            EXPECT_EQ(status, QVX_ERR_ENGINE);
        } else if (c.fault == QVX_SE_FAULT_THROW_STD) {
            // A standard exception from this entry point is expected to end as success with label
            // 0, while any other thrown type gives QVX_ERR_ENGINE and a signal gives
            // QVX_ERR_ENGINE_FAULT.
            EXPECT_EQ(status, QVX_OK);
            EXPECT_EQ(label, 0);
        } else {
            EXPECT_EQ(status, QVX_ERR_ENGINE_FAULT);
        }
    }

    // Only the fault of this entry is cleared. The scripted plates and count stay in place, which
    // is why the next recognition can be compared with the baseline.
    se.qvx_se_set_fault(c.entry, QVX_SE_FAULT_NONE);
    EXPECT_EQ(recognise().described, before.described);
    const char* names[] = {"plate.onnx"};
    int32_t rc = -1;
    EXPECT_EQ(qvx_modelize("/models", 1, names, &rc), QVX_OK);
    EXPECT_EQ(rc, 0);
    int32_t label = 99, ms = -1;
    // After a reset the scripted result is -1, so reading 6 shows that the engine's fresh answer
    // reached the caller.
    se.qvx_se_set_car_attr_result(6);
    EXPECT_EQ(qvx_detect_car_attr(png.data(), static_cast<int64_t>(png.size()), &label, &ms), QVX_OK);
    EXPECT_EQ(label, 6);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, Reliability_EntryFault,
    testing::Values(EntryFault{"update_throws_std", QVX_SE_ENTRY_UPDATE, QVX_SE_FAULT_THROW_STD},
                    EntryFault{"update_throws_other", QVX_SE_ENTRY_UPDATE, QVX_SE_FAULT_THROW_OTHER},
                    EntryFault{"update_segv", QVX_SE_ENTRY_UPDATE, QVX_SE_FAULT_SEGV},
                    EntryFault{"recog_throws_std", QVX_SE_ENTRY_RECOG, QVX_SE_FAULT_THROW_STD},
                    EntryFault{"recog_throws_other", QVX_SE_ENTRY_RECOG, QVX_SE_FAULT_THROW_OTHER},
                    EntryFault{"recog_segv", QVX_SE_ENTRY_RECOG, QVX_SE_FAULT_SEGV},
                    EntryFault{"recog_stack_overflow", QVX_SE_ENTRY_RECOG, QVX_SE_FAULT_STACK},
                    EntryFault{"car_attr_throws_std", QVX_SE_ENTRY_CAR_ATTR, QVX_SE_FAULT_THROW_STD},
                    EntryFault{"car_attr_throws_other", QVX_SE_ENTRY_CAR_ATTR, QVX_SE_FAULT_THROW_OTHER},
                    EntryFault{"car_attr_segv", QVX_SE_ENTRY_CAR_ATTR, QVX_SE_FAULT_SEGV}),
    [](const testing::TestParamInfo<EntryFault>& info) { return info.param.name; });

// ---- Hostile values in the buffers

using Rows = std::vector<RealisticPlateRows>;

// Visits each label position of each plate, including the region and kana positions before
// kJPNumberFirstSlot, so a change made through it is not limited to the number.
void every_candidate(Rows& plates, const std::function<void(RealisticPlateRows&, int)>& change) {
    for (RealisticPlateRows& p : plates)
        for (int k = 0; k < kJPLabelsPerPlate; ++k) change(p, k);
}
void every_conf(Rows& plates, float value) {
    every_candidate(plates, [value](RealisticPlateRows& p, int k) { p.confs[k] = value; });
}
// The argument q runs over x, y, width and height as 0 to 3, so a case can treat the origin (q <
// 2) and the size differently.
void every_rect_field(Rows& plates, const std::function<int32_t(int)>& value) {
    every_candidate(plates, [&value](RealisticPlateRows& p, int k) {
        for (int q = 0; q < 4; ++q) p.rects[jp_candidate_rect_pos(k) + q] = value(q);
    });
}
// The values go to the start of the rects row in the order x, y, aligned width, aligned height,
// plate width, plate height. Candidate rectangles stay as they were.
void every_header(Rows& plates, std::array<int32_t, kJPRectHeaderSize> header) {
    for (RealisticPlateRows& p : plates) std::copy(header.begin(), header.end(), p.rects);
}
// Leaves the plate rectangle in the same header alone, so the test still compares it with
// realistic values.
void aligned_size(Rows& plates, int32_t width, int32_t height) {
    for (RealisticPlateRows& p : plates) {
        p.rects[kJPRectAlignedWidth] = width;
        p.rects[kJPRectAlignedHeight] = height;
    }
}

struct HostileCase {
    const char* name;
    // Plate count the engine reports, which may disagree with the number of plates scripted.
    int32_t count;
    // Edits the rows before they are scripted. It gets five plates even when count is 3, so it
    // must cope with whatever size the vector has.
    std::function<void(Rows&)> change;
    std::size_t plates;  // records expected
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class Reliability_HostileValues : public ReliabilityTest, public testing::WithParamInterface<HostileCase> {};

// Well formed means: no NaN, region and kana texts decimal, number texts from the glyph table (or '?'),
// plate text the joined areas, rectangle texts that parse; and the plate rectangle is the engine's own.
TEST_P(Reliability_HostileValues, GiveWellFormedPlatesOrNone) {
    const HostileCase& c = GetParam();
    Rows plates = three_plates();
    // Two more plates fill slots 3 and 4, so that the cases reporting six plates or more still
    // find realistic rows in all five records they expect.
    plates.push_back(realistic_plate_rows(RealisticPlate::TwoLine, 1200));
    plates.push_back(realistic_plate_rows(RealisticPlate::ShortSerial, 1600));
    c.change(plates);
    script_plates(plates, c.count);

    // The script is not used up by a recognition, so both passes see the same rows and differ only
    // in the flag.
    for (bool verify : {false, true}) {
        const Recognition r = recognise(small_png(), verify);
        ASSERT_EQ(r.status, QVX_OK);
        ASSERT_EQ(r.described.size(), c.plates);
        for (std::size_t i = 0; i < r.described.size(); ++i) {
            EXPECT_EQ(r.problems[i], "") << r.described[i];
            // Read from the rows after the change. For header_int32_max the record must therefore
            // carry four times 2147483647, neither clamped nor dropped.
            const int32_t* h = plates[i].rects;
            const std::array<int32_t, 4> engineRect = {h[kJPRectPlateX], h[kJPRectPlateY], h[kJPRectPlateWidth],
                                                       h[kJPRectPlateHeight]};
            EXPECT_EQ(r.rects[i], engineRect);
        }
    }
}

const HostileCase kHostileCases[] = {
    {"count_int32_min", kMin, [](Rows&) {}, 0},
    {"count_minus_one", -1, [](Rows&) {}, 0},
    {"count_six", 6, [](Rows&) {}, 5},
    {"count_int32_max", kMax, [](Rows&) {}, 5},
    {"region_and_kana_labels_extreme", 3,
     [](Rows& ps) {
         for (RealisticPlateRows& p : ps)
             for (int k = 0; k < kJPNumberFirstSlot; ++k) p.labels[k] = k % 2 ? kMin : kMax;
     },
     3},
    {"number_labels_outside_the_table", 3,
     [](Rows& ps) {
         // Values on both sides of the table. -1 is left out because it would end the number
         // early; -2 is a negative label without that meaning.
         const int32_t outside[] = {20, -2, kMax, kMin, 21, -100};
         for (RealisticPlateRows& p : ps)
             for (int k = kJPNumberFirstSlot; k < kJPNumberFirstSlot + 6; ++k)
                 p.labels[k] = outside[k - kJPNumberFirstSlot];
     },
     3},
    // No -1 anywhere: the number stage must stop at the row's end.
    {"every_number_slot_filled", 3,
     [](Rows& ps) {
         for (RealisticPlateRows& p : ps)
             for (int k = kJPNumberFirstSlot; k < kJPLabelsPerPlate; ++k) {
                 // Digits 0 to 9 in turn, so each label is an ordinary one and only the length of
                 // the row is unusual.
                 p.labels[k] = k % 10;
                 p.confs[k] = 0.9f;
                 int32_t* r = p.rects + jp_candidate_rect_pos(k);
                 // A step of 9 with a width of 8 leaves one pixel between neighbours: x is 5, 14,
                 // 23 and so on.
                 r[0] = 5 + 9 * (k - kJPNumberFirstSlot);
                 // Odd k spans y 10 to 40 and even k spans y 50 to 90, so the candidates form two
                 // rows that do not overlap vertically.
                 r[1] = k % 2 ? 10 : 50;
                 r[2] = 8;
                 r[3] = k % 2 ? 30 : 40;
             }
     },
     3},
    {"confs_nan", 3, [](Rows& ps) { every_conf(ps, kNaN); }, 3},
    {"confs_plus_infinity", 3, [](Rows& ps) { every_conf(ps, kInf); }, 3},
    {"confs_minus_infinity", 3, [](Rows& ps) { every_conf(ps, -kInf); }, 3},
    {"confs_mixed_infinities_and_nan", 3,
     [](Rows& ps) {
         // Candidates 0 to 3 get +infinity, -infinity, NaN and 0.9, and the pattern repeats, so
         // ordinary and non-finite values meet within one plate.
         const float values[] = {kInf, -kInf, kNaN, 0.9f};
         every_candidate(ps, [&values](RealisticPlateRows& p, int k) { p.confs[k] = values[k % 4]; });
     },
     3},
    {"confs_largest_and_smallest", 3,
     [](Rows& ps) {
         every_candidate(ps, [](RealisticPlateRows& p, int k) {
             // Odd positions get the largest float, where adding two already overflows to
             // infinity, and even ones the smallest positive value.
             p.confs[k] = k % 2 ? std::numeric_limits<float>::max() : std::numeric_limits<float>::denorm_min();
         });
     },
     3},
    {"candidate_rects_int32_max", 3, [](Rows& ps) { every_rect_field(ps, [](int) { return kMax; }); }, 3},
    {"candidate_rects_int32_min", 3, [](Rows& ps) { every_rect_field(ps, [](int) { return kMin; }); }, 3},
    {"candidate_rects_min_origin_max_size", 3,
     [](Rows& ps) { every_rect_field(ps, [](int q) { return q < 2 ? kMin : kMax; }); }, 3},
    {"candidate_rects_max_origin_min_size", 3,
     [](Rows& ps) { every_rect_field(ps, [](int q) { return q < 2 ? kMax : kMin; }); }, 3},
    {"candidate_rects_negative_sizes", 3,
     [](Rows& ps) { every_rect_field(ps, [](int q) { return q < 2 ? 10 : -30; }); }, 3},
    {"header_int32_max", 3, [](Rows& ps) { every_header(ps, {kMax, kMax, kMax, kMax, kMax, kMax}); }, 3},
    {"header_int32_min", 3, [](Rows& ps) { every_header(ps, {kMin, kMin, kMin, kMin, kMin, kMin}); }, 3},
    {"aligned_size_zero", 3, [](Rows& ps) { aligned_size(ps, 0, 0); }, 3},
    {"aligned_width_zero", 3, [](Rows& ps) { aligned_size(ps, 0, 100); }, 3},
    {"aligned_height_zero", 3, [](Rows& ps) { aligned_size(ps, 200, 0); }, 3},
    {"aligned_size_negative", 3, [](Rows& ps) { aligned_size(ps, -200, -100); }, 3},
    {"aligned_size_int32_min", 3, [](Rows& ps) { aligned_size(ps, kMin, kMin); }, 3},
    {"attrs_extreme", 3,
     [](Rows& ps) {
         // Even attributes get the largest value and odd ones the smallest, so the tilt at index 3
         // is -2147483648 and the plate check at index 4 is 2147483647.
         for (RealisticPlateRows& p : ps)
             for (int a = 0; a < kJPAttrsPerPlate; ++a) p.attrs[a] = a % 2 ? kMin : kMax;
     },
     3},
};

INSTANTIATE_TEST_SUITE_P(Buffers, Reliability_HostileValues, testing::ValuesIn(kHostileCases),
                         [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

}  // namespace
