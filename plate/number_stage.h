// The number stage: filters a plate's number-glyph candidates, has number reading assemble the class
// number and the serial number, and stores both with their final confidences.
#pragma once

#include <cstdint>

#include "plate/plate_record.h"
#include "qorvax/engine_contract.h"

void get_jp_num_result(int32_t index, int32_t& labelIndex, int32_t& confIndex, int32_t& rectIndex,
                       const CallDetectJPPlateApiData* data, JPPlateRecognitionResultStruct& result);
