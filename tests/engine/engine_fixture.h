// A binding object over one build of the scripted engine, reset before each test, with short helpers for
// the calls the tests make.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "engine/fast_deploy_api.h"
#include "scripted_engine_loader.h"

inline std::string engine_root(const std::string& variant) { return std::string(QORVAX_TEST_ENGINES_DIR) + "/" + variant; }

// The scripted engine file that initialize_from(engine_root(variant), gpu) loads, opened once per process.
inline ScriptedEngine& scripted_engine(const std::string& variant, bool gpu = false) {
    static std::map<std::string, std::unique_ptr<ScriptedEngine>> engines;
    const std::string path = engine_root(variant) + "/" + (gpu ? kJPEngineGpuFile : kJPEngineCpuFile);
    std::unique_ptr<ScriptedEngine>& engine = engines[path];
    if (!engine) engine = std::make_unique<ScriptedEngine>(path);
    return *engine;
}

inline int32_t modelize(FastDeployAPI& api, const std::string& dir, std::vector<std::string> names) {
    std::vector<char*> pointers;
    for (std::string& name : names) pointers.push_back(name.data());
    return api.modelize(dir.c_str(), static_cast<int32_t>(pointers.size()), pointers.data());
}

struct RecogFlags {
    bool isNight = false, fromALPR = false, detectAttr = false, detectPlateColor = false, verifyBadPlate = false,
         isDebug = false;
};

class EngineTest : public testing::Test {
protected:
    ScriptedEngine& se = scripted_engine("full");
    FastDeployAPI api;
    cv::Mat image = cv::Mat(3, 4, CV_8UC3, cv::Scalar(1, 2, 3));
    std::vector<JPPlateRecognitionResultStruct> results;
    int32_t processingTime = -12345;  // a value no call writes

    void SetUp() override { se.qvx_se_reset(); }

    void load_full_engine() {
        ASSERT_TRUE(api.initialize_from(engine_root("full"), false));
        ASSERT_EQ(modelize(api, "/models", {"plate.onnx"}), 0);
    }

    bool recognise(const RecogFlags& f = {}, const char* path = "") {
        return api.jp_plate_recog(image, path, f.isNight, f.fromALPR, f.detectAttr, f.detectPlateColor,
                                  f.verifyBadPlate, f.isDebug, processingTime, results);
    }

    // One plate whose region is a single candidate of class `label` and confidence `conf`.
    void script_single_region(int32_t label, float conf) {
        se.qvx_se_set_plate_count(1);
        se.qvx_se_set_header(0, 0, 0, 200, 100, 200, 100);
        se.qvx_se_set_candidate(0, 0, label, conf, 20, 20, 30, 30);
    }
};
