// C ABI exports of the vehicle-pass tracker: a handle fed with recognition results frame by frame, and the
// list of closed passes it hands out.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#include "api/c_abi_guard.h"
#include "api/c_abi_results.h"
#include "api/pass_tracker.h"

struct qvx_tracker {
    qorvax::JPPassTracker tracker;
};

// The two vectors run in parallel: texts[i] belongs to passes[i], and both must keep the same
// length and order, because qvx_passes_get uses one index for both.
struct qvx_passes {
    std::vector<qorvax::JPVehiclePass> passes;
    // The texts that the qvx_pass views point to, per pass: plate number, then the four areas.
    std::vector<std::array<std::string, 5>> texts;
};

namespace {

using qorvax::abi::guarded;
using qorvax::abi::require;

// The host's settings as far as its struct_size reaches; 0 (or a field beyond it) takes the default.
qorvax::JPTrackerSettings read_settings(const qvx_tracker_settings* settings) {
    qorvax::JPTrackerSettings s;
    if (settings == nullptr) {
        return s;
    }
    // The size must at least cover the struct_size field itself. Smaller values, such as the 0 of
    // a struct that was only zeroed, are refused.
    if (settings->struct_size < sizeof(settings->struct_size)) {
        throw std::invalid_argument("settings->struct_size " + std::to_string(settings->struct_size) +
                                    " is too small; set it to sizeof(qvx_tracker_settings)");
    }
    // The zeroed copy makes fields beyond the host's struct read as 0. A struct_size that covers
    // only the size field therefore leaves all four settings at their defaults.
    qvx_tracker_settings h{};
    std::memcpy(&h, settings, std::min<std::size_t>(settings->struct_size, sizeof h));
    // Because 0 stands for the default, a host cannot ask for a literal 0. Other values, negative
    // ones included, go to the tracker unchanged.
    if (h.close_after_frames != 0) {
        s.closeAfterFrames = h.close_after_frames;
    }
    if (h.min_overlap != 0.0f) {
        s.minOverlap = h.min_overlap;
    }
    if (h.max_reading_distance != 0.0f) {
        s.maxReadingDistance = h.max_reading_distance;
    }
    if (h.min_frames != 0) {
        s.minFrames = h.min_frames;
    }
    return s;
}

// The view owns no text. Index 0 is the plate number and area k sits at k + 1, so area 2 reads
// texts[3]. The array must outlive the view.
qvx_pass pass_view(const qorvax::JPVehiclePass& p, const std::array<std::string, 5>& texts) {
    qvx_pass v{};
    v.struct_size = sizeof(qvx_pass);
    v.frame_count = p.frameCount;
    v.plate_number = texts[0].c_str();
    v.conf = p.conf;
    v.agreeing_frames = p.agreeingFrames;
    for (int k = 0; k < 4; ++k) {
        v.area_plates[k] = texts[static_cast<std::size_t>(k) + 1].c_str();
        v.area_confidences[k] = p.reading.areaConfidences[k];
        v.best_rect[k] = p.bestRect[k];
    }
    v.first_frame = p.firstFrame;
    v.last_frame = p.lastFrame;
    v.first_timestamp_ms = p.firstTimestampMs;
    v.last_timestamp_ms = p.lastTimestampMs;
    v.best_frame = p.bestFrame;
    v.best_conf = p.bestConf;
    return v;
}

} // namespace

extern "C" {

// The out pointer is nulled before the settings are read, so refused settings or a failed
// allocation leave the host with null.
QVX_API int qvx_tracker_create(const qvx_tracker_settings* settings, qvx_tracker** out) {
    return guarded([&] {
        require(out, "out");
        *out = nullptr;
        *out = new qvx_tracker{qorvax::JPPassTracker(read_settings(settings))};
        return QVX_OK;
    });
}

QVX_API void qvx_tracker_free(qvx_tracker* tracker) { delete tracker; }

QVX_API int qvx_tracker_feed(qvx_tracker* tracker, int64_t frame_index, double timestamp_ms,
                             const qvx_results* results) {
    return guarded([&] {
        require(tracker, "tracker");
        // Null results mean a frame without plates, and the frame is still fed with its index and
        // timestamp. A named empty vector of the same type lets the conditional pick one of two
        // existing objects without copying the result list.
        static const std::vector<qorvax::JPPlateRecognitionResult> kNoPlates;
        tracker->tracker.feed(frame_index, timestamp_ms, results != nullptr ? results->list.results : kNoPlates);
        return QVX_OK;
    });
}

// Nothing is handed back here; closed passes are collected with qvx_tracker_take_closed.
QVX_API int qvx_tracker_flush(qvx_tracker* tracker) {
    return guarded([&] {
        require(tracker, "tracker");
        tracker->tracker.flush();
        return QVX_OK;
    });
}

QVX_API int qvx_tracker_take_closed(qvx_tracker* tracker, qvx_passes** out) {
    return guarded([&] {
        require(tracker, "tracker");
        require(out, "out");
        *out = nullptr;
        auto list = std::make_unique<qvx_passes>();
        list->passes = tracker->tracker.take_closed();
        for (const qorvax::JPVehiclePass& p : list->passes) {
            // The order must match what pass_view reads: plate number first, then areas 0 to 3.
            // Growing the vector may move the strings, which is harmless because views are made
            // only later, in qvx_passes_get, when the list no longer changes.
            list->texts.push_back({p.plateNumber, p.reading.areas[0], p.reading.areas[1], p.reading.areas[2],
                                   p.reading.areas[3]});
        }
        *out = list.release();
        return QVX_OK;
    });
}

QVX_API int qvx_passes_count(const qvx_passes* passes, int32_t* out_count) {
    return guarded([&] {
        require(passes, "passes");
        require(out_count, "out_count");
        *out_count = static_cast<int32_t>(passes->passes.size());
        return QVX_OK;
    });
}

QVX_API int qvx_passes_get(const qvx_passes* passes, int32_t index, qvx_pass* out_pass, size_t pass_size) {
    return guarded([&] {
        require(passes, "passes");
        require(out_pass, "out_pass");
        // The floor is 8 bytes, well below sizeof(qvx_pass), so a host with a shorter struct still
        // gets the part that fits.
        if (pass_size < 2 * sizeof(uint32_t)) {
            throw std::invalid_argument("pass_size " + std::to_string(pass_size) +
                                        " is too small; pass sizeof(qvx_pass)");
        }
        if (index < 0 || static_cast<std::size_t>(index) >= passes->passes.size()) {
            throw std::out_of_range("pass index " + std::to_string(index) + " is outside the list of " +
                                    std::to_string(passes->passes.size()));
        }
        const auto i = static_cast<std::size_t>(index);
        // Not const, unlike the plate view, because struct_size is rewritten below before the
        // copy.
        qvx_pass v = pass_view(passes->passes[i], passes->texts[i]);
        const std::size_t known = std::min(pass_size, sizeof(qvx_pass));
        // Tells the host how many bytes were really filled. If its struct is 16 bytes longer than
        // ours, struct_size is our sizeof and the 16 extra bytes are zeroed.
        v.struct_size = static_cast<uint32_t>(known);
        std::memcpy(out_pass, &v, known);
        if (pass_size > known) {
            std::memset(reinterpret_cast<unsigned char*>(out_pass) + known, 0, pass_size - known);
        }
        return QVX_OK;
    });
}

// The texts go with the list, so every qvx_pass read from it loses its strings here.
QVX_API void qvx_passes_free(qvx_passes* passes) { delete passes; }

} // extern "C"
