// The number stage: filters a plate's number-glyph candidates, has number reading assemble the class
// number and the serial number, and stores both with their final confidences.
#pragma once

#include <cstdint>

#include "plate/plate_record.h"
#include "plate/engine_buffers.h"

// Size bounds of a number glyph on an aligned plate of W by H pixels.
struct JPNumSizeWindow {
    int32_t minW;
    int32_t minH;
    int32_t maxW;
    int32_t maxH;
};

JPNumSizeWindow jp_num_size_window(int32_t W, int32_t H);
// Whether a number candidate fits the window and is confident enough to be read.
bool jp_num_candidate_accepted(const CombineJPResult& num, const JPNumSizeWindow& window);
// Applies the length limits and confidence penalties to what number assembly read, and stores both numbers.
void store_jp_num_areas(const char* smallNumPlate, float smallNumConf, const char* numPlate, float numConf,
                        JPPlateRecognitionResultStruct& result);

void get_jp_num_result(int32_t index, int32_t& labelIndex, int32_t& confIndex, int32_t& rectIndex,
                       const CallDetectJPPlateApiData* data, JPPlateRecognitionResultStruct& result);
