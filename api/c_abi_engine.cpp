// C ABI exports for engine start-up, model loading, car attributes and the down-confidence region list.
#include <span>
#include <string>

#include "api/c_abi_guard.h"
#include "api/recognition_api.h"

using qorvax::abi::guarded;
using qorvax::abi::require;

extern "C" {

// The status says only whether the call ran. An engine that did not load still gives QVX_OK, with
// 0 in out_loaded, so a caller has to look at both.
QVX_API int qvx_initialize(int is_cuda, int* out_loaded) {
    return guarded([&] {
        require(out_loaded, "out_loaded");
        *out_loaded = qorvax::Initialize(is_cuda != 0) ? 1 : 0;
        return QVX_OK;
    });
}

QVX_API int qvx_initialize_from(const char* engine_root, int is_cuda, int* out_loaded) {
    return guarded([&] {
        require(out_loaded, "out_loaded");
        // A null root is not an error here: it takes the same path as qvx_initialize.
        const bool loaded = engine_root == nullptr ? qorvax::Initialize(is_cuda != 0)
                                                   : qorvax::InitializeFrom(engine_root, is_cuda != 0);
        *out_loaded = loaded ? 1 : 0;
        return QVX_OK;
    });
}

QVX_API int qvx_modelize(const char* model_dir, int32_t num_models, const char* const* model_names,
                         int32_t* out_rc) {
    // Modelize's own return code goes out through out_rc unchanged, and the status stays QVX_OK
    // whatever that code is. Only an exception turns into an error status.
    return guarded([&] {
        require(out_rc, "out_rc");
        *out_rc = qorvax::Modelize(model_dir, num_models, model_names);
        return QVX_OK;
    });
}

QVX_API int qvx_detect_car_attr(const uint8_t* bytes, int64_t length, int32_t* out_label,
                                int32_t* out_processing_time) {
    return guarded([&] {
        require(out_label, "out_label");
        require(out_processing_time, "out_processing_time");
        // The result is kept in a local first, so a throw from byte_array or DetectCarAttr leaves
        // both outputs as the host had them. A length of QVX_NO_IMAGE is passed on as an absent
        // array, not refused here.
        const qorvax::DetectCarAttrResultList result = qorvax::DetectCarAttr(qorvax::abi::byte_array(bytes, length));
        *out_label = result.labelIndex;
        *out_processing_time = result.processingTime;
        return QVX_OK;
    });
}

QVX_API int qvx_engine_fault_count(uint64_t* out_count) {
    return guarded([&] {
        require(out_count, "out_count");
        *out_count = qorvax::EngineFaultCount();
        return QVX_OK;
    });
}

QVX_API int qvx_set_refuse_engine_after_fault(int refuse) {
    return guarded([&] {
        qorvax::SetRefuseEngineAfterFault(refuse != 0);
        return QVX_OK;
    });
}

QVX_API int qvx_engine_refused(int32_t* out_refused) {
    return guarded([&] {
        require(out_refused, "out_refused");
        *out_refused = qorvax::EngineRefused() ? 1 : 0;
        return QVX_OK;
    });
}

QVX_API int qvx_set_down_prov_conf(const int32_t* province_ids, int64_t count) {
    return guarded([&] {
        // This has to come before the cast to size_t below, which would turn -1 into a huge span
        // length.
        if (count < 0) {
            throw std::invalid_argument("the down-confidence list count is negative");
        }
        // A null pointer is accepted together with count 0, which hands an empty span to
        // SetDownProvConf.
        if (count > 0) {
            require(province_ids, "province_ids");
        }
        // The size is checked before any entry is read.
        qorvax::SetDownProvConf(std::span<const int32_t>(province_ids, static_cast<std::size_t>(count)));
        return QVX_OK;
    });
}

} // extern "C"
