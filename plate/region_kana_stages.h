// The region and kana stages: each picks the most confident fitting glyph among its 5 candidate slots,
// calibrates its confidence and stores class index text, confidence and rectangle in the record.
#pragma once

#include <cstdint>

#include "plate/plate_record.h"
#include "plate/engine_buffers.h"

// Region: candidate slots 0..4; writes areaPlates[0], areaConfidences[0], provinceRect, provinceByShape.
// Reads the night flag and the down-confidence list from data. Advances the cursors by 5, 5 and 20.
void get_jp_province_result(int32_t index, int32_t& labelIndex, int32_t& confIndex, int32_t& rectIndex,
                            const CallDetectJPPlateApiData* data, JPPlateRecognitionResultStruct& result);

// Kana: candidate slots 5..9; writes areaPlates[2], areaConfidences[2], hiraganaRect. Advances the cursors
// by 5, 5 and 20.
void get_jp_hiragana_result(int32_t index, int32_t& labelIndex, int32_t& confIndex, int32_t& rectIndex,
                            const CallDetectJPPlateApiData* data, JPPlateRecognitionResultStruct& result);
