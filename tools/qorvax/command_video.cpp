// `qorvax video`: reads every input's frames in order, recognises the sampled ones (on --jobs threads kept for
// the run, handed back in frame order), feeds them to a vehicle-pass tracker and prints each closed pass as a JSON line.
#include <algorithm>
#include <cmath>
#include <deque>
#include <future>
#include <memory>

#include "abi_plate.h"
#include "command_options.h"
#include "exit_status.h"
#include "progress_bar.h"
#include "qorvax/qorvax.h"
#include "stop_request.h"
#include "video_command.h"
#include "video_json.h"
#include "video_source.h"
#include "video_workers.h"

namespace qorvax_tool {

namespace {

// Exit status after Ctrl-C or SIGTERM, as shells report an interrupted command.
constexpr int kExitInterrupted = 130;
// A plate in view of a camera is seen for well over a second. Recognising this many frames a second or more,
// a pass seen in one frame alone is a fragment of another pass (a plate read once, then lost while it moved
// on) or a false plate, and is left out unless --min-frames says otherwise; below it, one frame may be all
// that a sparse sampling shows of a car.
constexpr double kDenseSamplingFps = 5.0;
constexpr int kDenseSamplingMinFrames = 2;
// The rate taken for an input that does not tell its own.
constexpr double kAssumedFrameRate = 25.0;

struct ResultsFree {
    void operator()(qvx_results* r) const { qvx_results_free(r); }
};
struct TrackerFree {
    void operator()(qvx_tracker* t) const { qvx_tracker_free(t); }
};
struct PassesFree {
    void operator()(qvx_passes* p) const { qvx_passes_free(p); }
};
using ResultsHandle = std::unique_ptr<qvx_results, ResultsFree>;

// One sampled frame once recognised.
struct RecognisedFrame {
    int64_t index = 0;
    double timestampMs = 0.0;
    ResultsHandle results;         // null when the frame was not read or recognition failed
    std::optional<std::string> error;
};

RecognisedFrame recognise(const RecognizeSettings& s, const VideoFrame& frame) {
    RecognisedFrame out;
    out.index = frame.index;
    out.timestampMs = frame.timestampMs;
    if (frame.image.empty()) {
        out.error = "frame " + std::to_string(frame.index) + " cannot be read";
        return out;
    }
    qvx_frame f = QVX_FRAME_INIT;
    f.pixel_format = QVX_PIXEL_BGR24;
    f.width = frame.image.cols;
    f.height = frame.image.rows;
    f.stride = static_cast<int64_t>(frame.image.step[0]);
    f.pixels = frame.image.data;
    f.length = f.stride * frame.image.rows;
    const qvx_recognition_options options = recognition_options(s);
    qvx_results* results = nullptr;
    const int status = qvx_recognize_frame(&f, s.savePlate.c_str(), &options, &results);
    if (status != QVX_OK) {
        out.error = "frame " + std::to_string(frame.index) + ": " + abi_failure("qvx_recognize_frame", status);
        return out;
    }
    out.results.reset(results);
    return out;
}

// Chooses the frames to recognise: every Nth, or the first at or after each 1/F second of video time.
class FrameSampler {
public:
    FrameSampler(int every, std::optional<double> fps) : every_(every), periodMs_(fps ? 1000.0 / *fps : 0.0) {}

    bool take(const VideoFrame& frame) {
        if (periodMs_ <= 0.0) {
            return frame.index % every_ == 0;
        }
        if (frame.timestampMs + 1e-6 < nextMs_) {
            return false;
        }
        // After a jump (a stream that stalled), the rate starts again from this frame.
        nextMs_ = std::max(nextMs_ + periodMs_, frame.timestampMs + periodMs_ * 0.5);
        return true;
    }

private:
    int every_;
    double periodMs_;
    double nextMs_ = 0.0;
};

// The state of one input while its frames run through.
class InputRun {
public:
    InputRun(const VideoSettings& s, const LabelTables& tables, const std::string& input, ProgressBar& progress,
             int minFrames)
        : s_(s), tables_(tables), input_(input), progress_(progress) {
        qvx_tracker_settings ts = QVX_TRACKER_SETTINGS_INIT;
        ts.close_after_frames = s.closeAfter;
        ts.min_frames = minFrames;
        qvx_tracker* tracker = nullptr;
        if (qvx_tracker_create(&ts, &tracker) != QVX_OK) {
            throw SetupError(abi_failure("qvx_tracker_create", QVX_ERR_INVALID_ARGUMENT));
        }
        tracker_.reset(tracker);
    }

