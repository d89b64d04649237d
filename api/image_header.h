// Reads the pixel size an encoded JPEG or PNG declares in its header, without decoding it, so that a tiny
// file claiming a huge picture can be refused before the decoder allocates for it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace qorvax {

struct JPDeclaredSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The size in the first JPEG frame header or the PNG IHDR chunk; nullopt for other formats or when the
// header cannot be found.
std::optional<JPDeclaredSize> declared_image_size(std::span<const uint8_t> bytes);

} // namespace qorvax
