/*
 * Adjusts the two confidences in fixed steps, from glyph shapes and positions and from the plate's
 * proportions. apply_jp_num_checks runs the checks of each line first, then the one for a class
 * line of two or three glyphs, then those of the whole plate. The steps add up, and several
 * conditions test the running confidence, so reordering checks changes results. There is no lower
 * bound, so a confidence can end below zero.
 */
#include "number/num_checks.h"

#include "number/num_labels.h"
#include "number/plate_aspect.h"

namespace {

void check_class_line(const JPNumCheckInput& in, float& smallNumConf, float& numConf) {
    const JPNumLine& line1 = in.line1;
    const JPNumLine& line2 = in.line2;
    const int pairs = jp_short_glyph_pairs(line1);
    // Glyph heights of 40, 40 and 20 make two pairs, because 20 is under 28 for both tall glyphs,
    // and cost 0.3.
    for (int i = 0; i < pairs; ++i) smallNumConf = static_cast<float>(double{smallNumConf} - 0.15);

    // A text this short loses 0.8 here and another 0.9 at the end of apply_jp_num_checks, 1.7 in
    // all.
    if (in.smallNumLength < 2) {
        smallNumConf -= 0.8f;
    } else if (!line2.empty() && smallNumConf < 0.7f && in.isNight) {
        int weak = 0;
        for (const CombineJPResult& g : line1)
            if (g.conf < 0.6f) ++weak;
        if (weak == 3) smallNumConf -= 0.6f;
        else if (weak == 2) smallNumConf -= 0.5f;
        else if (weak == 1) smallNumConf -= 0.4f;
    }
    if (!line2.empty() && in.resykt.is_tilted)
        for (const CombineJPResult& g : line1)
            if (g.conf < 0.37f && !jp_is_letter_label(g.label)) smallNumConf -= 0.6f;
    // A class number reaching as far right as the serial number is most likely part of it.
    if (!line2.empty() && line1.back().right() + 2 >= line2.back().right()) numConf -= 0.7f;
}

void check_serial_line(const JPNumCheckInput& in, float& numConf) {
    const int pairs = jp_short_glyph_pairs(in.line2);
    for (int i = 0; i < pairs; ++i) numConf -= 0.15f;
    if (in.numLength < 4) numConf -= 0.8f;
    // On an image 200 wide, a last glyph ending at 198 or beyond counts as touching the edge.
    if (in.line2.back().right() >= int64_t{in.imWidth} - 2) numConf -= 0.1f;
}

void check_two_glyph_class(const JPNumCheckInput& in, double R, float& smallNumConf) {
    const int32_t W = in.imWidth;
    const int32_t H = in.imHeight;
    const CombineJPResult& g = in.line1[1];
    const double r = static_cast<double>(g.right());
    // A "1" is credited with its width once more, as it is narrow. With W 200 and a second glyph
    // of width 20 ending at 135, other labels give 185 and lose 0.7, while a "1" gives 205 and
    // does not.
    const double e = g.label == 1 ? g.rect.width : 0;
    if (W * double{0.08f} + r >= W)
        smallNumConf -= 0.4f;
    else if (W * 0.25 + r + e < W)
        smallNumConf -= 0.7f;
    else if (in.resykt.is_tilted)
        smallNumConf -= 0.1f;

    if (R < 1.6)
        smallNumConf -= 0.7f;
    else if (W < 70 && H < 35)
        smallNumConf -= 0.2f;

    const JPRect& region = in.resykt.provinceRect;
    // The free space right of the second glyph is compared with the region's left offset: 10
    // pixels left, tripled to 30, is less than a region.x of 40 and costs 0.6.
    if (region.width > 0 && 3 * (int64_t{W} - g.rect.width - g.rect.x) < region.x) smallNumConf -= 0.6f;
}

void check_three_glyph_class(const JPNumCheckInput& in, double R, float& smallNumConf) {
    const int32_t W = in.imWidth;
    const int32_t H = in.imHeight;
    const JPNumLine& line1 = in.line1;
    if (R < double{1.3f}) {
        smallNumConf -= 0.5f;
    } else if (R < double{1.6f}) {
        const float s = smallNumConf;
        // The surer the reading, the smaller the cut: 0.96 falls to 0.76, but 0.91 falls to 0.66.
        if (s > 0.95f) smallNumConf = s - 0.2f;
        else if (s > 0.92f) smallNumConf = s - 0.22f;
        else if (s > 0.9f) smallNumConf = s - 0.25f;
        else smallNumConf = s - 0.3f;
    } else if (W < 70 && H < 35) {
        for (const CombineJPResult& g : line1) {
            if (g.conf < 0.9f) {
                smallNumConf -= 0.3f;
                // One glyph under 0.9 is enough, and further ones cost nothing more.
                break;
            }
        }
    } else if (W < 128 && R < 1.75) {
        if (line1[2].conf < 0.9f && line1[1].conf < 0.9f) smallNumConf -= 0.3f;
    } else {
        // Plates of the common proportions read a middling glyph well enough to forgive it.
        const bool usualPlate = W >= 140 && R >= double{1.86f} && R <= double{2.1f};
        // Deductions made before a very weak glyph stand: on an unusual plate, 0.6, 0.2, 0.6 cost
        // 0.15 and then 0.5, and the third glyph is not looked at.
        for (const CombineJPResult& g : line1) {
            if (g.conf < 0.3f) {
                smallNumConf -= 0.5f;
                break;
            }
            if (g.conf < 0.7f && !usualPlate) smallNumConf -= 0.15f;
        }
    }

    float m = 0.0f;
    for (const CombineJPResult& g : line1)
        if (g.conf > m) m = g.conf;
    for (const CombineJPResult& g : line1) {
        // A glyph far below the strongest one, such as 0.6 against 0.95, costs 0.3 once, and only
        // while the confidence is still above 0.3.
        if (double{m} - double{g.conf} > double{0.3f} && smallNumConf > 0.3f) {
            smallNumConf -= 0.3f;
            break;
        }
    }
}

bool is_class_number_3c7(const JPNumLine& line1) {
    return line1.size() == 3 && line1[0].label == 3 && line1[1].label == 11 && line1[2].label == 7;
}

}  // namespace

