// The engine's output buffers for one recognition call as the core owns them: allocated by the binding,
// filled by the engine through the row pointers, read by plate assembly, released after.
#pragma once

#include <cstdint>

#include "qorvax/engine_contract.h"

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

// True when the stage cursors of plate assembly point at a whole candidate slot inside the rows (a label, a
// confidence and a rectangle of four), whatever values earlier stages left in them.
constexpr bool jp_cursors_in_rows(int32_t labelIndex, int32_t confIndex, int32_t rectIndex) {
    return labelIndex >= 0 && labelIndex < kJPLabelsPerPlate && confIndex >= 0 && confIndex < kJPConfsPerPlate &&
           rectIndex >= 0 && rectIndex <= kJPRectsPerPlate - 4;
}
