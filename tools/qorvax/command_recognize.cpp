// `qorvax recognize`: plates of every image through the recognition calls of the C ABI.
#include <charconv>
#include <mutex>

#include "abi_plate.h"
#include "annotate.h"
#include "command_options.h"
#include "commands.h"
#include "image_runner.h"
#include "input_list.h"
#include "qorvax/qorvax.h"

namespace qorvax_tool {

namespace {

int call_recognition(const RecognizeSettings& s, const std::vector<uint8_t>& bytes, qvx_results** out) {
    const qvx_recognition_options options = recognition_options(s);
    return qvx_recognize(bytes.data(), static_cast<int64_t>(bytes.size()), s.savePlate.c_str(), &options, out);
}

// The error of one image whose recognition failed: what the library says, led by what kind of failure it is.
std::string recognition_failure(int status) {
    switch (status) {
    case QVX_ERR_DECODE:
        return "not an image";
    case QVX_ERR_ENGINE_FAULT:
        return std::string("engine fault: ") + qvx_last_error();
    case QVX_ERR_ENGINE_REFUSED:
    case QVX_ERR_NO_ENGINE:
        return std::string("engine not available: ") + qvx_last_error();
    default:
        return abi_failure("recognition", status);
    }
}

// Fills outcome from one image. On failure only the error is set and no plates are added. On
// success each plate is copied out before the result list is freed, and the annotation then works
// from those copies. An annotation failure sets the error but leaves the plates in place.
void recognise_bytes(const RecognizeSettings& s, const std::vector<uint8_t>& bytes, ImageOutcome& outcome) {
    qvx_results* results = nullptr;
    const int status = call_recognition(s, bytes, &results);
    if (status != QVX_OK) {
        outcome.error = recognition_failure(status);
        return;
    }
    int32_t count = 0;
    qvx_results_processing_time(results, &outcome.processingTime);
    qvx_results_count(results, &count);
    for (int32_t i = 0; i < count; ++i) {
        qvx_plate plate;
        if (qvx_results_get(results, i, &plate) == QVX_OK) {
            outcome.plates.push_back(tool_plate(plate));
        }
    }
    qvx_results_free(results);
    if (s.annotateDir) {
        if (auto failure = write_annotated(bytes, outcome, *s.annotateDir)) {
            outcome.error = *failure;
        }
    }
}

} // namespace

std::vector<int32_t> parse_id_list(const std::string& text) {
    std::vector<int32_t> ids;
    std::size_t start = 0;
    // Using <= rather than < makes a trailing comma an error: for "12," start becomes 3, equal to
    // the size, and the empty piece fails to parse. Empty text skips the loop and gives an empty
    // list.
    while (start <= text.size() && !text.empty()) {
        // For "12,-3" the first comma is at 2, so 12 is read and start moves to 3. No further
        // comma is found, so the end is the size, 5; -3 is read and start becomes 6, which ends
        // the loop.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const char* first = text.data() + start;
        const char* last = text.data() + comma;
        int32_t id = 0;
        const auto [end, ec] = std::from_chars(first, last, id);
        // ec catches pieces without a number and values beyond 32 bits, such as 2147483648; end !=
        // last catches trailing characters, as in "12x". from_chars skips no leading spaces, so
        // "12, 3" is refused too.
        if (ec != std::errc() || end != last) {
            throw SetupError("--down-prov: '" + std::string(first, last) + "' is not a 32-bit integer");
        }
        ids.push_back(id);
        start = comma + 1;
    }
    return ids;
}

LabelTables labels_for(const CommonSettings& settings, const std::string& modelDir) {
    if (settings.labelsDir) {
        LabelTables tables = load_label_tables(*settings.labelsDir);
        // Only a folder named by the user must hold a table; the model folder below is used
        // without this check.
        if (!tables.any() && !tables.carColors) {
            throw SetupError("--labels " + *settings.labelsDir + ": no regions.txt, kana.txt or car_colors.txt");
        }
        return tables;
    }
    return load_label_tables(modelDir);
}

int run_recognize(const RecognizeSettings& s) {
    if (s.savePlate.size() > 255) {
        throw SetupError("--save-plate: the path is longer than 255 bytes");
    }
    const std::string modelDir = start_engine(s.common.engine);
    // An absent list makes no call at all, unlike a list that is present but empty, which is
    // passed on with size 0.
    if (s.downProv) {
        const int status =
            qvx_set_down_prov_conf(s.downProv->data(), static_cast<int64_t>(s.downProv->size()));
        if (status != QVX_OK) {
            throw SetupError(abi_failure("qvx_set_down_prov_conf", status));
        }
    }
    const LabelTables tables = labels_for(s.common, modelDir);
    ImageCommand command;
    // The three lambdas refer to s and tables on this call's stack or its caller's, so they must
    // not be kept after run_recognize returns.
    command.work = [&](const std::vector<uint8_t>& bytes, ImageOutcome& outcome) { recognise_bytes(s, bytes, outcome); };
    command.json = [&](const ImageOutcome& o) { return recognition_json(o, tables); };
    command.text = [&](const ImageOutcome& o) { return recognition_text(o, tables); };
    return run_image_command(list_inputs(s.common.paths, s.common.recursive), s.common.jobs, s.common.format, command);
}

} // namespace qorvax_tool
