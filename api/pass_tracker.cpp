#include "api/pass_tracker.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "api/result_gen.h"

namespace qorvax {

namespace {

// The overlap with the expected rectangle at which a plate seen in the previous frame joins its pass whatever
// it reads.
constexpr float kJPInViewOverlap = 0.5f;
// The share of a plate's rectangle within another plate's of the same frame from which it is a part of that plate.
constexpr float kJPSamePlateCover = 0.5f;

// The area confidence from which a reading's text tells plates apart. Below it the text is as likely noise
// as the plate's: a frame calibrated down to nothing reads a plate of the pass in other glyphs.
constexpr float kJPComparableConf = 0.3f;

// How far a plate's reading is from the pass's vote, on the class and serial numbers, which every frame reads
// the same way (region and kana labels flip between look-alike classes on a poor frame), and only on those of
// them that both read with confidence; 0 when there is nothing to compare.
float reading_distance(const JPVotedReading& voted, const JPPlateRecognitionResult& plate) {
    std::string passText;
    std::string plateText;
    for (const int area : {1, 3}) {
        if (voted.areaConfidences[area] >= kJPComparableConf && plate.areaConfidences[area] >= kJPComparableConf) {
            passText += voted.areas[area];
            plateText += plate.areaPlates[area];
        }
    }
    return jp_reading_distance(passText, plateText);
}

std::array<float, 2> centre(const std::array<int32_t, 4>& r) {
    return {static_cast<float>(r[0]) + static_cast<float>(r[2]) * 0.5f,
            static_cast<float>(r[1]) + static_cast<float>(r[3]) * 0.5f};
}

// The pixels two x, y, width, height rectangles share; 0 when either is empty.
double intersection_area(const std::array<int32_t, 4>& a, const std::array<int32_t, 4>& b) {
    if (a[2] <= 0 || a[3] <= 0 || b[2] <= 0 || b[3] <= 0) {
        return 0.0;
    }
    const int64_t x0 = std::max<int64_t>(a[0], b[0]);
    const int64_t y0 = std::max<int64_t>(a[1], b[1]);
    const int64_t x1 = std::min<int64_t>(int64_t{a[0]} + a[2], int64_t{b[0]} + b[2]);
    const int64_t y1 = std::min<int64_t>(int64_t{a[1]} + a[3], int64_t{b[1]} + b[3]);
    if (x1 <= x0 || y1 <= y0) {
        return 0.0;
    }
    return static_cast<double>(x1 - x0) * static_cast<double>(y1 - y0);
}

JPAreaTexts areas_of(const JPPlateRecognitionResult& plate) {
    return {plate.areaPlates[0], plate.areaPlates[1], plate.areaPlates[2], plate.areaPlates[3]};
}

} // namespace

float jp_rect_overlap(const std::array<int32_t, 4>& a, const std::array<int32_t, 4>& b) {
    const double inter = intersection_area(a, b);
    if (inter <= 0.0) {
        return 0.0f;
    }
    const double uni = static_cast<double>(a[2]) * a[3] + static_cast<double>(b[2]) * b[3] - inter;
    return static_cast<float>(inter / uni);
}

float jp_rect_cover(const std::array<int32_t, 4>& inner, const std::array<int32_t, 4>& outer) {
    const double inter = intersection_area(inner, outer);
    return inter <= 0.0 ? 0.0f : static_cast<float>(inter / (static_cast<double>(inner[2]) * inner[3]));
}

float jp_reading_distance(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) {
        return 0.0f;
    }
    return static_cast<float>(jp_edit_distance(a, b)) / static_cast<float>(std::max(a.size(), b.size()));
}

JPPassTracker::JPPassTracker(const JPTrackerSettings& settings) : settings_(settings) {
    if (settings.closeAfterFrames < 0 || settings.minFrames < 0) {
        throw std::invalid_argument("the gap and the least frame count of a pass must not be negative");
    }
    // The negated tests also refuse NaN.
    if (!(settings.minOverlap >= 0.0f && settings.minOverlap <= 1.0f) ||
        !(settings.maxReadingDistance >= 0.0f && settings.maxReadingDistance <= 1.0f)) {
        throw std::invalid_argument("the least overlap and the largest reading distance must lie in 0 to 1");
    }
}

float JPPassTracker::match_score(const Track& track, int64_t frameIndex, const JPPlateRecognitionResult& plate) const {
    const float steps = static_cast<float>(frameIndex - track.lastFrame);
    std::array<int32_t, 4> expected = track.rect;
    expected[0] += static_cast<int32_t>(std::lround(track.motion[0] * steps));
    expected[1] += static_cast<int32_t>(std::lround(track.motion[1] * steps));
    const float overlap = std::max(jp_rect_overlap(expected, plate.rect), jp_rect_overlap(track.rect, plate.rect));
    if (overlap < settings_.minOverlap || overlap <= 0.0f) {
        return -1.0f;
    }
    const float distance = reading_distance(track.voted, plate);
    // A plate seen in the last frame and found again where it was expected is the same plate, however badly
    // this frame reads it; the reading only has to tell plates apart across a gap.
    const bool inView = track.missed == 0 && overlap >= kJPInViewOverlap;
    if (!inView && distance > settings_.maxReadingDistance) {
        return -1.0f;
    }
    return overlap + (1.0f - distance);
}

