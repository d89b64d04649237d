/*
 * Carries recognition requests from the host to the engine held by fastDeployApi and turns the
 * outcome into result lists or exceptions. The plate calls share one path: decode the bytes, copy
 * the path, call the engine, convert each record, with a DriverRun noting how far the run got.
 * JPPlateRecognitionProc and its thin wrappers swallow failures and return what was built, while
 * the reporting calls let exceptions through and then turn the DriverRun into one. Models have to
 * be loaded through Modelize before recognition can reach an engine. The fault counter and the
 * refusal flags live in fastDeployApi, so they are shared by all callers.
 */
#include "api/recognition_api.h"

#include <array>
#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>
#include <vector>

#include "api/api_errors.h"
#include "api/result_conversion.h"
#include "api/text_buffer.h"
#include "engine/fast_deploy_api.h"

namespace qorvax {

bool Initialize(bool isCudaInstated) { return fastDeployApi->initialize(isCudaInstated); }

bool InitializeFrom(const std::string& engineRoot, bool isCudaInstated) {
    return fastDeployApi->initialize_from(engineRoot, isCudaInstated);
}

int32_t Modelize(const char* modelDirPath, int32_t numOfModels, const char* const* modelNames) {
    // Has to come before the casts to size_t below, where -1 would become an enormous vector size.
    if (numOfModels < 0) {
        throw std::invalid_argument("the number of models is negative");
    }
    // A null array is accepted when the count is 0, since no element is then read.
    if (numOfModels > 0 && modelNames == nullptr) {
        throw std::invalid_argument("the model name array is null");
    }
    // The copies are made outside the try block, so a null or overlong text keeps its own
    // exception type instead of being reported as an engine fault.
    std::array<char, kJPPathBufferSize> dirBuffer{};
    jp_copy_text(dirBuffer.data(), dirBuffer.size(), modelDirPath, "the model directory");

    // Sized once and never grown: the pointers in names point into these arrays, and a
    // reallocation would leave them dangling.
    std::vector<std::array<char, kJPModelNameBufferSize>> nameBuffers(static_cast<std::size_t>(numOfModels));
    std::vector<char*> names(static_cast<std::size_t>(numOfModels), nullptr);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The index goes into the message so that the caller can tell which name was refused.
        const std::string what = "model name " + std::to_string(i);
        jp_copy_text(nameBuffers[i].data(), kJPModelNameBufferSize, modelNames[i], what.c_str());
        names[i] = nameBuffers[i].data();
    }

    int32_t rc = 0;
    try {
        // The engine gets pointers to the local writable buffers, not to the caller's const
        // strings.
        rc = fastDeployApi->modelize(dirBuffer.data(), numOfModels, names.data());
    } catch (const std::exception& e) {
        throw JPEngineFaultError(std::string("the engine's update threw an exception: ") + e.what());
    } catch (...) {
        throw JPEngineFaultError("the engine's update threw an exception of a type not derived from std::exception");
    }
    // The engine keeps no pointer to the names once update has returned.
    names.clear();
    nameBuffers.clear();

    // The warm-up runs only after a successful load. It passes no image bytes and goes through the
    // non-throwing driver, so a failure in it does not change the code returned to the caller.
    if (rc == 0) {
        JPPlateRecognitionProc(std::nullopt, "", false, false, false, false, false, false);
    }
    return rc;
}

