/*
 * Looks for the PNG layout first and hands the bytes to the JPEG reader when that fails. The PNG
 * size sits at fixed offsets, while the JPEG size is reached by stepping from marker to marker.
 * Each reader checks the length before it reads, and gives nullopt for bytes it cannot follow.
 */
#include "api/image_header.h"

#include <cstddef>

namespace qorvax {

namespace {

// No bounds check here: the caller must have made sure that at + 1 lies within b.
uint32_t be16(std::span<const uint8_t> b, std::size_t at) { return (uint32_t{b[at]} << 8) | b[at + 1]; }

uint32_t be32(std::span<const uint8_t> b, std::size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }

std::optional<JPDeclaredSize> png_size(std::span<const uint8_t> b) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Signature 8, chunk length 4, type 4, width 4 and height 4 make 24, so the reads below stay
    // inside.
    if (b.size() < 24) return std::nullopt;
    for (std::size_t i = 0; i < 8; ++i) {
        if (b[i] != kSignature[i]) return std::nullopt;
    }
    if (b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R') return std::nullopt;
    return JPDeclaredSize{be32(b, 16), be32(b, 20)};
}

// Frame headers are SOF0..SOF15 except DHT (C4), JPG (C8) and DAC (CC).
bool is_frame_header(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<JPDeclaredSize> jpeg_size(std::span<const uint8_t> b) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
    std::size_t at = 2;
    while (at + 1 < b.size()) {
        if (b[at] != 0xFF) return std::nullopt;
        const uint8_t marker = b[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        at += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue; // no length field
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;          // image data before a frame
        if (at + 2 > b.size()) return std::nullopt;
        const uint32_t length = be16(b, at);
        if (is_frame_header(marker)) {
            // From the length field: length 2, precision 1, height 2, width 2, so 7 bytes, with
            // height before width.
            if (length < 7 || at + 7 > b.size()) return std::nullopt;
            return JPDeclaredSize{be16(b, at + 5), be16(b, at + 3)};
        }
        if (length < 2) return std::nullopt;
        // The length counts its own two bytes, so this lands on the next marker; past the end, the
        // loop stops.
        at += length;
    }
    return std::nullopt;
}

} // namespace

std::optional<JPDeclaredSize> declared_image_size(std::span<const uint8_t> bytes) {
    if (auto size = png_size(bytes)) return size;
    return jpeg_size(bytes);
}

} // namespace qorvax
