#include "api/pass_vote.h"

#include <algorithm>

namespace qorvax {

namespace {

constexpr int kJPAreaClassNumber = 1;
constexpr int kJPAreaSerialNumber = 3;
// A reading calibrated down to nothing still counts a little, so that a pass of weak frames is voted too.
constexpr float kJPMinVoteWeight = 0.01f;

float vote_weight(float conf) { return std::max(conf, kJPMinVoteWeight); }

// The key with the greatest weight; the first (smallest) key among equals, so that the vote is deterministic.
template <class Map>
typename Map::key_type heaviest(const Map& weights) {
    auto best = weights.begin();
    for (auto it = weights.begin(); it != weights.end(); ++it) {
        if (it->second > best->second) {
            best = it;
        }
    }
    return best->first;
}

} // namespace

bool jp_area_voted_per_char(int area) { return area == kJPAreaClassNumber || area == kJPAreaSerialNumber; }

void JPPassVote::add(const JPAreaTexts& areas, const std::array<float, 4>& areaConfidences) {
    for (int k = 0; k < 4; ++k) {
        const std::string& text = areas[k];
        if (text.empty()) {
            continue; // not read in this frame: no vote
        }
        const float weight = vote_weight(areaConfidences[k]);
        AreaTally& tally = areas_[k];
        TextTally& t = tally.texts[text];
        t.weight += weight;
        t.confSum += areaConfidences[k];
        ++t.count;
        if (jp_area_voted_per_char(k)) {
            tally.lengths[text.size()] += weight;
            std::vector<std::map<char, float>>& positions = tally.chars[text.size()];
            positions.resize(text.size());
            for (std::size_t i = 0; i < text.size(); ++i) {
                positions[i][text[i]] += weight;
            }
        }
    }
    ++readings_[areas];
}

std::string JPPassVote::voted_text(int area) const {
    const AreaTally& tally = areas_[area];
    if (tally.texts.empty()) {
        return {};
    }
    if (!jp_area_voted_per_char(area)) {
        std::map<std::string, float> weights;
        for (const auto& [text, t] : tally.texts) {
            weights[text] = t.weight;
        }
        return heaviest(weights);
    }
    const std::size_t length = heaviest(tally.lengths);
    std::string text;
    for (const std::map<char, float>& position : tally.chars.at(length)) {
        text += heaviest(position);
    }
    return text;
}

float JPPassVote::voted_confidence(int area, const std::string& text) const {
    const AreaTally& tally = areas_[area];
    if (text.empty()) {
        return 0.0f;
    }
    // How decided the vote was: the winners' share of the weight, per character where voted so.
    float share = 0.0f;
    if (jp_area_voted_per_char(area)) {
        const std::vector<std::map<char, float>>& positions = tally.chars.at(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            float total = 0.0f;
            for (const auto& [c, w] : positions[i]) {
                total += w;
            }
            share += positions[i].at(text[i]) / total;
        }
        share /= static_cast<float>(text.size());
    } else {
        float total = 0.0f;
        for (const auto& [t, tt] : tally.texts) {
            total += tt.weight;
        }
        share = tally.texts.at(text).weight / total;
    }
    // How sure the frames that read it so were; a text composed from several readings takes all of its length.
    float confSum = 0.0f;
    int count = 0;
    if (const auto exact = tally.texts.find(text); exact != tally.texts.end()) {
        confSum = exact->second.confSum;
        count = exact->second.count;
    } else {
        for (const auto& [t, tt] : tally.texts) {
            if (t.size() == text.size()) {
                confSum += tt.confSum;
                count += tt.count;
            }
        }
    }
    return share * (confSum / static_cast<float>(count));
}

JPVotedReading JPPassVote::result() const {
    JPVotedReading r;
    for (int k = 0; k < 4; ++k) {
        r.areas[k] = voted_text(k);
        r.areaConfidences[k] = voted_confidence(k, r.areas[k]);
    }
    return r;
}

int JPPassVote::agreeing(const JPAreaTexts& reading) const {
    const auto it = readings_.find(reading);
    return it == readings_.end() ? 0 : it->second;
}

} // namespace qorvax
