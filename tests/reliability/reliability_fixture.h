// The library as a host uses it, over the scripted engine: the C ABI started on the scripted engine's full
// build, the engine scripted with realistic plate rows, and recognition results turned into comparable text.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "bench/realistic_engine_output.h"
#include "fuzz/result_checks.h"
#include "qorvax/qorvax.h"
#include "scripted_engine_loader.h"

inline const std::string kScriptedEngineRoot = std::string(QORVAX_TEST_ENGINES_DIR) + "/full";

inline ScriptedEngine& scripted_engine() {
    static ScriptedEngine se(kScriptedEngineRoot + "/" + kJPEngineCpuFile);
    return se;
}

inline const std::vector<uint8_t>& small_png() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b;
        cv::imencode(".png", cv::Mat(24, 32, CV_8UC3, cv::Scalar(20, 40, 60)), b);
        return b;
    }();
    return bytes;
}

// Scripts plate slots 0.. with the given rows and makes the engine report `count` plates.
inline void script_plates(const std::vector<RealisticPlateRows>& plates, int32_t count) {
    ScriptedEngine& se = scripted_engine();
    for (std::size_t i = 0; i < plates.size(); ++i)
        se.qvx_se_set_plate(static_cast<int32_t>(i), plates[i].rects, plates[i].labels, plates[i].confs,
                            plates[i].attrs);
    se.qvx_se_set_plate_count(count);
}

// Every field a host reads, as one text, so that two results compare in one expectation.
inline std::string describe(const qvx_plate& p) {
    std::ostringstream out;
    out.precision(9);
    out << p.plate_number << " conf=" << p.conf << " aligned=" << p.aligned_plate_width << "x"
        << p.aligned_plate_height << " attrs=" << p.car_model_label_id << "," << p.car_color_label_id << ","
        << p.plate_color_label_id << "," << p.is_tilted << "," << p.is_bad_plate << " rect=" << p.rect[0] << ","
        << p.rect[1] << "," << p.rect[2] << "," << p.rect[3];
    for (int k = 0; k < 4; ++k)
        out << " [" << p.area_plates[k] << " " << p.area_confidences[k] << " " << p.character_rect[k] << "]";
    return out.str();
}

// An engine confidence of NaN or +-inf ends at the floor in the record, so no area confidence is infinite.
inline std::string plate_problem_or_non_finite(const qvx_plate& p) {
    std::string problem = fuzz_checks::plate_problem(fuzz_checks::plate_view(p));
    if (!problem.empty()) return problem;
    for (int k = 0; k < 4; ++k)
        if (!std::isfinite(p.area_confidences[k])) return "area confidence " + std::to_string(k) + " is not finite";
    return "";
}

// One recognition of `bytes`; the plates described, or the failing status.
struct Recognition {
    int status = QVX_OK;
    int32_t processingTime = -1;
    std::vector<std::array<int32_t, 4>> rects;  // plate rectangles in the input image
    std::vector<std::string> described;
    std::vector<std::string> problems;  // "" for a well-formed plate
};

inline Recognition recognise(const std::vector<uint8_t>& bytes = small_png(), bool verifyBadPlate = true) {
    Recognition r;
    qvx_results* out = nullptr;
    r.status = qvx_jp_plate_recognition(bytes.data(), static_cast<int64_t>(bytes.size()), "", 1, 1,
                                        verifyBadPlate ? 1 : 0, &out);
    if (r.status != QVX_OK) return r;
    int32_t count = 0;
    qvx_results_count(out, &count);
    qvx_results_processing_time(out, &r.processingTime);
    for (int32_t i = 0; i < count; ++i) {
        qvx_plate p{};
        qvx_results_get(out, i, &p);
        r.rects.push_back({p.rect[0], p.rect[1], p.rect[2], p.rect[3]});
        r.described.push_back(describe(p));
        r.problems.push_back(plate_problem_or_non_finite(p));
    }
    qvx_results_free(out);
    return r;
}

// Engine loaded through the C ABI, models in place, script and down-confidence list cleared.
class ReliabilityTest : public testing::Test {
protected:
    ScriptedEngine& se = scripted_engine();

    void SetUp() override {
        se.qvx_se_reset();
        int loaded = 0;
        ASSERT_EQ(qvx_initialize_from(kScriptedEngineRoot.c_str(), 0, &loaded), QVX_OK);
        ASSERT_EQ(loaded, 1);
        const char* names[] = {"plate.onnx"};
        int32_t rc = -1;
        ASSERT_EQ(qvx_modelize("/models", 1, names, &rc), QVX_OK);
        ASSERT_EQ(rc, 0);
        ASSERT_EQ(qvx_set_down_prov_conf(nullptr, 0), QVX_OK);
        se.qvx_se_reset();
    }
};
