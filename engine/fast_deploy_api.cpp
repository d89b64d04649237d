#include "engine/fast_deploy_api.h"

#include <dlfcn.h>

#include <chrono>
#include <exception>

#include "engine/fault_containment.h"
#include "engine/module_folder.h"
#include "plate/combine_jp_plate.h"
#include "plate/engine_buffers.h"

FastDeployAPI fastDeployApiGlobal;
FastDeployAPI* const fastDeployApi = &fastDeployApiGlobal;

extern "C" FastDeployAPI* GetFastDeployApiGlobalObject() { return &fastDeployApiGlobal; }

namespace {

// A function that is certainly this library's own (an exported one could be interposed by the host), whose
// module is the core library wherever the host loaded it from.
void core_library_anchor() {}

int64_t monotonic_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Elapsed milliseconds, cut to 32 bits (modular) as the host expects.
int32_t elapsed_since(int64_t startMs) { return static_cast<int32_t>(monotonic_ms() - startMs); }

// A header over the caller's pixels that owns nothing. The engine receives its copy by value; when a fault
// ends the call, that copy is never destroyed, and a reference-counted header would leak the pixels.
cv::Mat engine_view(const cv::Mat& img) {
    if (img.empty()) return cv::Mat();
    if (img.dims > 2) return img;  // never from the decoder; shared as is
    return cv::Mat(img.rows, img.cols, img.type(), img.data, img.step[0]);
}

template <typename Fn>
Fn resolve(void* library, const char* name) {
    return reinterpret_cast<Fn>(dlsym(library, name));
}

// The engine calls, each a plain function over a plain record so that a contained fault skips nothing that
// needs a destructor.
struct UpdateCall {
    JPEngineUpdateFn fn;
    const char* modelDirPath;
    int32_t numOfModels;
    char** modelNames;
    int32_t rc;
};

void run_update(void* context) {
    auto* call = static_cast<UpdateCall*>(context);
    call->rc = call->fn("", call->modelDirPath, call->numOfModels, call->modelNames, false);
}

struct RecogCall {
    JPEngineRecogFn fn;
    const cv::Mat* image;
    CallDetectJPPlateApiData* data;
    const char* savedPlatePath;
    bool fromALPR, detectAttr, detectPlateColor, verifyBadPlate, isDebug;
    int32_t count;
};

void run_recog(void* context) {
    auto* call = static_cast<RecogCall*>(context);
    CallDetectJPPlateApiData* data = call->data;
    call->count = call->fn(*call->image, data->labels, data->confs, data->rects, data->attrs, call->savedPlatePath,
                           call->fromALPR, call->detectAttr, call->detectPlateColor, call->verifyBadPlate,
                           call->isDebug);
}

struct CarAttrCall {
    JPEngineCarAttrFn fn;
    const cv::Mat* image;
    int32_t result;
};

void run_car_attr(void* context) {
    auto* call = static_cast<CarAttrCall*>(context);
    call->result = call->fn(*call->image);
}

// Counts a contained hardware fault and, when the host asked for it, refuses the engine from now on: after a
// fault the engine's own state may be damaged.
void note_contained_fault(FastDeployAPI& api, JPEngineCallReport* report) {
    api.containedFaults.fetch_add(1);
    if (api.refuseAfterFault.load()) api.refused.store(true);
    if (report != nullptr) {
        report->end = JPEngineCallEnd::faulted;
        report->signal = last_contained_signal();
    }
}

void note_end(JPEngineCallReport* report, JPEngineCallEnd end) {
    if (report != nullptr) report->end = end;
}

// Records what the engine threw; called inside a catch block, so that the exception is the current one.
void note_thrown(JPEngineCallReport* report) noexcept {
    if (report == nullptr) return;
    report->end = JPEngineCallEnd::threw;
    try {
        throw;
    } catch (const std::exception& e) {
        report->threwStd = true;
        try {
            report->thrownWhat = e.what();
        } catch (...) {
            // Without memory for the text the kind of failure is still reported.
        }
    } catch (...) {
    }
}

}  // namespace

bool FastDeployAPI::initialize(bool isCudaInstalled) {
    return initialize_from(module_folder_of(reinterpret_cast<const void*>(&core_library_anchor)), isCudaInstalled);
}

