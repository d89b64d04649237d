/*
 * Finds the SIZ fields of a JPEG 2000 file and compares the tile count times the component count
 * with the caller's limit. A JP2 file is walked box by box to its codestream, while a bare
 * codestream is used directly; both then go through the same field reader. A nullopt from either
 * step ends as true, just like a count over the limit.
 */
#include "api/jpeg2000_tiles.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace qorvax {

namespace {

constexpr std::array<uint8_t, 12> kJp2Signature = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
constexpr std::array<uint8_t, 4> kCodestreamStart = {0xFF, 0x4F, 0xFF, 0x51}; // SOC, then SIZ

bool starts_with(std::span<const uint8_t> bytes, std::span<const uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Big-endian, up to 8 bytes wide; the caller checks that they lie within b.
uint64_t be(std::span<const uint8_t> b, std::size_t at, int width) {
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) value = value << 8 | b[at + i];
    return value;
}

// The contents of the top-level contiguous-codestream box of a JP2 file.
std::optional<std::span<const uint8_t>> jp2_codestream(std::span<const uint8_t> file) {
    std::size_t at = 0;
    while (at + 8 <= file.size()) {
        uint64_t length = be(file, at, 4);
        std::size_t header = 8;
        if (length == 1) { // a 64-bit length follows the type
            if (at + 16 > file.size()) return std::nullopt;
            length = be(file, at + 8, 8);
            header = 16;
        } else if (length == 0) { // the box runs to the end of the file
            length = file.size() - at;
        }
        // A box length includes its header: the signature box declares 12, so the next box starts
        // at 12. A smaller length would underflow the subtraction below or stall the walk.
        // Comparing with the bytes left, not at + length, keeps a huge 64-bit length from
        // wrapping.
        if (length < header || length > file.size() - at) return std::nullopt;
        if (be(file, at + 4, 4) == 0x6A703263) return file.subspan(at + header, length - header); // "jp2c"
        at += length;
    }
    return std::nullopt;
}

// Clamps instead of wrapping, so an enormous product cannot come out below the limit.
uint64_t saturating_product(uint64_t a, uint64_t b) {
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// Tiles times components declared by the SIZ segment that opens `codestream`.
std::optional<uint64_t> tile_components(std::span<const uint8_t> codestream) {
    constexpr std::size_t kSizFields = 4 + 38; // SOC, SIZ marker, then Lsiz up to and including Csiz
    if (!starts_with(codestream, kCodestreamStart) || codestream.size() < kSizFields) return std::nullopt;
    const uint64_t width = be(codestream, 8, 4), height = be(codestream, 12, 4);
    const uint64_t tileWidth = be(codestream, 24, 4), tileHeight = be(codestream, 28, 4);
    const uint64_t tileX = be(codestream, 32, 4), tileY = be(codestream, 36, 4);
    const uint64_t components = be(codestream, 40, 2);
    // Rules out division by zero and, as the values are unsigned, a wrapped subtraction below.
    if (tileWidth == 0 || tileHeight == 0 || tileX >= width || tileY >= height) return std::nullopt;
    // Rounds up to count a partial last tile: width 1000, offset 0 and tile width 256 give 1255 /
    // 256 = 4.
    const uint64_t across = (width - tileX + tileWidth - 1) / tileWidth;
    const uint64_t down = (height - tileY + tileHeight - 1) / tileHeight;
    return saturating_product(saturating_product(across, down), std::max<uint64_t>(components, 1));
}

} // namespace

bool jpeg2000_tile_state_too_large(std::span<const uint8_t> bytes, uint64_t maxTileComponents) {
    std::optional<std::span<const uint8_t>> codestream;
    if (starts_with(bytes, kJp2Signature)) {
        codestream = jp2_codestream(bytes);
    } else if (starts_with(bytes, kCodestreamStart)) {
        codestream = bytes;
    } else {
        return false;
    }
    const std::optional<uint64_t> count = codestream ? tile_components(*codestream) : std::nullopt;
    // A count equal to the limit still passes.
    return !count || *count > maxTileComponents;
}

} // namespace qorvax