namespace {

// What one pass of the driver learnt besides the plates it appended.
struct DriverRun {
    // Stays false until an image with columns has been obtained; it tells a decoding failure from
    // an engine that found nothing.
    bool decoded = false;
    // Keeps its initial state when the run stops before the engine call, so it is meaningful only
    // once decoded is true and the path has been copied.
    JPEngineCallReport engine;
};

// The driver's steps: decode, copy the path, call the engine, convert its records into `list`. Throws what
// decoding, the path copy and the conversion throw; engine failures are left in run.engine.
void drive_image(JPPlateRecognitionResultList& list, DriverRun& run, const cv::Mat& image,
                 const char* savedPlateImgPath, bool isNight, bool fromALPR, bool detectAttr, bool detectPlateColor,
                 bool verifyBadPlate, bool isDebug) {
    // A matrix without columns stands for bytes that gave no image; the list stays empty and
    // decoded stays false.
    if (image.cols == 0) {
        return;
    }
    // Set before the path is copied, so a bad path is still reported as a decoded image.
    run.decoded = true;
    std::array<char, kJPPathBufferSize> pathBuffer{};
    jp_copy_text(pathBuffer.data(), pathBuffer.size(), savedPlateImgPath, "the saved plate image path");

    std::vector<JPPlateRecognitionResultStruct> records;
    int32_t processingTime = 0;
    const bool found = fastDeployApi->jp_plate_recog(image, pathBuffer.data(), isNight, fromALPR, detectAttr,
                                                      detectPlateColor, verifyBadPlate, isDebug, processingTime,
                                                      records, &run.engine);
    // Stored before the test of found, so an answer without plates still carries the engine's
    // time.
    list.processingTime = processingTime;
    if (!found) {
        return;
    }
    list.results.reserve(records.size());
    for (const JPPlateRecognitionResultStruct& record : records) {
        // Records are appended one at a time to the caller's list: if the third conversion throws,
        // the first two plates remain there for JPPlateRecognitionProc to return.
        list.results.push_back(jp_make_result(record, verifyBadPlate));
    }
}

void drive(JPPlateRecognitionResultList& list, DriverRun& run, const JPByteArray& byteArray,
           const char* savedPlateImgPath, bool isNight, bool fromALPR, bool detectAttr, bool detectPlateColor,
           bool verifyBadPlate, bool isDebug) {
    // The decoded matrix is a temporary that lives until drive_image returns, which covers the
    // whole engine call.
    drive_image(list, run, ConvertByteArrayToMat(byteArray), savedPlateImgPath, isNight, fromALPR, detectAttr,
                detectPlateColor, verifyBadPlate, isDebug);
}

// Throws the error that stands for an engine call that did not return; `entry` names it in the text.
void raise_engine_end(const JPEngineCallReport& report, const char* entry) {
    const std::string name = std::string("the engine's ") + entry;
    switch (report.end) {
    // The one ending that is not an error; the other cases throw.
    case JPEngineCallEnd::returned:
        return;
    case JPEngineCallEnd::no_entry:
        throw JPNoEngineError("no engine is ready for " + std::string(entry) +
                              ": the engine and its models must be loaded first (initialize, then modelize)");
    case JPEngineCallEnd::refused:
        throw JPEngineRefusedError("the engine is refused after a contained fault, as the host asked; load its "
                                   "models again (modelize) to use it");
    case JPEngineCallEnd::threw:
        // The thrown text is available only for exceptions derived from std::exception, so others
        // get a fixed description.
        throw JPEngineFaultError(name + " threw " +
                                 (report.threwStd ? "an exception: " + report.thrownWhat
                                                  : std::string("an exception of a type not derived from std::exception")));
    case JPEngineCallEnd::faulted:
        // sigabbrev_np gives the name without its prefix, so signal 11 on Linux reads "signal 11,
        // SIGSEGV"; a number of 0 or less is printed without a name.
        throw JPEngineFaultError(name + " was ended by a hardware fault (signal " + std::to_string(report.signal) +
                                 (report.signal > 0 ? std::string(", SIG") + sigabbrev_np(report.signal) : std::string()) +
                                 "); the call was contained");
    }
}

} // namespace

JPPlateRecognitionResultList JPPlateRecognitionProc(const JPByteArray& byteArray, const char* savedPlateImgPath,
                                                    bool isNight, bool fromALPR, bool detectAttr,
                                                    bool detectPlateColor, bool verifyBadPlate, bool isDebug,
                                                    bool* imageDecoded) {
    // Both are declared outside the try block and filled by reference, so plates and the decoded
    // flag set before an exception survive it.
    JPPlateRecognitionResultList list;
    DriverRun run;
    try {
        drive(list, run, byteArray, savedPlateImgPath, isNight, fromALPR, detectAttr, detectPlateColor,
              verifyBadPlate, isDebug);
    } catch (...) {
        // Recognition never fails towards the host: it gets what was built before the fault.
    }
    if (imageDecoded != nullptr) {
        *imageDecoded = run.decoded;
    }
    return list;
}

namespace {

// The failure a reporting call raises after the driver ran, if any.
void raise_driver_failure(const DriverRun& run) {
    // Checked first because the engine was never called without an image, and its report would say
    // nothing about the real cause.
    if (!run.decoded) {
        throw JPDecodeError("the image bytes do not decode to an image");
    }
    raise_engine_end(run.engine, "jp_plate_recog");
    // An exception kept in the report is rethrown with its original type, but only after
    // raise_engine_end has found that the engine call itself returned.
    if (run.engine.assemblyFailure) {
        std::rethrow_exception(run.engine.assemblyFailure);
    }
}

} // namespace

JPPlateRecognitionResultList JPPlateRecognitionReported(const JPByteArray& byteArray, const char* savedPlateImgPath,
                                                        bool isNight, bool fromALPR, bool detectAttr,
                                                        bool detectPlateColor, bool verifyBadPlate, bool isDebug) {
    JPPlateRecognitionResultList list;
    DriverRun run;
    // Failures of decoding, the path copy and conversion leave from here directly; those recorded
    // in run are raised by the next call.
    drive(list, run, byteArray, savedPlateImgPath, isNight, fromALPR, detectAttr, detectPlateColor, verifyBadPlate,
          isDebug);
    raise_driver_failure(run);
    return list;
}

