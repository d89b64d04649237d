// C ABI exports of the result's own operations, so that every binding computes gen and valid alike.
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "api/c_abi_guard.h"
#include "api/result_gen.h"

using qorvax::abi::guarded;
using qorvax::abi::require;

extern "C" {

QVX_API int qvx_result_gen(const char* const area_plates[4], float area_confidences[4], int is_tilted,
                           float* out_conf, char** out_plate_number) {
    return guarded([&] {
        require(area_plates, "area_plates");
        require(area_confidences, "area_confidences");
        require(out_conf, "out_conf");
        std::array<std::string_view, 4> texts;
        for (int k = 0; k < 4; ++k) {
            // A missing text is an empty one: it shows as a space in the plate number.
            texts[k] = area_plates[k] != nullptr ? std::string_view(area_plates[k]) : std::string_view();
        }
        std::array<float, 4> c;
        std::memcpy(c.data(), area_confidences, sizeof(float) * 4);
        std::string plateNumber;
        float conf = 0.0f;
        qorvax::jp_result_gen(texts, c, is_tilted != 0, plateNumber, conf);

        char* text = nullptr;
        if (out_plate_number != nullptr) {
            text = static_cast<char*>(std::malloc(plateNumber.size() + 1));
            if (text == nullptr) {
                throw std::bad_alloc();
            }
            std::memcpy(text, plateNumber.c_str(), plateNumber.size() + 1);
            *out_plate_number = text;
        }
        // Outputs are written only once nothing can fail any more.
        std::memcpy(area_confidences, c.data(), sizeof(float) * 4);
        *out_conf = conf;
        return QVX_OK;
    });
}

QVX_API int qvx_result_valid(float area_confidences[4], float* inout_conf) {
    return guarded([&] {
        require(area_confidences, "area_confidences");
        require(inout_conf, "inout_conf");
        std::array<float, 4> c;
        std::memcpy(c.data(), area_confidences, sizeof(float) * 4);
        qorvax::jp_result_valid(c, *inout_conf);
        std::memcpy(area_confidences, c.data(), sizeof(float) * 4);
        return QVX_OK;
    });
}

QVX_API void qvx_string_free(char* text) { std::free(text); }

} // extern "C"
