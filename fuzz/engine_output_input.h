// The byte format of the engine-output fuzz input (see fuzz_engine_output.cpp), read into the core's buffers
// and written from rows, so that seeds are made from the same rows the benchmarks use.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "plate/engine_buffers.h"

// rects positions that assembly may read: the header and the 30 candidate rectangles.
inline constexpr int kJPReadRectsPerPlate = jp_candidate_rect_pos(kJPLabelsPerPlate);

struct EngineOutputInput {
    bool isNight = false;
    bool verifyBadPlate = false;
    int32_t count = 0;
    std::vector<int16_t> downProvIds;

    EngineOutputInput(const uint8_t* bytes, std::size_t size) : cursor(bytes), end(bytes + size) {
        uint8_t flags = 0;
        take(flags);
        isNight = flags & 1;
        verifyBadPlate = flags & 2;
        take(count);
        uint8_t n = 0;
        take(n);
        for (uint8_t i = 0; i < n && cursor < end; ++i) {
            int16_t id = 0;
            take(id);
            downProvIds.push_back(id);
        }
    }

    // Rows from the rest of the input; positions it does not reach hold an empty slot's values.
    void fill(CallDetectJPPlateApiData& data) {
        for (int slot = 0; slot < kJPPlateSlots; ++slot) {
            std::fill_n(data.rects[slot], kJPRectsPerPlate, 0);
            std::fill_n(data.labels[slot], kJPLabelsPerPlate, kJPEmptyLabel);
            std::fill_n(data.confs[slot], kJPConfsPerPlate, 0.0f);
            const int32_t goodPlate[kJPAttrsPerPlate] = {0, 0, 0, 0, 1};
            std::copy_n(goodPlate, kJPAttrsPerPlate, data.attrs[slot]);
        }
        for (int slot = 0; slot < kJPPlateSlots; ++slot) {
            take_row(data.rects[slot], kJPReadRectsPerPlate);
            take_row(data.labels[slot], kJPLabelsPerPlate);
            take_row(data.confs[slot], kJPConfsPerPlate);
            take_row(data.attrs[slot], kJPAttrsPerPlate);
        }
        data.isNight = isNight;
        data.downProvIds = downProvIds.empty() ? nullptr : downProvIds.data();
        data.downProvNum = static_cast<int32_t>(downProvIds.size());
    }

private:
    const uint8_t* cursor;
    const uint8_t* end;

    template <typename T>
    void take(T& value) {
        if (end - cursor < static_cast<std::ptrdiff_t>(sizeof(T))) {
            cursor = end;
            return;
        }
        std::memcpy(&value, cursor, sizeof(T));
        cursor += sizeof(T);
    }
    template <typename T>
    void take_row(T* row, int n) {
        for (int i = 0; i < n && cursor < end; ++i) take(row[i]);
    }
};

// The inverse: an input whose slots hold the given rows (up to 5; later slots stay empty).
struct EngineOutputSeed {
    std::vector<uint8_t> bytes;

    EngineOutputSeed(bool isNight, bool verifyBadPlate, int32_t count, const std::vector<int16_t>& downProvIds) {
        put(static_cast<uint8_t>((isNight ? 1 : 0) | (verifyBadPlate ? 2 : 0)));
        put(count);
        put(static_cast<uint8_t>(downProvIds.size()));
        for (int16_t id : downProvIds) put(id);
    }
    void add_slot(const int32_t* rects, const int32_t* labels, const float* confs, const int32_t* attrs) {
        put_row(rects, kJPReadRectsPerPlate);
        put_row(labels, kJPLabelsPerPlate);
        put_row(confs, kJPConfsPerPlate);
        put_row(attrs, kJPAttrsPerPlate);
    }

private:
    template <typename T>
    void put(const T& value) {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
    template <typename T>
    void put_row(const T* row, int n) {
        for (int i = 0; i < n; ++i) put(row[i]);
    }
};