int jp_short_glyph_pairs(const JPNumLine& line) {
    int pairs = 0;
    for (const CombineJPResult& g : line) {
        for (const CombineJPResult& o : line) {
            // Position and width identify a glyph here, so a duplicate at the same place is
            // skipped along with g itself.
            if (o.rect.x == g.rect.x && o.rect.y == g.rect.y && o.rect.width == g.rect.width) continue;
            if (o.rect.height < g.rect.height * 0.7) ++pairs;
        }
    }
    return pairs;
}

void apply_jp_num_checks(const JPNumCheckInput& in, float& smallNumConf, float& numConf) {
    const int32_t W = in.imWidth;
    const double R = jp_plate_aspect_ratio(W, in.imHeight);
    // The line checks call back(), so an empty line must not reach them.
    if (!in.line1.empty()) check_class_line(in, smallNumConf, numConf);
    if (!in.line2.empty()) check_serial_line(in, numConf);
    if (in.line1.size() == 2) check_two_glyph_class(in, R, smallNumConf);
    else if (in.line1.size() == 3) check_three_glyph_class(in, R, smallNumConf);

    if (!in.line2.empty() && R >= double{2.85f} && numConf > 0.7f) numConf -= 0.3f;
    if (!in.line1.empty() && in.line1.back().label == kJPLabelH && in.line1.back().conf < 0.4f) smallNumConf -= 0.5f;
    if (in.smallNumLength <= 1) smallNumConf -= 0.9f;
    if (in.isDownConf) {
        const float step = (R < double{1.82f} && W < 140) ? 0.2f : 0.05f;
        smallNumConf -= step;
        numConf -= step;
    }
    if (is_class_number_3c7(in.line1)) {
        // Runs last, so the bonus offsets earlier deductions. The cap applies to the sum: 0.6
        // becomes 0.9, and 0.95 also ends at 0.9.
        smallNumConf += 0.4f;
        if (smallNumConf > 0.9f) smallNumConf = 0.9f;
    }
}
