// The three entry points the core resolves by name. No exception and no fault of our own leaves them.
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>

#include <qorvax/engine_contract.h>

#include "buffer_fill.h"
#include "car_colour.h"
#include "image_input.h"
#include "model_set.h"
#include "plate_recognition.h"
#include "thread_nets.h"

#define QVX_ENGINE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace qorvax::cpu;

// Every entry point computes on its calling thread only. The networks are run single-threaded (network.cpp);
// left alone, each imgproc call would spread over OpenCV's process-wide thread pool, whose waiting costs more
// than work this small, and a host that calls from many threads would gain little from each added thread.
// OpenCV runs a parallel loop nested in another one serially on the calling thread, and a loop over a range
// of one calls its body directly, so work done inside such a loop stays on this thread, while
// cv::setNumThreads would change the host's own OpenCV for good. OpenCV keeps its nesting mark process-wide:
// while an engine call is in progress, the host's own parallel loops on other threads run serially too.
// OpenCV rethrows what the body throws; nothing leaves an entry point, so `failed` is returned instead.
template <typename Result, typename Work>
Result on_calling_thread(Result failed, Work&& work) noexcept {
    try {
        Result result = failed;
        cv::parallel_for_(cv::Range(0, 1), [&](const cv::Range&) { result = work(); });
        return result;
    } catch (...) {
        return failed;
    }
}

std::vector<RecognisedPlate> recognise(const cv::Mat& img, std::shared_ptr<const ModelSet>& set, cv::Mat& bgr) {
    set = current_model_set();
    if (!set || !to_bgr8(img, bgr)) return {};
    return recognise_plates(bgr, *set, thread_nets(*set));
}

PlateAttributes attributes_of(const RecognisedPlate& plate, const cv::Mat& bgr, const ModelSet& set) {
    PlateAttributes a;
    const int colour = plate.reading.plateColor;
    if (colour >= 0 && colour < kPlateColorClasses) a.plateColor = label_index(set.plateColors, kPlateColorNames[colour]);
    a.carColor = car_colour_class(bgr, plate.bounds, set.carColors);
    return a;
}

void save_aligned(const RecognisedPlate& plate, const char* path) {
    try {
        cv::imwrite(path, plate.aligned);
    } catch (...) {
        // A plate that cannot be saved is still a plate read.
    }
}

} // namespace

QVX_ENGINE_EXPORT int32_t update(const char* /*reserved*/, const char* modelDirPath, int32_t numOfModels,
                                 char** modelNames, bool /*reservedFlag*/) {
    return on_calling_thread(kUpdateBadArguments, [&]() -> int32_t {
        if (!modelDirPath || !modelNames || numOfModels < kModelCount || numOfModels > 4096) return kUpdateBadArguments;
        std::vector<std::string> names;
        for (int32_t i = 0; i < numOfModels; ++i) {
            if (!modelNames[i]) return kUpdateBadArguments;
            names.emplace_back(modelNames[i]);
        }
        std::shared_ptr<const ModelSet> set;
        const int32_t rc = load_model_set(modelDirPath, names, set);
        if (rc == kUpdateOk) install_model_set(std::move(set));
        return rc;
    });
}

QVX_ENGINE_EXPORT int32_t jp_plate_recog(cv::Mat img, int32_t** labels, float** confs, int32_t** rects,
                                         int32_t** attrs, const char* savedPlatePath, bool /*fromALPR*/,
                                         bool /*detectAttr*/, bool /*detectPlateColor*/, bool /*verifyBadPlate*/,
                                         bool /*isDebug*/) {
    return on_calling_thread(int32_t{0}, [&]() -> int32_t {
        if (!labels || !confs || !rects || !attrs) return 0;
        std::shared_ptr<const ModelSet> set;
        cv::Mat bgr;
        const std::vector<RecognisedPlate> plates = recognise(img, set, bgr);
        int32_t written = 0;
        for (const RecognisedPlate& plate : plates) {
            const int i = written;
            if (!labels[i] || !confs[i] || !rects[i] || !attrs[i]) break;
            fill_plate_slot(plate, attributes_of(plate, bgr, *set), {labels[i], confs[i], rects[i], attrs[i]});
            ++written;
        }
        if (written > 0 && savedPlatePath && savedPlatePath[0] != '\0') save_aligned(plates.front(), savedPlatePath);
        return written;
    });
}

QVX_ENGINE_EXPORT int32_t detect_car_attr(cv::Mat img) {
    return on_calling_thread(int32_t{-1}, [&]() -> int32_t {
        std::shared_ptr<const ModelSet> set;
        cv::Mat bgr;
        const std::vector<RecognisedPlate> plates = recognise(img, set, bgr);
        const RecognisedPlate* plate = most_confident_plate(plates);
        if (!plate) return -1;
        const int32_t colour = attributes_of(*plate, bgr, *set).carColor;
        return colour >= 0 ? colour : -1;
    });
}

static_assert(std::is_same_v<decltype(&update), JPEngineUpdateFn>);
static_assert(std::is_same_v<decltype(&jp_plate_recog), JPEngineRecogFn>);
static_assert(std::is_same_v<decltype(&detect_car_attr), JPEngineCarAttrFn>);
