// The units of work that the benchmarks time, shared by the Google Benchmark program and the table program
// so that both measure exactly the same thing. Each `run()` does one unit and returns a value that depends on
// its result, so that the compiler cannot drop the work.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "api/image_decode.h"
#include "api/result_conversion.h"
#include "bench/realistic_engine_output.h"
#include "bench/shipped_engine.h"
#include "engine/fast_deploy_api.h"
#include "plate/combine_jp_plate.h"
#include "qorvax/qorvax.h"

namespace bench {

inline const std::string kShippedEngineRoot = QORVAX_BENCH_ENGINE_ROOT;
inline const std::string kShippedModelDir = QORVAX_BENCH_ENGINE_ROOT "/fastdeploy_cpu/models";
inline const std::string kScriptedEngineRoot = QORVAX_BENCH_TEST_ENGINES_DIR "/full";

// The flags of a typical host call: attributes, plate colour and bad-plate verification asked for.
struct HostFlags {
    bool detectAttr = true, detectPlateColor = true, verifyBadPlate = true;
};

// Five plates of realistic engine output, cycling through the realistic kinds.
inline void fill_five_plates(CallDetectJPPlateApiData& data) {
    for (int slot = 0; slot < kJPPlateSlots; ++slot)
        put_plate_rows(data, slot, realistic_plate_rows(kRealisticPlates[slot % 3], 300 * slot));
}

inline float sum_confs(const qorvax::JPPlateRecognitionResult& r) {
    return r.conf + r.areaConfidences[0] + r.areaConfidences[3];
}

// Post-processing of one call's engine output: assembly, number reading, conversion and calibration.
struct PostProcessWork {
    static constexpr int kPlates = kJPPlateSlots;
    CallDetectJPPlateApiData data;
    std::vector<JPPlateRecognitionResultStruct> records;

