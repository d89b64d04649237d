#include "image_runner.h"

#include <fstream>
#include <iterator>

#include "ordered_jobs.h"
#include "progress_bar.h"

namespace qorvax_tool {

namespace {

bool read_file(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

int run_image_command(const std::vector<std::string>& inputs, int jobs, OutputFormat format,
                      const ImageCommand& command) {
    ProgressBar progress(inputs.size());
    int status = 0;
    auto work = [&](std::size_t i) {
        ImageOutcome outcome;
        outcome.image = inputs[i];
        std::vector<uint8_t> bytes;
        if (!read_file(inputs[i], bytes)) {
            outcome.error = "cannot read the file";
        } else {
            command.work(bytes, outcome);
        }
        return outcome;
    };
    auto emit = [&](const ImageOutcome& outcome) {
        const std::string out = format == OutputFormat::json ? command.json(outcome) : command.text(outcome);
        progress.write(stdout, out);
        if (outcome.error) {
            status = 1;
            progress.write(stderr, "qorvax: " + outcome.image + ": " + *outcome.error + "\n");
        }
        progress.advance();
    };
    run_in_input_order(inputs.size(), jobs, work, emit);
    return status;
}

} // namespace qorvax_tool
