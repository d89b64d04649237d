// The loop both commands share: read each input, do the command's work on it (concurrently when asked),
// print the outcomes in input order and name every failure on stderr.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "input_list.h"
#include "output_format.h"
#include "tool_results.h"

namespace qorvax_tool {

struct ImageCommand {
    // Fills the outcome for the bytes of one readable file; sets outcome.error when they are no image or the
    // engine failed on them.
    std::function<void(const std::vector<uint8_t>& bytes, ImageOutcome& outcome)> work;
    std::function<std::string(const ImageOutcome&)> json;
    std::function<std::string(const ImageOutcome&)> text;
};

// Exit status (exit_status.h): every input processed, or some could not be read or decoded, or the engine
// failed on them.
int run_image_command(const std::vector<Input>& inputs, int jobs, OutputFormat format,
                      const ImageCommand& command);

} // namespace qorvax_tool
