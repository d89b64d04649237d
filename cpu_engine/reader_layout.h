// Output layout of the plate reader network, shared with the training tool (tools/train/layout.py): one
// flat vector of logits and regressions per plate.
#pragma once

namespace qorvax::cpu {

inline constexpr int kReaderInputWidth = 128;
inline constexpr int kReaderInputHeight = 64;

inline constexpr int kClassNumberSlots = 3;
inline constexpr int kClassNumberClasses = 21; // "0123456789ACFHKLMPXY" then blank
inline constexpr int kClassNumberBlank = 20;
inline constexpr int kSerialSlots = 4;
inline constexpr int kSerialClasses = 11; // digits 0-9 then the leading dot
inline constexpr int kSerialDot = 10;
inline constexpr int kGlyphBoxes = 2 + kClassNumberSlots + kSerialSlots; // region, kana, class, serial
inline constexpr int kPlateColorClasses = 4; // white, yellow, green, black
inline constexpr int kCornerValues = 8;      // refined corners tl, tr, br, bl as x, y in reader input units

// Offsets into the reader output once the region and kana counts are known.
struct ReaderLayout {
    int region = 0;
    int kana = 0;
    int classNumber = 0;
    int serial = 0;
    int boxes = 0;
    int plateColor = 0;
    int plateness = 0;
    int corners = 0;
    int total = 0;
};

inline ReaderLayout reader_layout(int regionCount, int kanaCount) {
    ReaderLayout l;
    l.region = 0;
    l.kana = l.region + regionCount;
    l.classNumber = l.kana + kanaCount;
    l.serial = l.classNumber + kClassNumberSlots * kClassNumberClasses;
    l.boxes = l.serial + kSerialSlots * kSerialClasses;
    l.plateColor = l.boxes + 4 * kGlyphBoxes;
    l.plateness = l.plateColor + kPlateColorClasses;
    l.corners = l.plateness + 1;
    l.total = l.corners + kCornerValues;
    return l;
}

// Detector: fully convolutional, stride 8, channels: plate-centre logit, then 4 corners as offsets from
// the cell centre divided by kDetectorOffsetScale (input pixels).
inline constexpr int kDetectorStride = 8;
inline constexpr int kDetectorChannels = 9;
inline constexpr float kDetectorOffsetScale = 64.0f;
inline constexpr int kDetectorLongSide = 512;
inline constexpr int kDetectorAlign = 32;

} // namespace qorvax::cpu