void JPPassTracker::join(Track& track, int64_t frameIndex, double timestampMs, const JPPlateRecognitionResult& plate) {
    const std::array<float, 2> before = centre(track.rect);
    const std::array<float, 2> now = centre(plate.rect);
    const auto steps = static_cast<float>(frameIndex - track.lastFrame);
    track.motion = {(now[0] - before[0]) / steps, (now[1] - before[1]) / steps};
    track.rect = plate.rect;
    track.lastFrame = frameIndex;
    track.missed = 0;
    track.vote.add(areas_of(plate), plate.areaConfidences);
    track.voted = track.vote.result();
    JPVehiclePass& p = track.pass;
    ++p.frameCount;
    p.lastFrame = frameIndex;
    p.lastTimestampMs = timestampMs;
    if (plate.conf > p.bestConf) {
        p.bestConf = plate.conf;
        p.bestFrame = frameIndex;
        p.bestRect = plate.rect;
    }
}

void JPPassTracker::start(int64_t frameIndex, double timestampMs, const JPPlateRecognitionResult& plate) {
    Track track;
    track.rect = plate.rect;
    track.lastFrame = frameIndex;
    track.pass.firstFrame = frameIndex;
    track.pass.firstTimestampMs = timestampMs;
    track.pass.bestFrame = frameIndex;
    track.pass.bestRect = plate.rect;
    track.pass.bestConf = plate.conf;
    track.vote.add(areas_of(plate), plate.areaConfidences);
    track.voted = track.vote.result();
    track.pass.frameCount = 1;
    track.pass.lastFrame = frameIndex;
    track.pass.lastTimestampMs = timestampMs;
    open_.push_back(std::move(track));
}

void JPPassTracker::close(Track& track) {
    JPVehiclePass& p = track.pass;
    if (p.frameCount < settings_.minFrames) {
        return;
    }
    p.reading = track.vote.result();
    std::array<float, 4> scratch = p.reading.areaConfidences;
    float unused = 0.0f;
    const std::array<std::string_view, 4> texts = {p.reading.areas[0], p.reading.areas[1], p.reading.areas[2],
                                                   p.reading.areas[3]};
    jp_result_gen(texts, scratch, false, p.plateNumber, unused);
    float sum = 0.0f;
    for (const float c : p.reading.areaConfidences) {
        sum += c;
    }
    p.conf = sum * 0.25f;
    p.agreeingFrames = track.vote.agreeing(p.reading.areas);
    closed_.push_back(std::move(p));
}

void JPPassTracker::feed(int64_t frameIndex, double timestampMs, const std::vector<JPPlateRecognitionResult>& plates) {
    if (fed_ && frameIndex <= lastFrame_) {
        throw std::out_of_range("frame " + std::to_string(frameIndex) + " does not follow frame " +
                                std::to_string(lastFrame_));
    }
    fed_ = true;
    lastFrame_ = frameIndex;

    // Best pairs first, each track and each plate used once.
    std::vector<std::tuple<float, std::size_t, std::size_t>> pairs;
    for (std::size_t t = 0; t < open_.size(); ++t) {
        for (std::size_t p = 0; p < plates.size(); ++p) {
            const float score = match_score(open_[t], frameIndex, plates[p]);
            if (score >= 0.0f) {
                pairs.emplace_back(score, t, p);
            }
        }
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return std::get<0>(a) > std::get<0>(b); });
    std::vector<bool> trackUsed(open_.size(), false);
    std::vector<bool> plateUsed(plates.size(), false);
    for (const auto& [score, t, p] : pairs) {
        if (!trackUsed[t] && !plateUsed[p]) {
            trackUsed[t] = true;
            plateUsed[p] = true;
            join(open_[t], frameIndex, timestampMs, plates[p]);
        }
    }
    for (std::size_t t = 0; t < trackUsed.size(); ++t) {
        if (!trackUsed[t]) {
            ++open_[t].missed;
        }
    }
    // The plates left start passes, larger ones first; one that lies mostly within a plate of this frame that
    // joined or started a pass is a part of that plate read again (two plates never cover each other).
    std::vector<std::size_t> left;
    std::vector<std::array<int32_t, 4>> taken;
    for (std::size_t p = 0; p < plates.size(); ++p) {
        if (plateUsed[p]) {
            taken.push_back(plates[p].rect);
        } else if (plates[p].rect[2] > 0 && plates[p].rect[3] > 0) {
            left.push_back(p);
        }
    }
    std::stable_sort(left.begin(), left.end(), [&plates](std::size_t a, std::size_t b) {
        return int64_t{plates[a].rect[2]} * plates[a].rect[3] > int64_t{plates[b].rect[2]} * plates[b].rect[3];
    });
    for (const std::size_t p : left) {
        const bool covered = std::any_of(taken.begin(), taken.end(), [&](const std::array<int32_t, 4>& r) {
            return jp_rect_cover(plates[p].rect, r) >= kJPSamePlateCover;
        });
        if (!covered) {
            start(frameIndex, timestampMs, plates[p]);
            taken.push_back(plates[p].rect);
        }
    }
    // Passes that reached their gap close, oldest first.
    std::vector<Track> still;
    for (Track& track : open_) {
        if (track.missed >= std::max(settings_.closeAfterFrames, 1)) {
            close(track);
        } else {
            still.push_back(std::move(track));
        }
    }
    open_ = std::move(still);
}

void JPPassTracker::flush() {
    for (Track& track : open_) {
        close(track);
    }
    open_.clear();
}

std::vector<JPVehiclePass> JPPassTracker::take_closed() { return std::exchange(closed_, {}); }

} // namespace qorvax
