// Agreement between readings of one plate: the reading the others bear out wins, ties keep the first, a
// class-number glyph the core would drop is no part of a reading, and only a reading sure in every area
// and glyph needs no second look.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "reading_agreement.h"

namespace {

using qorvax::cpu::Glyph;
using qorvax::cpu::PlateReading;

std::vector<Glyph> line(const std::string& digits, float confidence = 0.95f) {
    std::vector<Glyph> out;
    for (char c : digits) {
        Glyph g;
        g.best = {c - '0', confidence};
        g.confidence = confidence;
        out.push_back(g);
    }
    return out;
}

PlateReading reading(int region, int kana, const std::string& classNumber, const std::string& serial) {
    PlateReading r;
    if (region >= 0) r.regions = {{region, 0.95f}};
    if (kana >= 0) r.kana = {{kana, 0.95f}};
    r.classNumber = line(classNumber);
    r.serial = line(serial);
    return r;
}

size_t agreed(const PlateReading& a, const PlateReading& b, const PlateReading& c) {
    return qorvax::cpu::most_agreed_reading({&a, &b, &c});
}

} // namespace

TEST(ReadingAgreement, TheReadingTheOthersBearOutWins) {
    EXPECT_EQ(agreed(reading(3, 7, "225", "2893"), reading(3, 7, "226", "2893"), reading(3, 7, "226", "2893")), 1u);
    EXPECT_EQ(agreed(reading(3, 7, "226", "2893"), reading(3, 7, "225", "2893"), reading(3, 7, "226", "2893")), 0u);
    // Each disagrees with the others in one area: the first stands.
    EXPECT_EQ(agreed(reading(3, 7, "226", "2893"), reading(4, 7, "226", "2893"), reading(3, 8, "226", "2893")), 0u);
    // A missing region is a reading of its own, not a match for any other.
    EXPECT_EQ(agreed(reading(-1, 7, "226", "2893"), reading(3, 7, "226", "2893"), reading(3, 7, "226", "2893")), 1u);

    // The first reading's last class-number glyph is below what the core keeps: it reads 22, as the second does.
    PlateReading faint = reading(3, 7, "22", "2893");
    faint.classNumber.push_back(line("6", 0.2f).front());
    EXPECT_EQ(agreed(reading(3, 7, "226", "2893"), faint, reading(3, 7, "22", "2893")), 1u);
}

TEST(ReadingAgreement, OnlyAReadingSureEverywhereNeedsNoSecondLook) {
    const PlateReading sure = reading(3, 7, "226", "2893");
    EXPECT_TRUE(qorvax::cpu::reads_surely(sure, 0.9f));

    PlateReading glyph = sure;
    glyph.serial[2].confidence = 0.89f;
    PlateReading region = sure;
    region.regions.front().prob = 0.5f;
    PlateReading noKana = sure;
    noKana.kana.clear();
    PlateReading nan = sure;
    nan.classNumber[0].confidence = std::nanf("");
    for (const PlateReading* unsure : {&glyph, &region, &noKana, &nan}) {
        EXPECT_FALSE(qorvax::cpu::reads_surely(*unsure, 0.9f));
    }
}
