// The vote of one pass: labels by confidence, class and serial numbers by the weighted edit distance to all
// readings, among the readings and the per-character majorities.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/pass_vote.h"

namespace {

using qorvax::JPAreaTexts;
using qorvax::JPPassVote;

struct Reading {
    JPAreaTexts areas;
    std::array<float, 4> confidences;
};

struct VoteRow {
    const char* name;
    std::vector<Reading> readings;
    JPAreaTexts voted;
    int agreeing;
};

void PrintTo(const VoteRow& row, std::ostream* os) { *os << row.name; }

class PassVote_Table : public testing::TestWithParam<VoteRow> {};

constexpr std::array<float, 4> kSure = {0.9f, 0.9f, 0.9f, 0.9f};
constexpr std::array<float, 4> kUnsure = {0.3f, 0.3f, 0.3f, 0.3f};
constexpr std::array<float, 4> kFloor = {0.05f, 0.05f, 0.05f, 0.05f};    // the calibration's floor
constexpr std::array<float, 4> kMarkedDown = {0.9f, 0.15f, 0.9f, 0.9f}; // the class number's form marked down
constexpr std::array<float, 4> kDoubtful = {-0.07f, -0.07f, -0.07f, -0.07f};
constexpr std::array<float, 4> kSure85 = {0.85f, 0.85f, 0.85f, 0.85f};
constexpr std::array<float, 4> kMiddling = {0.55f, 0.55f, 0.55f, 0.55f};

const VoteRow kVoteRows[] = {
    {"single_reading_is_its_own_vote", {{{"12", "330", "3", "2015"}, kSure}}, {"12", "330", "3", "2015"}, 1},
    // Each frame misreads a different digit; no frame is right, the characters' majorities are.
    {"per_character_majority_beats_every_frame",
     {{{"12", "330", "3", "2815"}, kSure},
      {{"12", "330", "3", "2016"}, kSure},
      {{"12", "380", "3", "2015"}, kSure},
      {{"12", "330", "3", "7015"}, kSure}},
     {"12", "330", "3", "2015"},
     0},
    {"confident_reading_outweighs_two_weak_ones",
     {{{"12", "330", "3", "2015"}, kSure}, {{"12", "330", "3", "2016"}, kUnsure}, {{"12", "330", "3", "2016"}, kUnsure}},
     {"12", "330", "3", "2015"},
     1},
    // The length is voted first, so that a dropped digit does not shift the others.
    {"dropped_character_loses_the_length_vote",
     {{{"12", "330", "3", "2015"}, kSure}, {{"12", "33", "3", "215"}, kSure}, {{"12", "330", "3", "2015"}, kSure}},
     {"12", "330", "3", "2015"},
     2},
    // A frame read sure of a glyph that is not there (the class number's calibration rarely rises above its
    // floor, also where it reads right); the many that agree win.
    {"a_sure_frame_with_an_added_glyph_loses_to_many_that_agree",
     {{{"12", "H31", "3", "2015"}, kSure},
      {{"12", "31", "3", "2015"}, kFloor},
      {{"12", "31", "3", "2015"}, kFloor},
      {{"12", "31", "3", "2015"}, kFloor},
      {{"12", "31", "3", "2015"}, kFloor},
      {{"12", "31", "3", "2015"}, kFloor},
      {{"12", "31", "3", "2015"}, kFloor}},
     {"12", "31", "3", "2015"},
     6},
    // Longer readings outweigh the right ones, but each adds a different stray glyph: no length majority.
    {"stray_glyphs_that_disagree_do_not_lengthen_the_number",
     {{{"12", "20", "3", "2015"}, kFloor},
      {{"12", "20", "3", "2015"}, kFloor},
      {{"12", "20", "3", "2015"}, kFloor},
      {{"12", "L20", "3", "2015"}, kUnsure},
      {{"12", "H20", "3", "2015"}, kUnsure},
      {{"12", "K20", "3", "2015"}, kUnsure}},
     {"12", "20", "3", "2015"},
     3},
    // Below zero, the calibration's penalties found a reading doubtful: three such frames count less than one
    // weak one.
    {"readings_calibrated_below_zero_count_little",
     {{{"12", "330", "3", "2015"}, kDoubtful}, {{"12", "330", "3", "2015"}, kDoubtful},
      {{"12", "330", "3", "2015"}, kDoubtful}, {{"12", "330", "3", "2016"}, kFloor}},
     {"12", "330", "3", "2016"},
     1},
    // Region and kana confidences tell right readings from wrong ones: two sure frames beat three middling ones
    // (by frame counts, or with the number areas' base weight, the three would win).
    {"labels_vote_by_confidence_alone",
     {{{"12", "330", "8", "2015"}, kSure85},
      {{"12", "330", "8", "2015"}, kSure85},
      {{"12", "330", "19", "2015"}, kMiddling},
      {{"12", "330", "19", "2015"}, kMiddling},
      {{"12", "330", "19", "2015"}, kMiddling}},
     {"12", "330", "8", "2015"},
     2},
    // Sure frames outweigh the others, but what they read no plate carries: a class number that begins with
    // a letter, a serial number short of four digits.
    {"forms_no_plate_carries_are_not_voted",
     {{{"12", "H31", "3", "201"}, kSure}, {{"12", "H31", "3", "201"}, kSure}, {{"12", "31", "3", "2015"}, kFloor},
      {{"12", "31", "3", "2015"}, kFloor}},
     {"12", "31", "3", "2015"},
     2},
    // The calibration floors a class number marked down for its form at 0.15, above a well-formed reading's
    // floor: a leading zero, a letter after one digit.
    {"class_numbers_marked_down_for_their_form_count_as_doubtful",
     {{{"12", "075", "3", "2015"}, kMarkedDown},
      {{"12", "075", "3", "2015"}, kMarkedDown},
      {{"12", "075", "3", "2015"}, kMarkedDown},
      {{"12", "75", "3", "2015"}, kFloor},
      {{"12", "75", "3", "2015"}, kFloor}},
     {"12", "75", "3", "2015"},
     2},
    {"a_letter_after_one_digit_counts_as_doubtful",
     {{{"12", "8L", "3", "2015"}, kMarkedDown},
      {{"12", "8L", "3", "2015"}, kMarkedDown},
      {{"12", "8L", "3", "2015"}, kMarkedDown},
      {{"12", "8ML", "3", "2015"}, kFloor},
      {{"12", "8ML", "3", "2015"}, kFloor}},
     {"12", "8ML", "3", "2015"},
     2},
    // Region and kana are class labels: voted whole ("12" against "21" is no character majority).
    {"labels_are_voted_whole",
     {{{"12", "330", "3", "2015"}, kSure}, {{"21", "330", "3", "2015"}, kUnsure}, {{"12", "330", "31", "2015"}, kUnsure}},
     {"12", "330", "3", "2015"},
     1},
    {"unread_areas_do_not_vote",
     {{{"", "330", "", "2015"}, kSure}, {{"12", "", "3", ""}, kUnsure}},
     {"12", "330", "3", "2015"},
     0},
    {"nothing_read_gives_empty_areas", {{{"", "", "", ""}, kSure}}, {"", "", "", ""}, 1},
    // A calibrated confidence may fall below 0; such a reading still votes a little.
    {"negative_confidences_still_vote", {{{"12", "330", "3", "2015"}, {-0.2f, -0.2f, -0.2f, -0.2f}}},
     {"12", "330", "3", "2015"}, 1},
};

TEST_P(PassVote_Table, VotesAndCountsAgreement) {
    const VoteRow& row = GetParam();
    JPPassVote vote;
    for (const Reading& r : row.readings) {
        vote.add(r.areas, r.confidences);
    }
    const qorvax::JPVotedReading result = vote.result();
    EXPECT_EQ(result.areas, row.voted);
    EXPECT_EQ(vote.agreeing(result.areas), row.agreeing);
    for (int k = 0; k < 4; ++k) {
        if (result.areas[k].empty()) {
            EXPECT_EQ(result.areaConfidences[k], 0.0f);
        } else {
            EXPECT_GE(result.areaConfidences[k], -0.2f);
            EXPECT_LE(result.areaConfidences[k], 0.9f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PassVote_Table, testing::ValuesIn(kVoteRows),
                         [](const testing::TestParamInfo<VoteRow>& info) { return std::string(info.param.name); });

TEST(PassVote_Confidence, FallsWithDisagreement) {
    JPPassVote unanimous;
    JPPassVote split;
    for (int i = 0; i < 4; ++i) {
        unanimous.add({"12", "330", "3", "2015"}, kSure);
        split.add({"12", "330", "3", i < 3 ? "2015" : "2016"}, kSure);
    }
    EXPECT_FLOAT_EQ(unanimous.result().areaConfidences[3], 0.9f);
    // The last digit won three votes of four: a quarter of one character's share lost.
    EXPECT_FLOAT_EQ(split.result().areaConfidences[3], 0.9f * (3.0f + 0.75f) / 4.0f);
    EXPECT_FLOAT_EQ(split.result().areaConfidences[1], 0.9f);
}

} // namespace
