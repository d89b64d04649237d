// Test access to the built CPU engine: loaded once with dlopen, models from the staged default folder, and
// output buffers shaped as the core allocates them.
#pragma once

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include <dlfcn.h>

#include <opencv2/core.hpp>

#include <qorvax/engine_contract.h>

// Loads the engine library on first use and gives tests thin wrappers around its entry points.
// Tests call update_models first, then pass each picture to an EngineBuffers, whose run hands
// recog raw pointers into vectors it owns. A pointer stays null when the library or symbol is
// missing, so test suites assert the pointers before using the wrappers.
struct EngineHandle {
    JPEngineUpdateFn update = nullptr;
    JPEngineRecogFn recog = nullptr;
    JPEngineCarAttrFn carAttr = nullptr;

    static EngineHandle& get() {
        static EngineHandle h = [] {
            EngineHandle e;
            // Never closed, so the function pointers stay valid until the process exits.
            void* lib = dlopen(QVX_ENGINE_FILE, RTLD_NOW | RTLD_LOCAL);
            if (!lib) return e;
            e.update = reinterpret_cast<JPEngineUpdateFn>(dlsym(lib, kJPEngineUpdateName));
            e.recog = reinterpret_cast<JPEngineRecogFn>(dlsym(lib, kJPEngineRecogName));
            e.carAttr = reinterpret_cast<JPEngineCarAttrFn>(dlsym(lib, kJPEngineCarAttrName));
            return e;
        }();
        return h;
    }
};

inline std::vector<std::string> default_model_names() {
    std::vector<std::string> names;
    std::ifstream in(std::string(QVX_ENGINE_MODELS) + "/models.txt");
    // Line order matters: a name's position tells the engine which model it is.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) names.push_back(line);
    }
    return names;
}

// Names come by value because update takes mutable char pointers; they point into this copy, which
// lives until the call returns.
inline int32_t update_models(const std::string& dir, std::vector<std::string> names) {
    std::vector<char*> ptrs;
    for (std::string& n : names) ptrs.push_back(n.data());
    return EngineHandle::get().update("", dir.c_str(), static_cast<int32_t>(ptrs.size()), ptrs.data(), false);
}

// One call's buffers, filled with a marker so unwritten positions show.
struct EngineBuffers {
    static constexpr int32_t kMarker = -7777;
    std::array<std::vector<int32_t>, kJPPlateSlots> labelRows, rectRows, attrRows;
    std::array<std::vector<float>, kJPPlateSlots> confRows;
    // These point into the vectors above; a copied object would still point at the source's rows.
    std::array<int32_t*, kJPPlateSlots> labels{}, rects{}, attrs{};
    std::array<float*, kJPPlateSlots> confs{};

    EngineBuffers() {
        for (int i = 0; i < kJPPlateSlots; ++i) {
            labelRows[i].assign(kJPLabelsPerPlate, kMarker);
            rectRows[i].assign(kJPRectsPerPlate, kMarker);
            attrRows[i].assign(kJPAttrsPerPlate, kMarker);
            confRows[i].assign(kJPConfsPerPlate, -1.0f);
            labels[i] = labelRows[i].data();
            rects[i] = rectRows[i].data();
            attrs[i] = attrRows[i].data();
            confs[i] = confRows[i].data();
        }
    }

    // Use a new object per call: nothing refills the markers, so a second run could show stale
    // values.
    int32_t run(const cv::Mat& img, const char* savedPath = "") {
        return EngineHandle::get().recog(img, labels.data(), confs.data(), rects.data(), attrs.data(), savedPath,
                                         false, true, true, true, false);
    }
};
