// The process-wide engine binding: loads the engine library, calls its entry points and holds the
// down-confidence region list.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "engine/down_prov_list.h"
#include "plate/plate_record.h"
#include "qorvax/engine_contract.h"
#include "qorvax/export.h"

// How an engine call of the binding ended, for callers that report more than the call's own result.
enum class JPEngineCallEnd {
    returned,   // the entry ran and returned
    no_entry,   // the entry is not resolved: no engine, or no models loaded
    refused,    // the binding refuses the engine after a contained fault (see refuseAfterFault)
    threw,      // the entry threw; the binding contained it
    faulted,    // a hardware fault (signal) ended the entry; the binding contained it
};

struct JPEngineCallReport {
    JPEngineCallEnd end = JPEngineCallEnd::returned;
    int signal = 0;             // the signal number when end is faulted
    bool threwStd = false;      // the thrown type derives from std::exception
    std::string thrownWhat;     // its what(), when it does
    // A failure of plate assembly after the engine returned (the call's result is then false).
    std::exception_ptr assemblyFailure;
};

struct FastDeployAPI {
    std::atomic<void*> library{nullptr};
    std::atomic<JPEngineUpdateFn> updateFn{nullptr};
    std::atomic<JPEngineRecogFn> jpPlateRecogFn{nullptr};
    std::atomic<JPEngineCarAttrFn> detectCarAttrFn{nullptr};
    JPDownProvSlot downProv;
    // Hardware faults inside the engine that the binding contained, in any entry, since the process started.
    std::atomic<uint64_t> containedFaults{0};
    // When set, a contained hardware fault makes the binding refuse jp_plate_recog and detect_car_attr (as if
    // they were not resolved) until a modelize whose update returns 0.
    std::atomic<bool> refuseAfterFault{false};
    std::atomic<bool> refused{false};

    // Loads the engine found beside the core library (the folder of the module holding this code).
    bool initialize(bool isCudaInstalled);
    // Loads the engine under engineRoot (the folder holding fastdeploy_cpu/ and fastdeploy_gpu/).
    bool initialize_from(const std::string& engineRoot, bool isCudaInstalled);
    // 0, kJPModelizeNoRecog, kJPModelizeNoCarAttr, the engine's own code, kJPModelizeNoEngine, or
    // kJPModelizeEngineFault. Exceptions from the engine's update pass through.
    int32_t modelize(const char* modelDirPath, int32_t numOfModels, char** modelNames);
    // False without an engine, while refused, for a count of 0, for any exception of the engine call or
    // assembly, and for a hardware fault inside the engine; the buffers are released on every path.
    // processingTime is written once the engine call has returned. `report`, when given, says how the engine
    // call ended and holds an assembly failure.
    bool jp_plate_recog(cv::Mat img, const char* savedPlatePath, bool isNight, bool fromALPR, bool detectAttr,
                        bool detectPlateColor, bool verifyBadPlate, bool isDebug, int32_t& processingTime,
                        std::vector<JPPlateRecognitionResultStruct>& resultVec, JPEngineCallReport* report = nullptr);
    // The engine's result; 0 for a std::exception (others pass through); kJPCarAttrNoEngine or
    // kJPCarAttrEngineFault, with processingTime untouched, when there is no entry (or it is refused) or it
    // faulted. `report`, when given, says how the engine call ended.
    int32_t detect_car_attr(cv::Mat img, int32_t& processingTime, JPEngineCallReport* report = nullptr);
    // Takes a copy of the ids as one new snapshot.
    void set_down_prov_conf(const int16_t* provinceIds, int32_t num);
};

// Statuses of modelize besides 0 and the engine's own codes.
inline constexpr int32_t kJPModelizeNoRecog = 200;     // the engine lacks jp_plate_recog
inline constexpr int32_t kJPModelizeNoCarAttr = 201;   // the engine lacks detect_car_attr
inline constexpr int32_t kJPModelizeNoEngine = -1;     // no engine loaded, or it lacks update
inline constexpr int32_t kJPModelizeEngineFault = -2;  // update died of a hardware fault
// Results of detect_car_attr that say "no attribute" (negative, so the host's label stays -1).
inline constexpr int32_t kJPCarAttrNoEngine = -1;      // detect_car_attr not resolved
inline constexpr int32_t kJPCarAttrEngineFault = -2;   // the engine died of a hardware fault

extern FastDeployAPI fastDeployApiGlobal;
extern FastDeployAPI* const fastDeployApi;

extern "C" QVX_API FastDeployAPI* GetFastDeployApiGlobalObject();
