// Grouping of a plate's number glyphs into cleaned lines, and the merge of lines that overlap vertically.
#include "number/glyph_sort.h"
#include "number/num_line.h"

// Lines are tried in the order they were opened and the first that accepts the glyph takes it, so
// a glyph that would fit two lines goes to the earlier one. On false no line took it, and the
// caller opens a new one.
bool add_num_to_line(std::vector<JPLicensePlateLine>& lines, CombineJPResult& num) {
    for (JPLicensePlateLine& line : lines) {
        if (line.in_line(num)) {
            line.push(num);
            return true;
        }
    }
    return false;
}

std::vector<JPNumLine> get_jp_num_lines(std::vector<CombineJPResult>& numVec, int32_t imWidth,
                                        [[maybe_unused]] int32_t imHeight,
                                        const JPNumPlateFields& resykt, bool& isDownConf) {
    // The order of the glyphs decides which line is opened first and so gets index 0, which the
    // loop over the lines treats differently from the rest.
    sort_glyphs_by_y(numVec);
    std::vector<JPLicensePlateLine> lines;
    lines.reserve(numVec.size());
    for (CombineJPResult& num : numVec) {
        if (!add_num_to_line(lines, num)) {
            lines.emplace_back().nums.reserve(kJPLineRoom);
            lines.back().push(num);
        }
    }

    // The serial number follows the kana, so glyphs left of it belong to no number line.
    const int32_t startX = resykt.hiraganaRect.width > 0 ? resykt.hiraganaRect.x : 0;
    std::vector<JPNumLine> cleaned;
    cleaned.reserve(lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // The line at index 0 may hold three characters and later ones four, so four characters
        // raise the flag at index 0 but not at index 1. The flag is only ever raised here, so a
        // true value from the caller survives.
        const int32_t longLine = k == 0 ? 3 : 4;
        if (lines[k].total_character() > longLine) isDownConf = true;
        const bool isLine1 = k == 0 && lines.size() == 2;
        lines[k].clean(cleaned, imWidth, startX, isLine1);
    }
    if (cleaned.size() <= 2) return cleaned;
    return merge_jp_num_lines(cleaned);
}

namespace {

// Only the front glyphs are compared, so neither line may be empty. The factor scales the bottom
// coordinate, not the glyph height: an upper bottom of 100 overlaps a lower top of 60, but not one
// of 80.
bool lines_overlap(const JPNumLine& upper, const JPNumLine& lower) {
    return double{0.7f} * static_cast<double>(upper.front().bottom()) > lower.front().rect.y;
}

float conf_sum(const JPNumLine& line) {
    float sum = 0.0f;
    for (const CombineJPResult& g : line) sum += g.conf;
    return sum;
}

// The longer line wins, then the higher confidence sum; on a full tie the lower line is returned.
// The result refers to one of the arguments, so it must be copied before that argument changes.
const JPNumLine& survivor(const JPNumLine& upper, const JPNumLine& lower) {
    if (upper.size() != lower.size()) return upper.size() > lower.size() ? upper : lower;
    return conf_sum(upper) > conf_sum(lower) ? upper : lower;
}

}  // namespace

std::vector<JPNumLine> merge_jp_num_lines(const std::vector<JPNumLine>& lines) {
    std::vector<JPNumLine> merged;
    if (lines.size() < 2) return lines;
    bool previousOverlapped = false;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const JPNumLine& upper = lines[i];
        const JPNumLine& lower = lines[i + 1];
        const bool isLastPair = i + 2 == lines.size();
        const bool overlapped = lines_overlap(upper, lower);
        // Without a preceding overlap, the upper line is not in the result yet and has to be added
        // or compete here. After an overlap it has already competed, so only the lower line is
        // still open; if it does not overlap, it waits to be the next upper line, unless this is
        // the last pair.
        if (!previousOverlapped) {
            if (overlapped) {
                merged.push_back(survivor(upper, lower));
            } else {
                merged.push_back(upper);
                if (isLastPair) merged.push_back(lower);
            }
        } else {
            // After an overlapping pair, a run of overlapping lines collapses into one survivor (each line once).
            if (overlapped) {
                // The survivor may be merged.back() itself, so it is copied before that element is
                // overwritten.
                JPNumLine best = survivor(merged.back(), lower);
                merged.back() = std::move(best);
            } else if (isLastPair) {
                merged.push_back(lower);
            }
        }
        previousOverlapped = overlapped;
    }
    return merged;
}
