// Reads and processes the inputs of one command and prints what became of each.
#include "image_runner.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "exit_status.h"
#include "ordered_jobs.h"
#include "progress_bar.h"

namespace qorvax_tool {

namespace {

// fread returns 0 both at the end of the input and on an error, so ferror decides the result.
// Empty input succeeds and leaves bytes empty.
bool read_standard_input(std::vector<uint8_t>& bytes) {
    uint8_t chunk[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return std::ferror(stdin) == 0;
}

// The path "-" is never opened as a file; a file of that name is reached as "./-".
bool read_file(const std::string& path, std::vector<uint8_t>& bytes) {
    if (path == kStandardInput) {
        return read_standard_input(bytes);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

// Reading and the command's work happen on worker threads, while emit runs on the calling thread,
// one outcome at a time. That is why status and the progress bar need no lock.
int run_image_command(const std::vector<Input>& inputs, int jobs, OutputFormat format,
                      const ImageCommand& command) {
    ProgressBar progress(inputs.size());
    int status = kExitAllProcessed;
    // May run for several indexes at once: it only reads inputs and fills its own outcome, and
    // command.work must bear concurrent calls when jobs is above 1.
    auto work = [&](std::size_t i) {
        ImageOutcome outcome;
        outcome.image = inputs[i].path;
        std::vector<uint8_t> bytes;
        // An input that already failed while the list was built keeps that error and is not
        // opened.
        if (inputs[i].error) {
            outcome.error = inputs[i].error;
        } else if (!read_file(inputs[i].path, bytes)) {
            outcome.error = inputs[i].path == kStandardInput ? "cannot read standard input" : "cannot read the file";
        } else {
            command.work(bytes, outcome);
        }
        return outcome;
    };
    auto emit = [&](const ImageOutcome& outcome) {
        // Failed outcomes are formatted too, so the command's formatter must handle one whose
        // error is set.
        const std::string out = format == OutputFormat::json ? command.json(outcome) : command.text(outcome);
        progress.write(stdout, out);
        if (outcome.error) {
            // One failure settles the status; later successes do not set it back.
            status = kExitSomeInputFailed;
            progress.write(stderr, "qorvax: " + outcome.image + ": " + *outcome.error + "\n");
        }
        progress.advance();
    };
    run_in_input_order(inputs.size(), jobs, work, emit);
    return status;
}

} // namespace qorvax_tool
