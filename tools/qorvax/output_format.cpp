// The tool's JSON objects and text lines for the outcome of one image.
#include "output_format.h"

#include <cstdio>
#include <vector>

#include "json_writer.h"

namespace qorvax_tool {

namespace {

// Formats the four values in order; format must return finished JSON, since json_array only joins
// the pieces.
template <class T, class Format>
std::string array_of(const std::array<T, 4>& values, Format format) {
    std::vector<std::string> items;
    for (const T& v : values) {
        items.push_back(format(v));
    }
    return json_array(items);
}

// Dereferences the table without a check, so callers test it first. An index that is not a number,
// is out of range or has a blank name gives null.
std::string name_or_null(const std::optional<std::vector<std::string>>& table, const std::string& index) {
    const std::optional<std::string> name = label_name(*table, index);
    return name ? json_string(*name) : "null";
}

// The name fields depend on the loaded tables: without a table its key is absent, while a table
// that lacks the index gives the key with null. A reader can thus tell "no table" from "unknown
// class". Members appear in the order they are added here.
std::string plate_json(const ToolPlate& p, const LabelTables& tables) {
    JsonObject o;
    o.text("PlateNumber", p.plateNumber)
        .real("conf", p.conf)
        .integer("processingTime", p.processingTime)
        .integer("alignedPlateWidth", p.alignedPlateWidth)
        .integer("alignedPlateHeight", p.alignedPlateHeight)
        .integer("carModelLabelId", p.carModelLabelId)
        .integer("carColorLabelId", p.carColorLabelId)
        .integer("plateColorLabelId", p.plateColorLabelId)
        .boolean("is_tilted", p.isTilted)
        .boolean("is_bad_plate", p.isBadPlate)
        .raw("areaPlates", array_of(p.areaPlates, [](const std::string& s) { return json_string(s); }))
        .raw("areaConfidences", array_of(p.areaConfidences, json_float))
        .raw("rect", array_of(p.rect, [](int32_t v) { return std::to_string(v); }))
        .raw("characterRect", array_of(p.characterRect, [](const std::string& s) { return json_string(s); }));
    if (tables.regions) {
        o.raw("regionName", name_or_null(tables.regions, p.areaPlates[0]));
    }
    if (tables.kana) {
        o.raw("kanaName", name_or_null(tables.kana, p.areaPlates[2]));
    }
    // any() looks at regions and kana only, so a car colour table alone adds no display field.
    if (tables.any()) {
        o.text("display", display_text(p, tables));
    }
    return o.str();
}

std::string rect_text(const std::array<int32_t, 4>& r) {
    return std::to_string(r[0]) + "," + std::to_string(r[1]) + "," + std::to_string(r[2]) + "," +
           std::to_string(r[3]);
}

// Three decimals for a reader; the JSON keeps the exact float.
std::string confidence_text(float conf) {
    // snprintf rounds and never writes past the buffer: 0.9996 prints as 1.000, which is why a
    // printed 1.000 need not be an exact 1.
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(conf));
    return text;
}

// Every top-level object starts with the schema version, so that a reader can check it before anything else.
JsonObject versioned_object() {
    JsonObject o;
    o.integer("schemaVersion", kJsonSchemaVersion);
    return o;
}

} // namespace

// A failed input still gets its object, with whatever the outcome holds (by default no plates and
// time 0) and an added "error" member. Line breaks inside strings are escaped, so the final
// newline is the only one and each object stays on one line.
std::string recognition_json(const ImageOutcome& outcome, const LabelTables& tables) {
    std::vector<std::string> plates;
    for (const ToolPlate& p : outcome.plates) {
        plates.push_back(plate_json(p, tables));
    }
    JsonObject o = versioned_object();
    o.text("image", outcome.image).integer("processingTime", outcome.processingTime).raw("results", json_array(plates));
    if (outcome.error) {
        o.text("error", *outcome.error);
    }
    return o.str() + "\n";
}

// Returns one line per plate, so the image name is repeated on each of them.
std::string recognition_text(const ImageOutcome& outcome, const LabelTables& tables) {
    if (outcome.error) {
        return {};
    }
    if (outcome.plates.empty()) {
        return outcome.image + ": no plate (" + std::to_string(outcome.processingTime) + " ms)\n";
    }
    std::string out;
    for (const ToolPlate& p : outcome.plates) {
        // Without region and kana tables the engine's own plate number is shown. The time at the
        // end is that of the whole image, not the plate's processingTime, so two plates of one
        // image show the same figure.
        out += outcome.image + ": " + (tables.any() ? display_text(p, tables) : p.plateNumber) +
               "  conf " + confidence_text(p.conf) + "  rect " + rect_text(p.rect) + "  (" +
               std::to_string(outcome.processingTime) + " ms)\n";
    }
    return out;
}

// The label keeps its default of -1 when the engine set none. "-1" is not all digits, so labelName
// then becomes null instead of naming a class.
std::string car_attr_json(const ImageOutcome& outcome, const LabelTables& tables) {
    JsonObject o = versioned_object();
    o.text("image", outcome.image)
        .integer("labelIndex", outcome.carAttrLabel)
        .integer("processingTime", outcome.processingTime);
    if (tables.carColors) {
        o.raw("labelName", name_or_null(tables.carColors, std::to_string(outcome.carAttrLabel)));
    }
    if (outcome.error) {
        o.text("error", *outcome.error);
    }
    return o.str() + "\n";
}

// A failed input gives empty text here, as in recognition_text, and is reported through its error
// alone.
std::string car_attr_text(const ImageOutcome& outcome, const LabelTables& tables) {
    if (outcome.error) {
        return {};
    }
    std::string label = std::to_string(outcome.carAttrLabel);
    // The name is added after the number, never in its place: label 3 with "white" at index 3
    // gives "3 white", and without a name just "3".
    if (tables.carColors && outcome.carAttrLabel >= 0) {
        if (auto name = label_name(*tables.carColors, label)) {
            label += " " + *name;
        }
    }
    return outcome.image + ": car attribute " + label + "  (" + std::to_string(outcome.processingTime) + " ms)\n";
}

} // namespace qorvax_tool
