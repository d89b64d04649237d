// `qorvax video` timed as a user runs it: an H.264 file of still scenes read with --jobs N on N cores. Frames
// per second and CPU time per frame come from the difference between a long and a short file, so that the
// engine's start-up is left out; the passes printed must hold each scene's plate.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace bench {

struct ToolThroughput {
    double framesPerSecond = 0;
    double cpuPerFrame = 0; // seconds of user and system time of the tool per frame
};

// Writes `frames` frames of 25 fps H.264 to `path`, each scene held for `hold` frames, in turn.
void write_scene_video(const std::string& path, const std::vector<cv::Mat>& scenes, int frames, int hold);

// CPU seconds per frame of reading `path` with cv::VideoCapture alone, as `qorvax video` reads it (FFmpeg's
// decode and the conversion to BGR, on this process's threads).
double video_read_cpu_per_frame(const std::string& path);

// Runs `tool video --jobs N` on both files, on the first N cores this process may use. Throws WrongOutput when a
// run fails or its passes lack one of `mustRead` (the JSON text of an "areaPlates" array).
ToolThroughput time_video_tool(const std::string& tool, const std::string& engineRoot, const std::string& shortVideo,
                               int shortFrames, const std::string& longVideo, int longFrames, int jobs,
                               const std::vector<std::string>& mustRead);

} // namespace bench
