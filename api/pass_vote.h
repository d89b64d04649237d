// The reading of one vehicle pass voted from its single-frame readings: per area, each vote weighted by the
// reading's confidence for that area. Region and kana are voted as whole labels; a class or serial number is
// the text nearest, in weighted edit distance, to all of the pass's readings of it, among those readings and
// the per-character majorities of each length, so that a dropped or added glyph neither shifts the others nor
// lets a few sure frames outvote many that agree. Tallies only: the state grows with the distinct readings of
// a pass, not with its frames.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qorvax {

using JPAreaTexts = std::array<std::string, 4>;

struct JPVotedReading {
    JPAreaTexts areas;                             // "" where no reading had the area
    std::array<float, 4> areaConfidences = {0.0f, 0.0f, 0.0f, 0.0f};
};

class JPPassVote {
public:
    void add(const JPAreaTexts& areas, const std::array<float, 4>& areaConfidences);
    JPVotedReading result() const;
    // Readings added whose four areas are all those of `reading`.
    int agreeing(const JPAreaTexts& reading) const;

private:
    struct TextTally {
        float weight = 0.0f;   // the votes' weights
        float confSum = 0.0f;  // their confidences, for the mean of those that agree
        int count = 0;
    };
    struct AreaTally {
        std::map<std::string, TextTally> texts;
        // Class and serial numbers: the weight of each character, per length and position.
        std::map<std::size_t, std::vector<std::map<char, float>>> chars;
    };

    std::string voted_text(int area) const;
    float voted_confidence(int area, const std::string& text) const;

    std::array<AreaTally, 4> areas_;
    std::map<JPAreaTexts, int> readings_;
};

// Whether the area is voted per character (class and serial numbers) rather than as one label.
bool jp_area_voted_per_char(int area);
// Characters inserted, deleted or replaced to turn one text into the other.
std::size_t jp_edit_distance(std::string_view a, std::string_view b);

} // namespace qorvax
