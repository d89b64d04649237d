// The reading of one vehicle pass voted from its single-frame readings: per area, and within the class and
// serial numbers per character, each vote weighted by the reading's confidence for that area. Tallies only:
// the state grows with the distinct readings of a pass, not with its frames.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <string>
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
        std::map<std::size_t, float> lengths;                           // class and serial numbers
        std::map<std::size_t, std::vector<std::map<char, float>>> chars; // per length, per position
    };

    std::string voted_text(int area) const;
    float voted_confidence(int area, const std::string& text) const;

    std::array<AreaTally, 4> areas_;
    std::map<JPAreaTexts, int> readings_;
};

// Whether the area is voted per character (class and serial numbers) rather than as one label.
bool jp_area_voted_per_char(int area);

} // namespace qorvax
