/*
 * Copies one plate from the C ABI into a ToolPlate field by field, turning its integer flags into
 * bools.
 */
#include "abi_plate.h"

namespace qorvax_tool {

ToolPlate tool_plate(const qvx_plate& p) {
    ToolPlate t;
    t.plateNumber = p.plate_number;
    t.conf = p.conf;
    t.processingTime = p.processing_time;
    t.alignedPlateWidth = p.aligned_plate_width;
    t.alignedPlateHeight = p.aligned_plate_height;
    t.carModelLabelId = p.car_model_label_id;
    t.carColorLabelId = p.car_color_label_id;
    t.plateColorLabelId = p.plate_color_label_id;
    t.isTilted = p.is_tilted != 0;
    t.isBadPlate = p.is_bad_plate != 0;
    // rect holds x, y, width and height, as write_annotated reads it; the other arrays have four
    // entries too, so one loop serves them.
    for (int k = 0; k < 4; ++k) {
        t.areaPlates[k] = p.area_plates[k];
        t.areaConfidences[k] = p.area_confidences[k];
        t.rect[k] = p.rect[k];
        t.characterRect[k] = p.character_rect[k];
    }
    return t;
}

} // namespace qorvax_tool
