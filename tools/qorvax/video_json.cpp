#include "video_json.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "json_writer.h"
#include "output_format.h"

namespace qorvax_tool {

namespace {

// Milliseconds as the shortest decimal that reads back to the same double.
std::string json_double(double value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

JsonObject event_object(const char* event, const std::string& input) {
    JsonObject o;
    o.integer("schemaVersion", kJsonSchemaVersion).text("event", event).text("input", input);
    return o;
}

} // namespace

std::string pass_json(const std::string& input, const qvx_pass& pass, const LabelTables& tables) {
    std::vector<std::string> areas;
    std::vector<std::string> confidences;
    std::vector<std::string> rect;
    ToolPlate plate;
    for (int k = 0; k < 4; ++k) {
        areas.push_back(json_string(pass.area_plates[k]));
        confidences.push_back(json_float(pass.area_confidences[k]));
        rect.push_back(std::to_string(pass.best_rect[k]));
        plate.areaPlates[k] = pass.area_plates[k];
    }
    JsonObject o = event_object("pass", input);
    o.text("PlateNumber", pass.plate_number)
        .real("conf", pass.conf)
        .raw("areaPlates", json_array(areas))
        .raw("areaConfidences", json_array(confidences))
        .integer("frames", pass.frame_count)
        .integer("agreeingFrames", pass.agreeing_frames)
        .integer("firstFrame", pass.first_frame)
        .integer("lastFrame", pass.last_frame)
        .raw("firstTimestampMs", json_double(pass.first_timestamp_ms))
        .raw("lastTimestampMs", json_double(pass.last_timestamp_ms))
        .integer("bestFrame", pass.best_frame)
        .raw("bestRect", json_array(rect))
        .real("bestConf", pass.best_conf);
    if (tables.any()) {
        o.text("display", display_text(plate, tables));
    }
    return o.str() + "\n";
}

std::string frame_json(const std::string& input, int64_t frame, double timestampMs, const ImageOutcome& recognition,
                       const LabelTables& tables) {
    std::string image = recognition_json(recognition, tables);
    while (!image.empty() && image.back() == '\n') {
        image.pop_back();
    }
    JsonObject o = event_object("frame", input);
    o.integer("frame", frame).raw("timestampMs", json_double(timestampMs)).raw("recognition", image);
    return o.str() + "\n";
}

} // namespace qorvax_tool
