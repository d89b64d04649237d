/*
 * Builds one record per plate slot from the engine's rows. Three cursors start anew for each plate
 * and are passed by reference through the region, kana and number stages, each starting where the
 * one before stopped, so their order must match the layout of the rows. The attributes are copied
 * first because the number stage hands the tilt flag on to number reading.
 */
#include "plate/combine_jp_plate.h"

#include <algorithm>

#include "plate/number_stage.h"
#include "plate/region_kana_stages.h"

bool combine_jp_plate(int32_t length, const CallDetectJPPlateApiData* data,
                      std::vector<JPPlateRecognitionResultStruct>& resultVec) {
    const int32_t plates = std::min(length, static_cast<int32_t>(kJPPlateSlots));
    for (int32_t i = 0; i < plates; ++i) {
        JPPlateRecognitionResultStruct record;
        int32_t labelIndex = 0;
        int32_t confIndex = 0;
        int32_t rectIndex = 0;
        int32_t header[kJPRectHeaderSize];
        // The header takes up only rectangle values, so the first glyph rectangle follows it while
        // the label and confidence cursors still stand at 0.
        for (int32_t& value : header) value = data->rects[i][rectIndex++];

        // While the stages run, rect carries the aligned plate size, in which all glyph rectangles lie.
        record.rect = {header[kJPRectPlateX], header[kJPRectPlateY], header[kJPRectAlignedWidth],
                       header[kJPRectAlignedHeight]};
        record.alignedPlateWidth = header[kJPRectAlignedWidth];
        record.alignedPlateHeight = header[kJPRectAlignedHeight];
        get_car_attr_result(i, data, record);
        get_jp_province_result(i, labelIndex, confIndex, rectIndex, data, record);
        get_jp_hiragana_result(i, labelIndex, confIndex, rectIndex, data, record);
        get_jp_num_result(i, labelIndex, confIndex, rectIndex, data, record);
        // The stages take their plate size from record.rect, so the plate's own size may replace
        // the aligned one only after the last stage. The aligned size stays available in its two
        // separate fields.
        record.rect = {header[kJPRectPlateX], header[kJPRectPlateY], header[kJPRectPlateWidth],
                       header[kJPRectPlateHeight]};
        resultVec.push_back(std::move(record));
    }
    return true;
}

void get_car_attr_result(int32_t index, const CallDetectJPPlateApiData* data, JPPlateRecognitionResultStruct& result) {
    const int32_t* attrs = data->attrs[index];
    result.carModelLabelId = attrs[kJPAttrCarModel];
    result.carColorLabelId = attrs[kJPAttrCarColor];
    result.plateColorLabelId = attrs[kJPAttrPlateColor];
    // Only exactly 1 marks a tilted plate and only 0 a bad one, so an unexpected attribute value
    // such as 2 sets neither flag.
    result.is_tilted = attrs[kJPAttrTilted] == 1;
    result.is_bad_plate = attrs[kJPAttrPlateCheck] == 0;
}