    // Hands a recognised frame to the tracker and prints what it closed.
    void consume(RecognisedFrame frame) {
        if (frame.error) {
            failed_ = true;
            progress_.write(stderr, "qorvax: " + input_ + ": " + *frame.error + "\n");
        }
        if (s_.frames && frame.results) {
            ImageOutcome outcome;
            outcome.image = input_;
            qvx_results_processing_time(frame.results.get(), &outcome.processingTime);
            int32_t count = 0;
            qvx_results_count(frame.results.get(), &count);
            for (int32_t i = 0; i < count; ++i) {
                qvx_plate plate;
                if (qvx_results_get_plate(frame.results.get(), i, &plate, sizeof plate) == QVX_OK) {
                    outcome.plates.push_back(tool_plate(plate));
                }
            }
            progress_.write(stdout, frame_json(input_, frame.index, frame.timestampMs, outcome, tables_));
        }
        qvx_tracker_feed(tracker_.get(), frame.index, frame.timestampMs, frame.results.get());
        write_closed();
    }

    void finish() {
        qvx_tracker_flush(tracker_.get());
        write_closed();
    }

    bool failed() const { return failed_; }

private:
    void write_closed() {
        qvx_passes* taken = nullptr;
        if (qvx_tracker_take_closed(tracker_.get(), &taken) != QVX_OK) {
            return;
        }
        const std::unique_ptr<qvx_passes, PassesFree> passes(taken);
        int32_t count = 0;
        qvx_passes_count(passes.get(), &count);
        for (int32_t i = 0; i < count; ++i) {
            qvx_pass pass;
            if (qvx_passes_get(passes.get(), i, &pass, sizeof pass) == QVX_OK) {
                progress_.write(stdout, pass_json(input_, pass, tables_));
            }
        }
    }

