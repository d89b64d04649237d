// `qorvax car-attr`: the car-attribute label of every image.
#include "commands.h"
#include "image_runner.h"
#include "input_list.h"
#include "qorvax/qorvax.h"

namespace qorvax_tool {

int run_car_attr(const CommonSettings& settings) {
    const std::string modelDir = start_engine(settings.engine);
    const LabelTables tables = labels_for(settings, modelDir);
    ImageCommand command;
    command.work = [](const std::vector<uint8_t>& bytes, ImageOutcome& outcome) {
        const auto length = static_cast<int64_t>(bytes.size());
        // The library hands undecodable bytes to the engine as they are; the tool reports them instead.
        int32_t decoded = 0;
        if (qvx_image_decodes(bytes.data(), length, &decoded) != QVX_OK || decoded == 0) {
            outcome.error = "not an image";
            return;
        }
        const int status = qvx_detect_car_attr(bytes.data(), length, &outcome.carAttrLabel, &outcome.processingTime);
        if (status != QVX_OK) {
            outcome.error = abi_failure("qvx_detect_car_attr", status);
        }
    };
    command.json = [&](const ImageOutcome& o) { return car_attr_json(o, tables); };
    command.text = [&](const ImageOutcome& o) { return car_attr_text(o, tables); };
    return run_image_command(list_inputs(settings.paths, settings.recursive), settings.jobs, settings.format, command);
}

} // namespace qorvax_tool
