// The units of work that the benchmarks time, shared by the Google Benchmark program and the table program
// so that both measure exactly the same thing. Each `run()` does one unit and returns a value that depends on
// its result, so that the compiler cannot drop the work; each `check()` does one unit and throws WrongOutput
// (output_checks.h) unless it computed what it must, and is called before the unit is timed.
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
#include "bench/output_checks.h"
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

inline std::vector<PlateReading> readings_of(const std::vector<JPPlateRecognitionResultStruct>& records) {
    std::vector<PlateReading> readings;
    for (const JPPlateRecognitionResultStruct& record : records) {
        const qorvax::JPPlateRecognitionResult r = qorvax::jp_make_result(record, true);
        readings.push_back({r.areaPlates, cv::Rect(r.rect[0], r.rect[1], r.rect[2], r.rect[3])});
    }
    return readings;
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
    void check() {
        run();
        check_plates("post-processing of five realistic plates", readings_of(records), realistic_plates(kPlates));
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

// The plates of the sample scene in a JPEG of scene_jpeg(width, height).
inline ExpectedPlates scene_truth(int width, int height) { return sample_truth(QORVAX_BENCH_SCENE, {width, height}); }

struct DecodeWork {
    std::vector<uint8_t> bytes;
    cv::Size size; // of the encoded picture
    DecodeWork(std::vector<uint8_t> jpeg, cv::Size pictureSize) : bytes(std::move(jpeg)), size(pictureSize) {}
    float run() {
        const cv::Mat image = qorvax::ConvertByteArrayToMat(std::span<const uint8_t>(bytes));
        return static_cast<float>(image.cols);
    }
    void check() const {
        const cv::Mat image = qorvax::ConvertByteArrayToMat(std::span<const uint8_t>(bytes));
        if (image.size() != size || image.type() != CV_8UC3)
            throw WrongOutput("decoding: " + std::to_string(image.cols) + "x" + std::to_string(image.rows) +
                              " instead of a " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                              " colour picture");
    }
};

// The library's whole per-call work around an engine that costs nothing: buffers, fault containment, the
// down-confidence snapshot, assembly and calibration, over the scripted engine returning `plates` realistic
// plates. The image is tiny because the library never touches pixels (the engine gets a header copy).
struct LibraryWork {
    FastDeployAPI api;
    cv::Mat image = cv::Mat(8, 8, CV_8UC3, cv::Scalar(0, 0, 0));
    std::vector<JPPlateRecognitionResultStruct> records;
    int plates;

    explicit LibraryWork(int plateCount) : plates(plateCount) {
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
    void check() {
        run();
        check_plates("library work around the scripted engine", readings_of(records), realistic_plates(plates));
    }
};

// The shipped engine's jp_plate_recog called directly, with buffers of our own, on a decoded image. The engine
// of another build's lib folder (`engineRoot`) is loaded beside it and given that build's default models, so
// that two engines can be timed side by side.
struct RawEngineWork {
    JPEngineRecogFn recog = nullptr;
    JPEngineCarAttrFn carAttr = nullptr;
    CallDetectJPPlateApiData data;
    cv::Mat image;
    std::optional<ExpectedPlates> expected; // what check() holds the engine to; it refuses to judge without

    explicit RawEngineWork(const std::vector<uint8_t>& jpeg) : RawEngineWork(cv::imdecode(jpeg, cv::IMREAD_COLOR)) {}
    explicit RawEngineWork(cv::Mat decoded, const std::string& engineRoot = kShippedEngineRoot) : image(std::move(decoded)) {
        void* handle = dlopen((engineRoot + "/" + kJPEngineCpuFile).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr) recog = reinterpret_cast<JPEngineRecogFn>(dlsym(handle, kJPEngineRecogName));
        if (handle != nullptr) carAttr = reinterpret_cast<JPEngineCarAttrFn>(dlsym(handle, kJPEngineCarAttrName));
        if (recog == nullptr || carAttr == nullptr) throw std::runtime_error("no engine under " + engineRoot);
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
    // The engine's plates read through the library's own assembly, which this unit does not time.
    void check() {
        if (!expected) throw WrongOutput("raw engine call: no expected plates to check it against");
        std::vector<JPPlateRecognitionResultStruct> records;
        combine_jp_plate(static_cast<int32_t>(run()), &data, records);
        check_plates("raw engine call", readings_of(records), *expected);
    }
};

// A whole recognition as a host makes it: the C ABI over the JPEG bytes with the shipped engine (started
// once, through start_shipped_engine).
struct RecognitionWork {
    std::vector<uint8_t> bytes;
    ExpectedPlates expected;
    RecognitionWork(std::vector<uint8_t> jpeg, ExpectedPlates plates) : bytes(std::move(jpeg)), expected(std::move(plates)) {}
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
    void check() const {
        const HostFlags f;
        qvx_results* out = nullptr;
        const int status = qvx_jp_plate_recognition(bytes.data(), static_cast<int64_t>(bytes.size()), "", f.detectAttr,
                                                    f.detectPlateColor, f.verifyBadPlate, &out);
        int32_t count = 0;
        qvx_results_count(out, &count);
        std::vector<PlateReading> readings;
        for (int32_t i = 0; i < count; ++i) {
            qvx_plate p{};
            qvx_results_get(out, i, &p);
            readings.push_back({{p.area_plates[0], p.area_plates[1], p.area_plates[2], p.area_plates[3]},
                                cv::Rect(p.rect[0], p.rect[1], p.rect[2], p.rect[3])});
        }
        qvx_results_free(out);
        if (status != QVX_OK) throw WrongOutput("whole recognition: status " + std::to_string(status) + ": " + qvx_last_error());
        check_plates("whole recognition", readings, expected);
    }
};

// Starts the shipped engine for RecognitionWork once per process; false when it is not built.
inline bool shipped_engine_ready() {
    static const bool ready = start_shipped_engine(kShippedEngineRoot, kShippedModelDir);
    return ready;
}

}  // namespace bench
