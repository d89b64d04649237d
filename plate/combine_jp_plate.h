// The assembly loop: one plate record per plate slot the engine filled, with its header, attributes and
// the region, kana and number areas.
#pragma once

#include <cstdint>
#include <vector>

#include "plate/plate_record.h"
#include "plate/engine_buffers.h"

// Appends a record for each plate slot 0 .. min(length, 5) - 1 (none for length <= 0); always true.
bool combine_jp_plate(int32_t length, const CallDetectJPPlateApiData* data,
                      std::vector<JPPlateRecognitionResultStruct>& resultVec);

// Copies the car and plate attributes of plate slot index into the record.
void get_car_attr_result(int32_t index, const CallDetectJPPlateApiData* data, JPPlateRecognitionResultStruct& result);