bool FastDeployAPI::initialize_from(const std::string& engineRoot, bool isCudaInstalled) {
    const char* file = isCudaInstalled ? kJPEngineGpuFile : kJPEngineCpuFile;
    void* handle = nullptr;
    if (!engineRoot.empty()) handle = dlopen((engineRoot + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
    library.store(handle);
    if (handle == nullptr) {
        updateFn.store(nullptr);
        return false;
    }
    const auto update = resolve<JPEngineUpdateFn>(handle, kJPEngineUpdateName);
    updateFn.store(update);
    return update != nullptr;
}

int32_t FastDeployAPI::modelize(const char* modelDirPath, int32_t numOfModels, char** modelNames) {
    const JPEngineUpdateFn update = updateFn.load();
    void* const handle = library.load();
    if (update == nullptr || handle == nullptr) return kJPModelizeNoEngine;
    UpdateCall call{update, modelDirPath, numOfModels, modelNames, 0};
    if (!call_contained(run_update, &call)) {
        note_contained_fault(*this, nullptr);
        return kJPModelizeEngineFault;
    }
    if (call.rc != 0) return call.rc;
    // The models are loaded again: the host's way back from a refusal.
    refused.store(false);

    const auto recog = resolve<JPEngineRecogFn>(handle, kJPEngineRecogName);
    jpPlateRecogFn.store(recog);
    if (recog == nullptr) return kJPModelizeNoRecog;
    const auto carAttr = resolve<JPEngineCarAttrFn>(handle, kJPEngineCarAttrName);
    detectCarAttrFn.store(carAttr);
    if (carAttr == nullptr) return kJPModelizeNoCarAttr;
    return 0;
}

bool FastDeployAPI::jp_plate_recog(cv::Mat img, const char* savedPlatePath, bool isNight, bool fromALPR,
                                   bool detectAttr, bool detectPlateColor, bool verifyBadPlate, bool isDebug,
                                   int32_t& processingTime, std::vector<JPPlateRecognitionResultStruct>& resultVec,
                                   JPEngineCallReport* report) {
    const JPEngineRecogFn recog = jpPlateRecogFn.load();
    if (recog == nullptr) {
        note_end(report, JPEngineCallEnd::no_entry);
        return false;
    }
    if (refused.load()) {
        note_end(report, JPEngineCallEnd::refused);
        return false;
    }

    CallDetectJPPlateApiData data;  // an allocation failure leaves this call, as the caller expects
    data.isNight = isNight;
    // One snapshot for the whole call: the region stage sees one consistent list, kept alive until we return.
    const std::shared_ptr<const JPDownProvList> downProvList = downProv.load();
    if (downProvList) {
        data.downProvIds = downProvList->ids.data();
        data.downProvNum = static_cast<int32_t>(downProvList->ids.size());
    }
    RecogCall call{recog, nullptr, &data, savedPlatePath, fromALPR, detectAttr, detectPlateColor,
                   verifyBadPlate, isDebug, 0};
    try {
        const cv::Mat view = engine_view(img);
        call.image = &view;
        const int64_t start = monotonic_ms();
        if (!call_contained(run_recog, &call)) {
            note_contained_fault(*this, report);
            return false;
        }
        processingTime = elapsed_since(start);
    } catch (...) {
        note_thrown(report);
        return false;
    }
    note_end(report, JPEngineCallEnd::returned);
    try {
        if (call.count == 0) return false;
        return combine_jp_plate(call.count, &data, resultVec);
    } catch (...) {
        if (report != nullptr) report->assemblyFailure = std::current_exception();
        return false;
    }
}

int32_t FastDeployAPI::detect_car_attr(cv::Mat img, int32_t& processingTime, JPEngineCallReport* report) {
    const JPEngineCarAttrFn carAttr = detectCarAttrFn.load();
    if (carAttr == nullptr) {
        note_end(report, JPEngineCallEnd::no_entry);
        return kJPCarAttrNoEngine;
    }
    if (refused.load()) {
        note_end(report, JPEngineCallEnd::refused);
        return kJPCarAttrNoEngine;
    }
    const cv::Mat view = engine_view(img);
    CarAttrCall call{carAttr, &view, 0};
    const int64_t start = monotonic_ms();
    try {
        if (!call_contained(run_car_attr, &call)) {
            note_contained_fault(*this, report);
            return kJPCarAttrEngineFault;
        }
    } catch (const std::exception&) {
        note_thrown(report);
        return 0;
    } catch (...) {
        note_thrown(report);
        throw;
    }
    note_end(report, JPEngineCallEnd::returned);
    processingTime = elapsed_since(start);
    return call.result;
}

void FastDeployAPI::set_down_prov_conf(const int16_t* provinceIds, int32_t num) {
    auto list = std::make_shared<JPDownProvList>();
    if (provinceIds != nullptr && num > 0) list->ids.assign(provinceIds, provinceIds + num);
    downProv.store(std::move(list));
}
