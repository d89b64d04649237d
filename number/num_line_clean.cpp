// Cleaning of one character line: one glyph per position, no implausibly narrow digit, and only the
// longest run of glyphs that stand close together.
#include <algorithm>

#include "number/glyph_sort.h"
#include "number/num_labels.h"
#include "number/num_line.h"

namespace {

bool is_narrow_checked_digit(int32_t label) {
    switch (label) {
        case 0: case 3: case 4: case 5: case 6: case 8: case 9: return true;
        default: return false;
    }
}

// True when the glyphs share at least tolerance pixels in x, whichever starts first. With c from
// 10 to 30 and a tolerance of 3, g at 27 overlaps and g at 28 does not.
bool glyphs_overlap(const CombineJPResult& c, const CombineJPResult& g, int32_t tolerance) {
    return (c.right() >= int64_t{g.rect.x} + tolerance && c.rect.x <= g.rect.x) ||
           (g.right() >= int64_t{c.rect.x} + tolerance && g.rect.x <= c.rect.x);
}

// The smallest width among confident glyphs other than "1"; 0 means none. Only glyphs from startX on count.
int32_t reference_width(const std::vector<CombineJPResult>& nums, int32_t startX) {
    int32_t R = 0;
    for (const CombineJPResult& g : nums) {
        if (startX > 0 && g.rect.x < startX) continue;
        if (!(g.conf > 0.85f) || g.label == 1) continue;
        R = R == 0 ? g.rect.width : std::min(R, g.rect.width);
    }
    return R;
}

// Penalty for two glyphs competing for one position; a "0"/"C" doubt right after a confident "3" is
// the usual 3C/30 ambiguity of class numbers and costs nothing.
float competition_penalty(const JPNumLine& segment, std::size_t j, const CombineJPResult& c,
                          const CombineJPResult& g) {
    float p = (c.conf < 0.7f && g.conf < 0.7f) ? 0.2f : 0.05f;
    const bool zeroAndC = (c.label == 0 && g.label == kJPLabelC) || (c.label == kJPLabelC && g.label == 0);
    // The result can be -0.15 when one of the two is confident, which offsets other collisions in
    // the same line.
    if ((j == 1 || j == 2) && zeroAndC && segment.front().label == 3 && segment.front().conf > 0.8f) p -= 0.2f;
    return p;
}

}  // namespace

void JPLicensePlateLine::clean(std::vector<JPNumLine>& best_lines, int32_t imWidth, int32_t startX, bool isLine1) {
    if (nums.empty()) return;
    // A lone glyph passes through before the startX and width filters, which therefore do not
    // apply to it.
    if (nums.size() == 1) {
        best_lines.push_back(nums);
        return;
    }
    sort_glyphs_by_x(nums);
    const int32_t tolerance = (isLine1 && nums.size() == 3) ? 4 : 3;
    const int32_t R = reference_width(nums, startX);
    const double segmentGap = 0.3 * imWidth;

    const std::size_t n = nums.size();
    // P and D gather over all segments, so a collision in a segment that loses still lowers the
    // winner.
    float P = 0.0f;
    bool D = false;
    std::vector<JPNumLine> segments;
    segments.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const CombineJPResult& g = nums[i];
        if (startX > 0 && g.rect.x < startX) continue;
        if (is_narrow_checked_digit(g.label) && R > 0) {
            // The last glyph may be a little narrower: with R at 20, a width of 15 gives 19.8 and
            // is dropped elsewhere, but gives 21 and stays at the end.
            const double f = (i == n - 1) ? 1.4f : 1.32f;
            if (g.rect.width * f < R) continue;
        }
        // With imWidth 200 the gap is 60 pixels: after a glyph ending at 80, one at 130 joins the
        // segment and one at 150 opens a new one.
        auto segment = std::find_if(segments.begin(), segments.end(), [&](const JPNumLine& s) {
            return static_cast<double>(s.back().right()) + segmentGap > g.rect.x;
        });
        if (segment == segments.end()) {
            JPNumLine& opened = segments.emplace_back();
            opened.reserve(kJPLineRoom);
            opened.push_back(g);
            continue;
        }
        JPNumLine& S = *segment;
        // The glyph competes only with the first one it overlaps; without an overlap it is
        // appended.
        std::size_t j = 0;
        while (j < S.size() && !glyphs_overlap(S[j], g, tolerance)) ++j;
        if (j == S.size()) {
            S.push_back(g);
            continue;
        }
        // Charged whichever glyph wins, and before the replacement, because the penalty reads the
        // placed glyph.
        P += competition_penalty(S, j, S[j], g);
        if (is_wrap_overlap(S[j], g, D)) S[j] = g;
    }
    // The filters can reject every glyph, and then no line is added.
    if (segments.empty()) return;

    // Glyphs arrive by x, so segments are opened from left to right, and the strict comparison
    // below keeps the leftmost of equally long ones.
    JPNumLine* winner = &segments.front();
    for (JPNumLine& s : segments)
        if (s.size() > winner->size()) winner = &s;
    JPNumLine cleaned = std::move(*winner);
    for (CombineJPResult& g : cleaned) {
        if (D) g.conf -= 0.3f;
        // Every glyph pays the whole sum: collisions of 0.2 and 0.05 take 0.25 from each. The test
        // for a positive P keeps a negative sum from raising confidences.
        if (P > 0.0f) g.conf = static_cast<float>(double{g.conf} - double{P});
    }
    best_lines.push_back(std::move(cleaned));
}
