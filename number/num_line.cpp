#include "number/num_line.h"

#include "number/num_labels.h"

bool JPLicensePlateLine::in_line(CombineJPResult num) const {
    if (nums.empty()) return false;
    const CombineJPResult& last = nums.back();
    if (num.rect.y > last.center_height()) return false;
    if (last.rect.y > num.bottom()) return false;
    // 0.75 is exact in either precision; double keeps the product of any height exact.
    if (0.75 * num.rect.height > last.rect.height || 0.75 * last.rect.height > num.rect.height) return false;
    return true;
}

void JPLicensePlateLine::push(CombineJPResult num) { nums.push_back(num); }

int32_t JPLicensePlateLine::total_character() const { return static_cast<int32_t>(nums.size()); }

bool JPLicensePlateLine::is_wrap_overlap(const CombineJPResult& c, const CombineJPResult& lc,
                                         bool& isDownConf) const {
    const bool isHM =
        (c.label == kJPLabelH && lc.label == kJPLabelM) || (c.label == kJPLabelM && lc.label == kJPLabelH);
    // H and M are easily confused; a weak read of either makes the whole line doubtful.
    if (isHM && (c.conf < 0.75f || lc.conf < 0.75f)) isDownConf = true;
    if (c.label == kJPLabelA && lc.label == 4 && lc.conf < 0.75f) return false;
    if (lc.label == kJPLabelA && c.label == 4 && c.conf < 0.75f) return true;
    // A letter keeps or takes the place with a head start of 0.06; the sum stays in double precision.
    const double letterBonus = 0.06f;
    if (jp_is_letter_label(c.label) && double{c.conf} + letterBonus >= double{lc.conf}) return false;
    if (jp_is_letter_label(lc.label) && double{lc.conf} + letterBonus >= double{c.conf}) return true;
    if (c.label == 8 && lc.label == 0 && lc.conf < 0.8f) return false;
    if (lc.label == 8 && c.label == 0 && c.conf < 0.8f) return true;
    return c.conf < lc.conf;
}
