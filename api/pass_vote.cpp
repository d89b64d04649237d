#include "api/pass_vote.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace qorvax {

namespace {

constexpr int kJPAreaClassNumber = 1;
constexpr int kJPAreaSerialNumber = 3;
// What a class or serial number read with a positive confidence counts besides that confidence. Class numbers
// are calibrated to the floor in most frames, also where they read right, and a frame or two read sure of a
// glyph that is not there: voted by confidence alone, those few frames outvote all the others. Region and kana
// confidences do tell right readings from wrong ones, and vote alone.
constexpr float kJPNumberBaseVoteWeight = 0.25f;
// What a reading calibrated below zero counts: its penalties found it doubtful, so little, but not nothing,
// so that a pass of such frames is voted too.
constexpr float kJPDoubtfulVoteWeight = 0.01f;
// The heaviest distinct readings of a number area that stand as candidates of the vote, besides the
// per-character majorities; every reading still counts in the distance of each candidate.
constexpr std::size_t kJPMaxWholeCandidates = 16;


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

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether a class or serial number has a form that plates carry: a class number of one to three characters
// that begins with a digit other than 0, with letters only in a three-character one, after the first digit
// (the calibration marks down a leading zero and a letter after one digit); a serial number of four digits
// (leading zeros included).
bool plate_form(int area, const std::string& text) {
    if (area == kJPAreaClassNumber) {
        return !text.empty() && text.size() <= 3 && is_digit(text[0]) && text[0] != '0' &&
               (text.size() != 2 || is_digit(text[1]));
    }
    return text.size() == 4 && std::all_of(text.begin(), text.end(), is_digit);
}

float vote_weight(int area, const std::string& text, float conf) {
    if (!jp_area_voted_per_char(area)) {
        return conf <= 0.0f ? kJPDoubtfulVoteWeight : conf;
    }
    // The calibration floors a class number that it marked down for its form at 0.15, above the floor of a
    // well-formed reading; such a reading is doubtful whatever its confidence.
    if (conf <= 0.0f || !plate_form(area, text)) {
        return kJPDoubtfulVoteWeight;
    }
    return kJPNumberBaseVoteWeight + conf;
}

} // namespace

std::size_t jp_edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

void JPPassVote::add(const JPAreaTexts& areas, const std::array<float, 4>& areaConfidences) {
    for (int k = 0; k < 4; ++k) {
        const std::string& text = areas[k];
        if (text.empty()) {
            continue; // not read in this frame: no vote
        }
        const float weight = vote_weight(k, text, areaConfidences[k]);
        AreaTally& tally = areas_[k];
        TextTally& t = tally.texts[text];
        t.weight += weight;
        t.confSum += areaConfidences[k];
        ++t.count;
        if (jp_area_voted_per_char(k)) {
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
    std::vector<std::pair<float, std::string>> candidates;
    for (const auto& [length, positions] : tally.chars) {
        std::string majority;
        for (const std::map<char, float>& position : positions) {
            majority += heaviest(position);
        }
        const auto read = tally.texts.find(majority);
        candidates.emplace_back(read == tally.texts.end() ? 0.0f : read->second.weight, std::move(majority));
    }
    std::vector<std::pair<float, std::string>> whole;
    for (const auto& [text, t] : tally.texts) {
        whole.emplace_back(t.weight, text);
    }
    std::stable_sort(whole.begin(), whole.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    whole.resize(std::min(whole.size(), kJPMaxWholeCandidates));
    candidates.insert(candidates.end(), whole.begin(), whole.end());
    // A text that no plate carries is voted only where nothing else was read.
    if (std::any_of(candidates.begin(), candidates.end(), [area](const auto& c) { return plate_form(area, c.second); })) {
        std::erase_if(candidates, [area](const auto& c) { return !plate_form(area, c.second); });
    }
    // The least weighted distance to all readings; among equals the candidate read with the most weight, then
    // the first in text order, so that the vote is deterministic.
    const std::string* best = nullptr;
    float bestCost = std::numeric_limits<float>::infinity();
    float bestWeight = 0.0f;
    for (const auto& [weight, candidate] : candidates) {
        float cost = 0.0f;
        for (const auto& [text, t] : tally.texts) {
            cost += t.weight * static_cast<float>(jp_edit_distance(candidate, text));
        }
        if (cost < bestCost || (cost == bestCost && (weight > bestWeight || (weight == bestWeight && candidate < *best)))) {
            best = &candidate;
            bestCost = cost;
            bestWeight = weight;
        }
    }
    return *best;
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
