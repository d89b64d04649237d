// Reads how much per-tile state a JPEG 2000 file makes OpenJPEG set up. OpenJPEG prepares every tile of every
// component while it reads the header, a few kilobytes each, so 300 bytes declaring 65535 one-pixel tiles
// cost 800 MB for an image of 65,535 pixels, below any pixel cap. The count must be known before OpenJPEG
// sees the file, so it is read here from the fixed SIZ segment, where OpenCV's two JPEG 2000 readers start.
#pragma once

#include <cstdint>
#include <span>

namespace qorvax {

// True when `bytes` open as OpenCV's JPEG 2000 readers recognise them (a JP2 signature box, or a codestream
// starting SOC SIZ) and either their tiles times components exceed `maxTileComponents` or no SIZ segment can
// be read where OpenJPEG reads it. False for every other file.
bool jpeg2000_tile_state_too_large(std::span<const uint8_t> bytes, uint64_t maxTileComponents);

} // namespace qorvax
