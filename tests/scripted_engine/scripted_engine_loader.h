// Resolves the scripted test engine's control functions in one of its builds, for C++ tests. dlopen on the
// path that the core loads returns the same library, so the test scripts the very engine the core calls.
#pragma once

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "scripted_engine.h"

struct ScriptedEngine {
#define QVX_SE_DECLARE(name) decltype(&::name) name = nullptr;
    QVX_SE_CONTROL_FUNCTIONS(QVX_SE_DECLARE)
#undef QVX_SE_DECLARE

    // enginePath: the engine file itself, e.g. <engines>/full/fastdeploy_cpu/Qorvax.FastDeploy.CPU.so.
    // The library stays loaded for the life of the process, as the core keeps it.
    explicit ScriptedEngine(const std::string& enginePath) {
        void* handle = dlopen(enginePath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) throw std::runtime_error("cannot load " + enginePath + ": " + dlerror());
#define QVX_SE_RESOLVE(name)                                                                                 \
    name = reinterpret_cast<decltype(name)>(dlsym(handle, #name));                                           \
    if (name == nullptr) throw std::runtime_error("missing " #name " in " + enginePath);
        QVX_SE_CONTROL_FUNCTIONS(QVX_SE_RESOLVE)
#undef QVX_SE_RESOLVE
    }
};
