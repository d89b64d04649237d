// Command-line options that several of the tool's commands share: the engine with its models, and the flags
// of a recognition call with the options struct they make.
#pragma once

#include <CLI/CLI.hpp>

#include "commands.h"
#include "qorvax/qorvax.h"

namespace qorvax_tool {

// --engine-root, --gpu, --model-dir, --model, --labels and --jobs; `jobsHelp` says what runs at the same time.
void add_engine_options(CLI::App& cmd, CommonSettings& s, const char* jobsHelp);

// --night, --alpr, --attr, --plate-color, --verify-bad-plate, --debug and --save-plate; `picture` names what
// the command reads ("image", "video").
void add_recognition_flags(CLI::App& cmd, RecognizeSettings& s, const std::string& picture);

qvx_recognition_options recognition_options(const RecognizeSettings& s);

} // namespace qorvax_tool
