// A host that holds another ONNX Runtime release before it loads the engine (a .NET host with its own
// runtime package, say) still gets a working engine: the engine brings its runtime under a name of its own.
// A program of its own, since the other runtime must be in the process before the engine.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <opencv2/imgcodecs.hpp>

#include "engine_handle.h"

TEST(CpuEngineBesideOtherRuntime, LoadsAndReads) {
    ASSERT_NE(dlopen(QVX_OTHER_RUNTIME_FILE, RTLD_NOW | RTLD_GLOBAL), nullptr) << dlerror();
    ASSERT_NE(EngineHandle::get().update, nullptr) << dlerror();
    ASSERT_EQ(update_models(QVX_ENGINE_MODELS, default_model_names()), 0);
    const cv::Mat scene = cv::imread(QVX_SAMPLES_DIR "/scene_00002.jpg", cv::IMREAD_COLOR);
    ASSERT_FALSE(scene.empty());
    EngineBuffers b;
    EXPECT_EQ(b.run(scene), 3);
}