JPPlateRecognitionResultList JPPlateRecognitionOfImageReported(const cv::Mat& image, const char* savedPlateImgPath,
                                                               bool isNight, bool fromALPR, bool detectAttr,
                                                               bool detectPlateColor, bool verifyBadPlate,
                                                               bool isDebug) {
    // The engine receives this matrix unconverted, so its layout is checked here. An empty image
    // is refused as a bad argument and therefore never surfaces as JPDecodeError.
    if (image.empty() || image.type() != CV_8UC3) {
        throw std::invalid_argument("the frame must be a non-empty 8-bit BGR image");
    }
    JPPlateRecognitionResultList list;
    DriverRun run;
    drive_image(list, run, image, savedPlateImgPath, isNight, fromALPR, detectAttr, detectPlateColor,
                verifyBadPlate, isDebug);
    raise_driver_failure(run);
    return list;
}

JPPlateRecognitionResultList JPPlateRecognition(const JPByteArray& byteArray, const char* savedPlateImgPath,
                                                bool detectAttr, bool detectPlateColor, bool verifyBadPlate,
                                                bool* imageDecoded) {
    // Night mode, fromALPR and debug are fixed to false for this entry.
    return JPPlateRecognitionProc(byteArray, savedPlateImgPath, false, false, detectAttr, detectPlateColor,
                                  verifyBadPlate, false, imageDecoded);
}

JPPlateRecognitionResultList JPPlateRecognitionWithTime(const JPByteArray& byteArray,
                                                        const char* savedPlateImgPath, bool isNight,
                                                        bool fromALPR, bool detectAttr, bool detectPlateColor,
                                                        bool verifyBadPlate, bool* imageDecoded) {
    return JPPlateRecognitionProc(byteArray, savedPlateImgPath, isNight, fromALPR, detectAttr, detectPlateColor,
                                  verifyBadPlate, false, imageDecoded);
}

JPPlateRecognitionResultList DebugJPPlateRecognition(const JPByteArray& byteArray, const char* savedPlateImgPath,
                                                     bool detectAttr, bool detectPlateColor, bool* imageDecoded) {
    // Debug is on and bad-plate verification off, so is_bad_plate is false in each plate returned.
    return JPPlateRecognitionProc(byteArray, savedPlateImgPath, false, false, detectAttr, detectPlateColor, false,
                                  true, imageDecoded);
}

DetectCarAttrResultList DetectCarAttr(const JPByteArray& byteArray) {
    DetectCarAttrResultList result;
    // Decoded outside the try block, so a decoding exception keeps its type instead of becoming
    // JPEngineError.
    const cv::Mat image = ConvertByteArrayToMat(byteArray);
    int32_t processingTime = 0;
    int32_t rc = 0;
    JPEngineCallReport report;
    try {
        rc = fastDeployApi->detect_car_attr(image, processingTime, &report);
    } catch (...) {
        throw JPEngineError("the engine's detect_car_attr failed");
    }
    // A std::exception of the engine stays the label 0 that the binding gives it.
    if (report.end != JPEngineCallEnd::threw) {
        raise_engine_end(report, "detect_car_attr");
    }
    result.processingTime = processingTime;
    // A negative code leaves labelIndex at its default of -1, while 0 and above is taken as the
    // label.
    if (rc >= 0) {
        result.labelIndex = rc;
    }
    return result;
}

uint64_t EngineFaultCount() { return fastDeployApi->containedFaults.load(); }

void SetRefuseEngineAfterFault(bool refuse) {
    fastDeployApi->refuseAfterFault.store(refuse);
    // Switching the setting on does not refuse the engine by itself; only switching it off touches
    // the refusal in force.
    if (!refuse) {
        fastDeployApi->refused.store(false);
    }
}

bool EngineRefused() { return fastDeployApi->refused.load(); }

void SetDownProvConf(std::span<const int32_t> provinceIds) {
    constexpr std::size_t kMaxEntries = std::numeric_limits<int16_t>::max();
    // Tested before anything is handed over, so an oversized list leaves the engine's setting as
    // it was; 32767 entries still pass.
    if (provinceIds.size() > kMaxEntries) {
        throw std::out_of_range("the down-confidence list has " + std::to_string(provinceIds.size()) +
                                " entries; at most " + std::to_string(kMaxEntries) + " are accepted");
    }
    std::vector<int16_t> ids(provinceIds.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Going through unsigned types keeps the low 16 bits: 65537 becomes 1, 40000 becomes
        // -25536 and -1 stays -1.
        ids[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(provinceIds[i])));
    }
    fastDeployApi->set_down_prov_conf(ids.data(), static_cast<int32_t>(ids.size()));
}

} // namespace qorvax
