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

// Candidate slots: regions, kana, number glyphs (labels index japanNumChars).
inline constexpr int kJPRegionFirstSlot = 0;
inline constexpr int kJPKanaFirstSlot = 5;
inline constexpr int kJPNumberFirstSlot = 10;
inline constexpr int kJPRegionSlots = 5;
inline constexpr int kJPKanaSlots = 5;
inline constexpr int kJPNumberSlots = 20;
inline constexpr int32_t kJPEmptyLabel = -1;

// Number-glyph labels index this table: 0 to 9 the digits, 10 to 19 the letters.
inline constexpr char japanNumChars[] = "0123456789ACFHKLMPXY";
inline constexpr int32_t kJPNumLabelCount = sizeof japanNumChars - 1;
// The label of a number glyph, or kJPEmptyLabel for a character outside the table.
constexpr int32_t jp_num_label(char glyph) {
    for (int32_t label = 0; label < kJPNumLabelCount; ++label)
        if (japanNumChars[label] == glyph) return label;
    return kJPEmptyLabel;
}

// attrs row.
inline constexpr int kJPAttrCarModel = 0;
inline constexpr int kJPAttrCarColor = 1;
inline constexpr int kJPAttrPlateColor = 2;
inline constexpr int kJPAttrTilted = 3;     // 1 means tilted
inline constexpr int kJPAttrPlateCheck = 4; // 0 means a bad plate

// The exchange format is fixed: engines built against an earlier copy of this header must keep working.
static_assert(kJPPlateSlots == 5 && kJPRectsPerPlate == 204 && kJPLabelsPerPlate == 30 && kJPConfsPerPlate == 30 &&
              kJPAttrsPerPlate == 5);
static_assert(kJPRegionFirstSlot == 0 && kJPKanaFirstSlot == kJPRegionFirstSlot + kJPRegionSlots &&
              kJPNumberFirstSlot == kJPKanaFirstSlot + kJPKanaSlots);
static_assert(kJPRegionSlots + kJPKanaSlots + kJPNumberSlots == kJPLabelsPerPlate);
static_assert(kJPNumLabelCount == 20 && jp_num_label('0') == 0 && jp_num_label('9') == 9 && jp_num_label('A') == 10 &&
              jp_num_label('Y') == kJPNumLabelCount - 1 && jp_num_label('B') == kJPEmptyLabel);
static_assert(jp_candidate_rect_pos(kJPLabelsPerPlate) == 126, "candidate rectangles end at rects position 125");
static_assert(jp_candidate_rect_pos(kJPNumberFirstSlot) == 46);
static_assert(sizeof(bool) == 1, "engine flags are one byte each");
static_assert(sizeof(float) == 4 && sizeof(int32_t) == 4);
static_assert(std::is_same_v<JPEngineUpdateFn, int32_t (*)(const char*, const char*, int32_t, char**, bool)>);
static_assert(std::is_same_v<JPEngineCarAttrFn, int32_t (*)(cv::Mat)>);
static_assert(std::is_same_v<JPEngineRecogFn, int32_t (*)(cv::Mat, int32_t**, float**, int32_t**, int32_t**,
                                                            const char*, bool, bool, bool, bool, bool)>);