    const VideoSettings& s_;
    const LabelTables& tables_;
    const std::string& input_;
    ProgressBar& progress_;
    std::unique_ptr<qvx_tracker, TrackerFree> tracker_;
    bool failed_ = false;
};

// Runs one input to its end or to a stop request; false when it could not be opened or a frame failed.
bool run_input(const VideoSettings& s, const LabelTables& tables, const std::string& input) {
    std::unique_ptr<FrameSource> source;
    try {
        source = open_frame_source(input, s.folderFps);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qorvax: %s: %s\n", printable_input(input).c_str(), e.what());
        return false;
    }
    ProgressBar progress(source->live() ? 0 : source->frame_count().value_or(0));
    const std::string shown = printable_input(input);
    const int minFrames = s.minFrames > 0 ? s.minFrames : default_min_frames(s.every, s.fps, source->frame_rate());
    InputRun run(s, tables, shown, progress, minFrames);
    FrameSampler sampler(s.every, s.fps);
    const int jobs = std::max(s.recognition.common.jobs, 1);
    WorkerThreads<RecognisedFrame> workers(jobs);
    std::deque<std::future<RecognisedFrame>> inFlight;
    const auto window = static_cast<std::size_t>(jobs);
    while (!stop_requested()) {
        std::optional<VideoFrame> frame = source->next();
        if (!frame) {
            break;
        }
        progress.advance();
        if (!sampler.take(*frame)) {
            continue;
        }
        inFlight.push_back(workers.submit([&s, f = std::move(*frame)] { return recognise(s.recognition, f); }));
        while (inFlight.size() >= window + 1 || (inFlight.size() > 0 && inFlight.front().wait_for(std::chrono::seconds(0)) ==
                                                                           std::future_status::ready)) {
            run.consume(inFlight.front().get());
            inFlight.pop_front();
        }
    }
    // Frames already handed out are finished, also after Ctrl-C, so that the passes hold them.
    for (std::future<RecognisedFrame>& pending : inFlight) {
        run.consume(pending.get());
    }
    run.finish();
    return !run.failed();
}

} // namespace

int default_min_frames(int every, std::optional<double> fps, std::optional<double> inputFrameRate) {
    const double inputRate = inputFrameRate.value_or(kAssumedFrameRate);
    const double sampled = fps ? std::min(*fps, inputRate) : inputRate / every;
    return sampled >= kDenseSamplingFps ? kDenseSamplingMinFrames : 1;
}

CLI::App* add_video_command(CLI::App& app, VideoSettings& s) {
    CLI::App* cmd = app.add_subcommand(
        "video", "one JSON line per vehicle pass in videos, streams or folders of frames; Ctrl-C writes the open "
                 "passes and ends with status 130");
    CommonSettings& c = s.recognition.common;
    add_engine_options(*cmd, c, "frames recognised at the same time");
    add_recognition_flags(*cmd, s.recognition, "video");
    cmd->add_option("--down-prov", s.downProv, "region ids whose confidence is lowered, e.g. 12,-3");
    CLI::Option* every = cmd->add_option("--every", s.every, "recognise every Nth frame (default 1)")
                             ->check(CLI::Range(1, 1000000));
    cmd->add_option("--fps", s.fps, "recognise at most this many frames per second of video")
        ->check(CLI::PositiveNumber)
        ->excludes(every);
    cmd->add_option("--folder-fps", s.folderFps, "frame rate of a folder's pictures, for timestamps (default 25)")
        ->check(CLI::PositiveNumber);
    cmd->add_option("--close-after", s.closeAfter,
                    "recognised frames without its plate after which a pass closes (default 10)")
        ->check(CLI::Range(1, 1000000));
    cmd->add_option("--min-frames", s.minFrames,
                    "passes seen in fewer recognised frames are left out (default 2 when 5 or more frames a second "
                    "of video are recognised, otherwise 1)")
        ->check(CLI::Range(1, 1000000));
    cmd->add_flag("--frames", s.frames, "also write one line per recognised frame");
    cmd->add_option("INPUT", c.paths,
                    "video files, folders of frames (in file-name order) or stream URLs (rtsp, rtsps, http, https, "
                    "udp, tcp)")
        ->required();
    return cmd;
}

int run_video(VideoSettings& s) {
    RecognizeSettings& r = s.recognition;
    if (r.savePlate.size() > 255) {
        throw SetupError("--save-plate: the path is longer than 255 bytes");
    }
    if (s.downProv) {
        r.downProv = parse_id_list(*s.downProv);
    }
    // A scheme that is not read is a usage error, found before the engine loads.
    for (const std::string& input : r.common.paths) {
        if (const std::optional<std::string> scheme = url_scheme(input); scheme && !stream_scheme_allowed(*scheme)) {
            throw SetupError(printable_input(input) + ": unsupported URL scheme '" + *scheme +
                             "' (rtsp, rtsps, http, https, udp and tcp are read, or a file or folder path)");
        }
    }
    const std::string modelDir = start_engine(r.common.engine);
    if (r.downProv) {
        const int status = qvx_set_down_prov_conf(r.downProv->data(), static_cast<int64_t>(r.downProv->size()));
        if (status != QVX_OK) {
            throw SetupError(abi_failure("qvx_set_down_prov_conf", status));
        }
    }
    const LabelTables tables = labels_for(r.common, modelDir);
    install_stop_request();
    int status = kExitAllProcessed;
    for (const std::string& input : r.common.paths) {
        if (stop_requested()) {
            break;
        }
        if (!run_input(s, tables, input)) {
            status = kExitSomeInputFailed;
        }
    }
    return stop_requested() ? kExitInterrupted : status;
}

} // namespace qorvax_tool
