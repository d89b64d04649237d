// Turns one native plate record into a calibrated result: the copy of its fields, the confidence penalties
// around gen, and gen itself.
#pragma once

#include "api/recognition_result.h"
#include "plate/plate_record.h"

namespace qorvax {

// The copy alone, before any calibration.
JPPlateRecognitionResult jp_convert_record(const JPPlateRecognitionResultStruct& record, bool verifyBadPlate);

// The penalties that run before gen; `recordIsBad` is the record's own bad-plate verdict.
void jp_calibrate_before_gen(JPPlateRecognitionResult& result, bool recordIsBad, bool verifyBadPlate);
// The last pair of penalties; they change the area confidences only.
void jp_calibrate_after_gen(JPPlateRecognitionResult& result);

// Conversion and the whole calibration chain.
JPPlateRecognitionResult jp_make_result(const JPPlateRecognitionResultStruct& record, bool verifyBadPlate);

} // namespace qorvax
