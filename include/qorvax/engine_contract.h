// The contract between the core and a plug-in engine library: the three entry points
// it exports and the layout of the output buffers it fills. Engine writers need this header only.
#pragma once

#include <cstdint>
#include <type_traits>

#include <opencv2/core/mat.hpp>

// Exported entry-point names, looked up with dlsym.
inline constexpr const char* kJPEngineUpdateName = "update";
inline constexpr const char* kJPEngineRecogName = "jp_plate_recog";
inline constexpr const char* kJPEngineCarAttrName = "detect_car_attr";

// Engine files, relative to the folder that holds the core library.
inline constexpr const char* kJPEngineCpuFile = "fastdeploy_cpu/Qorvax.FastDeploy.CPU.so";
inline constexpr const char* kJPEngineGpuFile = "fastdeploy_gpu/Qorvax.FastDeploy.GPU.so";

// update("", modelDirPath, numOfModels, modelNames, 0): 0 when the models are loaded, else the engine's code.
using JPEngineUpdateFn = int32_t (*)(const char* reserved, const char* modelDirPath, int32_t numOfModels,
                                     char** modelNames, bool reservedFlag);

// jp_plate_recog(img, labels, confs, rects, attrs, savedPlatePath, fromALPR, detectAttr, detectPlateColor,
// verifyBadPlate, isDebug): the number of plates written to slots 0 .. n-1. Each buffer argument points to
// that buffer's array of kJPPlateSlots row pointers; element k of plate slot i goes to row i, position k.
using JPEngineRecogFn = int32_t (*)(cv::Mat img, int32_t** labels, float** confs, int32_t** rects,
                                    int32_t** attrs, const char* savedPlatePath, bool fromALPR, bool detectAttr,
                                    bool detectPlateColor, bool verifyBadPlate, bool isDebug);

// detect_car_attr(img): a car-attribute class index (>= 0), or a negative value when there is none.
using JPEngineCarAttrFn = int32_t (*)(cv::Mat img);

// Buffer layout of one recognition call.
inline constexpr int kJPPlateSlots = 5;
inline constexpr int kJPRectsPerPlate = 204;
inline constexpr int kJPLabelsPerPlate = 30;
inline constexpr int kJPConfsPerPlate = 30;
inline constexpr int kJPAttrsPerPlate = 5;

// rects row: header, then one x, y, width, height quadruple per candidate slot.
inline constexpr int kJPRectPlateX = 0;
inline constexpr int kJPRectPlateY = 1;
inline constexpr int kJPRectAlignedWidth = 2;
inline constexpr int kJPRectAlignedHeight = 3;
inline constexpr int kJPRectPlateWidth = 4;
inline constexpr int kJPRectPlateHeight = 5;
inline constexpr int kJPRectHeaderSize = 6;
inline constexpr int jp_candidate_rect_pos(int slot) { return kJPRectHeaderSize + 4 * slot; }

// Candidate slots: regions, kana, number glyphs (labels index "0123456789ACFHKLMPXY").
inline constexpr int kJPRegionFirstSlot = 0;
inline constexpr int kJPKanaFirstSlot = 5;
inline constexpr int kJPNumberFirstSlot = 10;
inline constexpr int kJPRegionSlots = 5;
inline constexpr int kJPKanaSlots = 5;
inline constexpr int kJPNumberSlots = 20;
inline constexpr int32_t kJPEmptyLabel = -1;

// attrs row.
inline constexpr int kJPAttrCarModel = 0;
inline constexpr int kJPAttrCarColor = 1;
inline constexpr int kJPAttrPlateColor = 2;
inline constexpr int kJPAttrTilted = 3;     // 1 means tilted
inline constexpr int kJPAttrPlateCheck = 4; // 0 means a bad plate

static_assert(kJPRegionSlots + kJPKanaSlots + kJPNumberSlots == kJPLabelsPerPlate);
static_assert(jp_candidate_rect_pos(kJPLabelsPerPlate) == 126, "candidate rectangles end at rects position 125");
static_assert(jp_candidate_rect_pos(kJPNumberFirstSlot) == 46);
static_assert(sizeof(bool) == 1, "engine flags are one byte each");
static_assert(sizeof(float) == 4 && sizeof(int32_t) == 4);
static_assert(std::is_same_v<JPEngineRecogFn, int32_t (*)(cv::Mat, int32_t**, float**, int32_t**, int32_t**,
                                                            const char*, bool, bool, bool, bool, bool)>);

// The output buffers of one recognition call: 5 plate slots, one row of each kind per slot. Rows are not
// cleared; the engine writes every position that plate assembly reads. The core allocates and releases them.
struct CallDetectJPPlateApiData {
    int32_t** rects = nullptr;   // kJPPlateSlots rows of kJPRectsPerPlate
    int32_t** labels = nullptr;  // kJPPlateSlots rows of kJPLabelsPerPlate
    float** confs = nullptr;     // kJPPlateSlots rows of kJPConfsPerPlate
    int32_t** attrs = nullptr;   // kJPPlateSlots rows of kJPAttrsPerPlate
    bool isNight = false;        // the call's night flag: read by plate assembly, never passed to the engine
    // The down-confidence region list as it stood when the call started; the (ids, count) pair is one
    // immutable snapshot that the binding keeps alive for the whole call.
    const int16_t* downProvIds = nullptr;
    int32_t downProvNum = 0;

    // Allocates the four arrays of row pointers, then the rows slot by slot (rects, labels, confs, attrs).
    // On an allocation failure everything allocated so far is freed and std::bad_alloc propagates.
    CallDetectJPPlateApiData() {
        try {
            rects = new int32_t*[kJPPlateSlots]();
            labels = new int32_t*[kJPPlateSlots]();
            confs = new float*[kJPPlateSlots]();
            attrs = new int32_t*[kJPPlateSlots]();
            for (int i = 0; i < kJPPlateSlots; ++i) {
                rects[i] = new int32_t[kJPRectsPerPlate];
                labels[i] = new int32_t[kJPLabelsPerPlate];
                confs[i] = new float[kJPConfsPerPlate];
                attrs[i] = new int32_t[kJPAttrsPerPlate];
            }
        } catch (...) {
            release();
            throw;
        }
    }
    CallDetectJPPlateApiData(const CallDetectJPPlateApiData&) = delete;
    CallDetectJPPlateApiData& operator=(const CallDetectJPPlateApiData&) = delete;
    ~CallDetectJPPlateApiData() { release(); }

    // Frees every row and the row-pointer arrays; safe to call more than once.
    void release() {
        for (int i = 0; i < kJPPlateSlots; ++i) {
            if (rects) { delete[] rects[i]; rects[i] = nullptr; }
            if (labels) { delete[] labels[i]; labels[i] = nullptr; }
            if (confs) { delete[] confs[i]; confs[i] = nullptr; }
            if (attrs) { delete[] attrs[i]; attrs[i] = nullptr; }
        }
        delete[] rects; delete[] labels; delete[] confs; delete[] attrs;
        rects = nullptr; labels = nullptr; confs = nullptr; attrs = nullptr;
    }
};
