// `qorvax video`: plates read across the frames of videos, streams and folders of frames, one JSON line per
// vehicle pass (and per frame with --frames).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands.h"

namespace qorvax_tool {

struct VideoSettings {
    RecognizeSettings recognition;   // engine, labels, jobs and the recognition flags; paths are the inputs
    std::optional<std::string> downProv;
    int every = 1;                   // recognise every Nth frame
    std::optional<double> fps;       // or at most this many frames per second of video time
    double folderFps = 25.0;         // the frame rate of a folder's pictures, for their timestamps
    bool frames = false;             // also one line per recognised frame
    int closeAfter = 0;              // frames recognised without a plate before its pass closes (0: default)
    int minFrames = 0;               // passes seen in fewer recognised frames are dropped (0: default)
};

// The fewest frames a pass is seen in to be written, unless --min-frames is given: 2 where at least 5 frames a
// second of video time are recognised (every Nth frame of the input's rate, or at most `fps` a second), 1 where
// fewer are. An input that tells no frame rate counts as 25 frames a second.
int default_min_frames(int every, std::optional<double> fps, std::optional<double> inputFrameRate);

// Adds the subcommand and its options to `app`.
CLI::App* add_video_command(CLI::App& app, VideoSettings& settings);

// Exit status as for the other commands; 130 after Ctrl-C (the open passes are still written).
int run_video(VideoSettings& settings);

} // namespace qorvax_tool
