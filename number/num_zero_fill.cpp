#include "number/num_zero_fill.h"

namespace {

// The serial line runs right up to the class number's right edge: the blank positions are all zeros.
bool plain_fill_applies(const JPNumLine& line1, const JPNumLine& line2, int32_t imWidth, const JPNumPlateFields& f) {
    const CombineJPResult& e = line2.back();
    return f.hiraganaRect.width > 0 && line1.size() == 3 && e.right() + 1 < imWidth &&
           int64_t{e.rect.x} + 5 >= line1[2].right();
}

}  // namespace

std::size_t count_spaced_jp_zeros(const JPNumLine& line2, std::size_t wanted, int32_t imWidth,
                                  const JPNumPlateFields& resykt) {
    const CombineJPResult& first = line2.front();
    const double x0 = first.rect.x;
    // A "1" is much narrower than the pitch of a serial position.
    int64_t gw = first.label == 1 ? static_cast<int64_t>(static_cast<float>(first.rect.width * double{2.5f}))
                                  : int64_t{first.rect.width};
    if (line2.back().right() + 3 >= imWidth) gw += 2;
    int64_t c = resykt.provinceRect.width > 0 ? int64_t{resykt.provinceRect.x} : 0;
    if (c == 0 && resykt.hiraganaRect.width > 0)
        c = static_cast<int64_t>(gw * 0.25 + resykt.hiraganaRect.x);
    const double gap = gw * double{0.3f};
    std::size_t placed = 0;
    for (int i = 0; placed < wanted; ++i) {
        if (static_cast<double>(c + gw) + gap > x0) break;
        ++placed;
        c = static_cast<int64_t>(gw + gap + c);
        // Serial numbers are printed as two pairs: the gap between the second and third position is wider.
        if (i == 1) c = static_cast<int64_t>(c + gap);
    }
    return placed;
}

void fill_jp_serial_zeros(const JPNumLine& line1, const JPNumLine& line2, char (&numPlate)[kJPAreaTextSize],
                          int32_t imWidth, const JPNumPlateFields& resykt) {
    const std::size_t len = jp_num_text_length(numPlate);
    if (line2.empty() || len == 0 || len >= 4) return;
    const std::size_t wanted = 4 - len;
    if (plain_fill_applies(line1, line2, imWidth, resykt))
        prefix_jp_num_zeros(numPlate, wanted);
    else
        prefix_jp_num_zeros(numPlate, count_spaced_jp_zeros(line2, wanted, imWidth, resykt));
}
