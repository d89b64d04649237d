// The native recognition API: engine start-up, model loading with its warm-up, the three recognition calls
// (one driver with a flag table), car attributes and the down-confidence region list.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "api/image_decode.h"
#include "api/recognition_result.h"

namespace qorvax {

// Loads the CPU or GPU engine found beside the core library; true when it is usable for Modelize.
bool Initialize(bool isCudaInstated);
// The same, for the engine under `engineRoot` (the folder holding fastdeploy_cpu/ and fastdeploy_gpu/).
bool InitializeFrom(const std::string& engineRoot, bool isCudaInstated);

// Loads the models: 0 success (one warm-up recognition on a 50x50 black image has then run), 200/201 when
// the engine lacks jp_plate_recog/detect_car_attr, -1 without an engine (or without its update), -2 when a
// hardware fault ended update, else the engine's own code. Throws before the engine is called for a
// negative count, a null text (std::invalid_argument) or a text that does not fit its buffer
// (JPTextTooLongError: directory over 255 bytes, model name over 127), and JPEngineFaultError when update
// threw.
int32_t Modelize(const char* modelDirPath, int32_t numOfModels, const char* const* modelNames);

// The recognition driver. Never throws: a failure yields the list as built so far. *imageDecoded, when
// given, says whether the bytes gave an image (no array counts as decoded).
JPPlateRecognitionResultList JPPlateRecognitionProc(const JPByteArray& byteArray, const char* savedPlateImgPath,
                                                    bool isNight, bool fromALPR, bool detectAttr,
                                                    bool detectPlateColor, bool verifyBadPlate, bool isDebug,
                                                    bool* imageDecoded = nullptr);

// The same steps for callers that report failures: instead of a quiet empty list, a failure throws
// JPDecodeError (bytes that give no image), std::invalid_argument (a null path), JPTextTooLongError (a path
// over 255 bytes), JPNoEngineError, JPEngineRefusedError, JPEngineFaultError (the engine threw or faulted),
// or whatever our own assembly and conversion threw (std::bad_alloc). A returned list holds every plate the
// engine reported: an empty one means that the engine found none.
JPPlateRecognitionResultList JPPlateRecognitionReported(const JPByteArray& byteArray, const char* savedPlateImgPath,
                                                        bool isNight, bool fromALPR, bool detectAttr,
                                                        bool detectPlateColor, bool verifyBadPlate, bool isDebug);

// The reporting call for an image already decoded (an 8-bit BGR matrix, which the engine receives as it is,
// sharing its pixels): the same steps and failures after decoding. std::invalid_argument for an empty image
// or one of another type.
JPPlateRecognitionResultList JPPlateRecognitionOfImageReported(const cv::Mat& image, const char* savedPlateImgPath,
                                                               bool isNight, bool fromALPR, bool detectAttr,
                                                               bool detectPlateColor, bool verifyBadPlate,
                                                               bool isDebug);

JPPlateRecognitionResultList JPPlateRecognition(const JPByteArray& byteArray, const char* savedPlateImgPath,
                                                bool detectAttr, bool detectPlateColor, bool verifyBadPlate,
                                                bool* imageDecoded = nullptr);
JPPlateRecognitionResultList JPPlateRecognitionWithTime(const JPByteArray& byteArray,
                                                        const char* savedPlateImgPath, bool isNight,
                                                        bool fromALPR, bool detectAttr, bool detectPlateColor,
                                                        bool verifyBadPlate, bool* imageDecoded = nullptr);
JPPlateRecognitionResultList DebugJPPlateRecognition(const JPByteArray& byteArray, const char* savedPlateImgPath,
                                                     bool detectAttr, bool detectPlateColor,
                                                     bool* imageDecoded = nullptr);

// The car attribute of the whole image; labelIndex -1 when the engine has none, 0 when it threw a
// std::exception. Decoding failures throw; so do JPNoEngineError (no models loaded, or no detect_car_attr),
// JPEngineRefusedError, JPEngineFaultError (a contained hardware fault) and JPEngineError (an engine failure
// that the binding does not contain).
DetectCarAttrResultList DetectCarAttr(const JPByteArray& byteArray);

// Hardware faults inside the engine that the binding contained, since the process started.
uint64_t EngineFaultCount();
// Whether a contained hardware fault makes the engine refused until its models are loaded again; switching it
// off also lifts a refusal in force.
void SetRefuseEngineAfterFault(bool refuse);
bool EngineRefused();

// Each id is cut to its low 16 bits, read as signed. 32768 entries or more throw std::out_of_range and the
// previous list stays.
void SetDownProvConf(std::span<const int32_t> provinceIds);

} // namespace qorvax
