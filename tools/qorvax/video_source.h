// Where `qorvax video` reads its frames: a video file or a stream URL through OpenCV's FFmpeg backend, or a
// folder of still pictures read as one sequence in file-name order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <opencv2/core/mat.hpp>

namespace qorvax_tool {

struct VideoFrame {
    cv::Mat image;        // 8-bit BGR
    int64_t index = 0;    // counted from 0 over every frame of the input, sampled or not
    double timestampMs = 0.0;
};

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // The next frame, or nullopt at the end of the input (or when a stream stops).
    virtual std::optional<VideoFrame> next() = 0;
    // Frames in the input when known beforehand (files and folders), for the progress bar.
    virtual std::optional<std::size_t> frame_count() const = 0;
    // Whether the input is a live stream, which has no end to show progress towards.
    virtual bool live() const = 0;
    // Frames per second of video time when the input tells it (a folder's is the rate it was opened with).
    virtual std::optional<double> frame_rate() const = 0;
};

// Opens one input: a stream URL (rtsp, rtsps, http, https, udp or tcp; no other scheme is accepted), a folder of
// pictures, or a video file. `folderFps` gives the timestamps of a folder's pictures. Throws
// std::runtime_error with a message naming the input when it cannot be opened or has an unsupported scheme.
std::unique_ptr<FrameSource> open_frame_source(const std::string& input, double folderFps);

// The input's URL scheme in lower case ("rtsp"), or nullopt for a file path.
std::optional<std::string> url_scheme(const std::string& input);
// The input as the tool prints it: a URL's password replaced by "***" ("rtsp://cam:***@10.0.0.5/live").
std::string printable_input(const std::string& input);
// Whether a URL scheme is one that the tool hands to the video reader.
bool stream_scheme_allowed(const std::string& scheme);

} // namespace qorvax_tool
