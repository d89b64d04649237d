// Groups the plates read in successive frames into vehicle passes: a plate joins the pass whose rectangle,
// carried on by its motion, it overlaps and whose voted reading it is close to, where both read sure enough to
// tell (a plate still in view, found where it was expected, joins whatever it reads); a part of a plate found
// again on it starts no pass; a pass closes after a gap of frames without its plate and then gives one voted
// reading.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "api/pass_vote.h"
#include "api/recognition_result.h"

namespace qorvax {

struct JPTrackerSettings {
    int32_t closeAfterFrames = 10;     // frames fed without the plate after which its pass closes
    float minOverlap = 0.1f;           // intersection over union with the expected rectangle
    float maxReadingDistance = 0.5f;   // share of differing class and serial number characters
    int32_t minFrames = 1;             // shorter passes are dropped when they close
};

struct JPVehiclePass {
    JPVotedReading reading;
    std::string plateNumber;          // the voted areas joined as a single reading's are
    float conf = 0.0f;                // the mean of the four voted area confidences
    int32_t frameCount = 0;
    int32_t agreeingFrames = 0;       // frames that read all four voted areas
    int64_t firstFrame = 0;
    int64_t lastFrame = 0;
    double firstTimestampMs = 0.0;
    double lastTimestampMs = 0.0;
    int64_t bestFrame = 0;            // the frame of the most confident single reading
    std::array<int32_t, 4> bestRect = {0, 0, 0, 0};
    float bestConf = 0.0f;
};

class JPPassTracker {
public:
    // Throws std::invalid_argument for a negative gap or frame count, or a share outside 0 to 1.
    explicit JPPassTracker(const JPTrackerSettings& settings);

    // The plates of one frame; frameIndex must grow from call to call (std::out_of_range otherwise).
    void feed(int64_t frameIndex, double timestampMs, const std::vector<JPPlateRecognitionResult>& plates);
    // Closes every open pass.
    void flush();
    // The passes closed so far, in closing order; they are forgotten here.
    std::vector<JPVehiclePass> take_closed();

    std::size_t open_count() const { return open_.size(); }

private:
    struct Track {
        JPPassVote vote;
        JPVotedReading voted;           // the vote so far, to compare new readings with
        std::array<int32_t, 4> rect{};  // the latest rectangle
        std::array<float, 2> motion{};  // centre shift per frame index, from the last two sightings
        int64_t lastFrame = 0;
        int32_t missed = 0;             // frames fed since the plate was last seen
        JPVehiclePass pass;
    };

    void join(Track& track, int64_t frameIndex, double timestampMs, const JPPlateRecognitionResult& plate);
    void start(int64_t frameIndex, double timestampMs, const JPPlateRecognitionResult& plate);
    void close(Track& track);
    float match_score(const Track& track, int64_t frameIndex, const JPPlateRecognitionResult& plate) const;

    JPTrackerSettings settings_;
    std::vector<Track> open_;
    std::vector<JPVehiclePass> closed_;
    bool fed_ = false;
    int64_t lastFrame_ = 0;
};

// Intersection over union of two x, y, width, height rectangles; 0 when either is empty.
float jp_rect_overlap(const std::array<int32_t, 4>& a, const std::array<int32_t, 4>& b);
// The share of `inner`'s area that lies within `outer`; 0 when either is empty.
float jp_rect_cover(const std::array<int32_t, 4>& inner, const std::array<int32_t, 4>& outer);
// Edit distance of two texts over the length of the longer; 0 when either is empty (nothing to compare).
float jp_reading_distance(const std::string& a, const std::string& b);

} // namespace qorvax
