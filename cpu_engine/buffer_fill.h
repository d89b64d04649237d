// Writes one recognised plate into its slot of the core's output buffers (the engine contract's format).
#pragma once

#include <cstdint>

#include "plate_recognition.h"

namespace qorvax::cpu {

struct PlateAttributes {
    int32_t carColor = -1;
    int32_t plateColor = -1;
};

// Rows of one plate slot, each the full length the contract gives it.
struct PlateSlotRows {
    int32_t* labels;
    float* confs;
    int32_t* rects;
    int32_t* attrs;
};

void fill_plate_slot(const RecognisedPlate& plate, const PlateAttributes& attrs, const PlateSlotRows& rows);

// Plate check value: 0 when the plate is too small or too poorly read to trust.
int32_t plate_check(const RecognisedPlate& plate);
bool plate_is_tilted(const RecognisedPlate& plate);

} // namespace qorvax::cpu