    PostProcessWork() { fill_five_plates(data); }
    float run() {
        records.clear();
        combine_jp_plate(kPlates, &data, records);
        float sum = 0.0f;
        for (const JPPlateRecognitionResultStruct& record : records) sum += sum_confs(qorvax::jp_make_result(record, true));
        return sum;
    }
};

// JPEG files of the benchmark sizes, made from the sample scene.
inline std::vector<uint8_t> file_bytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<uint8_t> scene_jpeg(int width, int height) {
    const cv::Mat scene = cv::imread(QORVAX_BENCH_SCENE, cv::IMREAD_COLOR);
    if (scene.empty()) throw std::runtime_error("cannot read the sample scene " QORVAX_BENCH_SCENE);
    if (scene.cols == width && scene.rows == height) return file_bytes(QORVAX_BENCH_SCENE);
    cv::Mat resized;
    cv::resize(scene, resized, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
    std::vector<uint8_t> bytes;
    cv::imencode(".jpg", resized, bytes, {cv::IMWRITE_JPEG_QUALITY, 90});
    return bytes;
}

struct DecodeWork {
    std::vector<uint8_t> bytes;
    explicit DecodeWork(std::vector<uint8_t> jpeg) : bytes(std::move(jpeg)) {}
    float run() {
        const cv::Mat image = qorvax::ConvertByteArrayToMat(std::span<const uint8_t>(bytes));
        return static_cast<float>(image.cols);
    }
};

// The library's whole per-call work around an engine that costs nothing: buffers, fault containment, the
// down-confidence snapshot, assembly and calibration, over the scripted engine returning `plates` realistic
// plates. The image is tiny because the library never touches pixels (the engine gets a header copy).
struct LibraryWork {
    FastDeployAPI api;
    cv::Mat image = cv::Mat(8, 8, CV_8UC3, cv::Scalar(0, 0, 0));
    std::vector<JPPlateRecognitionResultStruct> records;

    explicit LibraryWork(int plates) {
        if (!api.initialize_from(kScriptedEngineRoot, false)) throw std::runtime_error("no scripted engine");
        char name[] = "plate.onnx";
        char* names[] = {name};
        if (api.modelize("/models", 1, names) != 0) throw std::runtime_error("scripted engine refused models");
        using SetPlate = int32_t (*)(int32_t, const int32_t*, const int32_t*, const float*, const int32_t*);
        using SetCount = void (*)(int32_t);
        void* handle = api.library.load();
        auto setPlate = reinterpret_cast<SetPlate>(dlsym(handle, "qvx_se_set_plate"));
        auto setCount = reinterpret_cast<SetCount>(dlsym(handle, "qvx_se_set_plate_count"));
        for (int slot = 0; slot < kJPPlateSlots; ++slot) {
            const RealisticPlateRows p = realistic_plate_rows(kRealisticPlates[slot % 3], 300 * slot);
            setPlate(slot, p.rects, p.labels, p.confs, p.attrs);
        }
        setCount(plates);
    }
    float run() {
        records.clear();
        int32_t ms = 0;
        const HostFlags f;
        api.jp_plate_recog(image, "", false, false, f.detectAttr, f.detectPlateColor, f.verifyBadPlate, false, ms,
                           records);
        float sum = 0.0f;
        for (const JPPlateRecognitionResultStruct& record : records) sum += sum_confs(qorvax::jp_make_result(record, true));
        return sum;
    }
};

// The shipped engine's jp_plate_recog called directly, with buffers of our own, on a decoded image. The engine
// of another build's lib folder (`engineRoot`) is loaded beside it and given that build's default models, so
// that two engines can be timed side by side.
struct RawEngineWork {
    JPEngineRecogFn recog = nullptr;
    CallDetectJPPlateApiData data;
    cv::Mat image;

    explicit RawEngineWork(const std::vector<uint8_t>& jpeg) : RawEngineWork(cv::imdecode(jpeg, cv::IMREAD_COLOR)) {}
    explicit RawEngineWork(cv::Mat decoded, const std::string& engineRoot = kShippedEngineRoot) : image(std::move(decoded)) {
        void* handle = dlopen((engineRoot + "/" + kJPEngineCpuFile).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr) recog = reinterpret_cast<JPEngineRecogFn>(dlsym(handle, kJPEngineRecogName));
        if (recog == nullptr) throw std::runtime_error("no engine under " + engineRoot);
        if (engineRoot == kShippedEngineRoot) return; // started by the core (shipped_engine_ready)
        const auto update = reinterpret_cast<JPEngineUpdateFn>(dlsym(handle, kJPEngineUpdateName));
        const std::string modelDir = engineRoot + "/fastdeploy_cpu/models";
        std::vector<std::string> names = shipped_model_names(modelDir);
        std::vector<char*> pointers;
        for (std::string& name : names) pointers.push_back(name.data());
        if (update == nullptr || update("", modelDir.c_str(), static_cast<int32_t>(pointers.size()), pointers.data(), false) != 0)
            throw std::runtime_error("the engine under " + engineRoot + " refused its models");
    }
    float run() {
        const HostFlags f;
        return static_cast<float>(recog(image, data.labels, data.confs, data.rects, data.attrs, "", false, f.detectAttr,
                                        f.detectPlateColor, f.verifyBadPlate, false));
    }
};

// A whole recognition as a host makes it: the C ABI over the JPEG bytes with the shipped engine (started
// once, through start_shipped_engine).
struct RecognitionWork {
    std::vector<uint8_t> bytes;
    explicit RecognitionWork(std::vector<uint8_t> jpeg) : bytes(std::move(jpeg)) {}
    float run() {
        const HostFlags f;
        qvx_results* out = nullptr;
        qvx_jp_plate_recognition(bytes.data(), static_cast<int64_t>(bytes.size()), "", f.detectAttr,
                                 f.detectPlateColor, f.verifyBadPlate, &out);
        int32_t count = 0;
        qvx_results_count(out, &count);
        qvx_results_free(out);
        return static_cast<float>(count);
    }
};

// Starts the shipped engine for RecognitionWork once per process; false when it is not built.
inline bool shipped_engine_ready() {
    static const bool ready = start_shipped_engine(kShippedEngineRoot, kShippedModelDir);
    return ready;
}

}  // namespace bench
