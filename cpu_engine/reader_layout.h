// Geometry of the two networks, shared with the training tool (tools/train/layout.py): keep them in step.
#pragma once

#include <qorvax/engine_contract.h>

namespace qorvax::cpu {

// Reader: a rectified plate at 128x64 in, a stride-4 glyph grid and a per-plate vector out.
inline constexpr int kReaderInputWidth = 128;
inline constexpr int kReaderInputHeight = 64;
inline constexpr int kReaderStride = 4;
inline constexpr int kGridWidth = kReaderInputWidth / kReaderStride;
inline constexpr int kGridHeight = kReaderInputHeight / kReaderStride;
inline constexpr const char* kReaderGridOutput = "grid";
inline constexpr const char* kReaderPlateOutput = "plate";

// Class-number columns (an optional network): the reader input in; out, for each of its columns (evenly across
// the plate), the logits of "no glyph centred here" (kColumnNone) and of each number-glyph class (1 + its
// label), class-major.
inline constexpr int kColumnClasses = 1 + kJPNumLabelCount;
inline constexpr int kColumnNone = 0;

// Grid channels: a centre map per glyph kind, then the box at each cell (dx, dy in cells from the cell
// centre; width, height as fractions of the plate).
inline constexpr int kKindRegion = 0;
inline constexpr int kKindKana = 1;
inline constexpr int kKindClassNumber = 2;
inline constexpr int kKindSerial = 3;
inline constexpr int kGlyphKinds = 4;
inline constexpr int kGridBox = kGlyphKinds;
inline constexpr int kGridChannels = kGlyphKinds + 4;

// Glyph classifiers name crops cut from the reader input around each found box, grown by kCropMargin of
// the box size on every side.
inline constexpr int kNumberClasses = kJPNumLabelCount;
inline constexpr int kGlyphCropWidth = 16, kGlyphCropHeight = 24;
inline constexpr int kKanaCropWidth = 24, kKanaCropHeight = 24;
inline constexpr int kRegionCropWidth = 64, kRegionCropHeight = 24;
inline constexpr float kCropMargin = 0.08f;

// Per-plate vector: plate-or-not logit, plate colour logits (white, yellow, green, black), true corners
// (tl, tr, br, bl as x, y fractions of the reader input).
inline constexpr int kPlateColorClasses = 4;
// The plate colour classes in the reader's order (PLATE_COLORS in layout.py); green and black plates carry
// light ink on a dark ground.
inline constexpr const char* kPlateColorNames[kPlateColorClasses] = {"white", "yellow", "green", "black"};
inline constexpr int kPlateColorGreen = 2;
inline constexpr int kPlateColorBlack = 3;
inline constexpr int kPlateVecPlateness = 0;
inline constexpr int kPlateVecColor = 1;
inline constexpr int kPlateVecCorners = kPlateVecColor + kPlateColorClasses;
inline constexpr int kPlateVecTotal = kPlateVecCorners + 8;

// Detector: fully convolutional, stride 8, channels: plate-centre logit, then 4 corners as offsets from
// the cell centre divided by kDetectorOffsetScale (input pixels).
inline constexpr int kDetectorStride = 8;
inline constexpr int kDetectorChannels = 9;
inline constexpr float kDetectorOffsetScale = 64.0f;
inline constexpr int kDetectorLongSide = 512;
inline constexpr int kDetectorAlign = 32;

} // namespace qorvax::cpu
