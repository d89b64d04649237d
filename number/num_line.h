// Character lines: number glyphs that stand at one height, and the cleaning that turns such a line into
// one glyph per position (JPLicensePlateLine), plus the grouping of a plate's glyphs into cleaned lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "number/combine_result.h"
#include "number/num_plate_fields.h"

// A cleaned line, or a segment of one: glyphs in left-to-right order.
using JPNumLine = std::vector<CombineJPResult>;

// Room reserved for a line or a segment when it is opened: more than a plate line holds, so that reading a
// plate grows none of them, and bounded, so that a list of many glyphs does not reserve room for all of them
// in every line.
inline constexpr std::size_t kJPLineRoom = 8;

struct JPLicensePlateLine {
    std::vector<CombineJPResult> nums;  // in the order they were added

    // Whether num stands at the height of the line's last glyph and has a similar height.
    bool in_line(CombineJPResult num) const;
    void push(CombineJPResult num);
    int32_t total_character() const;
    // True when the incoming glyph lc takes the place of the placed glyph c; may set isDownConf.
    bool is_wrap_overlap(const CombineJPResult& c, const CombineJPResult& lc, bool& isDownConf) const;
    // Sorts the line by x and appends at most one cleaned line (never an empty one) to best_lines.
    void clean(std::vector<JPNumLine>& best_lines, int32_t imWidth, int32_t startX, bool isLine1);
};

// Adds num to the first line that accepts it; false (nothing changed) when none does.
bool add_num_to_line(std::vector<JPLicensePlateLine>& lines, CombineJPResult& num);

// Groups the glyphs into cleaned lines, top to bottom. Sorts numVec by y in place; sets isDownConf when a
// raw line is longer than a plate line can be.
std::vector<JPNumLine> get_jp_num_lines(std::vector<CombineJPResult>& numVec, int32_t imWidth, int32_t imHeight,
                                        const JPNumPlateFields& resykt, bool& isDownConf);

// Merges vertically overlapping neighbours of three or more cleaned lines (top to bottom in and out).
std::vector<JPNumLine> merge_jp_num_lines(const std::vector<JPNumLine>& lines);
