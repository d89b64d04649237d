/*
 * Turns the number glyphs of one plate into two texts, their confidences and the rectangle texts.
 * After the split, a plate with a shape-recognised region and a four-glyph line is finished at
 * once, without padding or checks. Other plates go through label fix, reading and zero padding to
 * the number checks. The order matters: the label fix and the height filter must precede the
 * reading that uses them, and text lengths are taken after padding.
 */
#include "number/num_assembly.h"

#include "number/line_split.h"
#include "number/num_checks.h"
#include "number/num_labels.h"
#include "number/num_reading.h"
#include "number/num_zero_fill.h"

namespace {

void append_line_rects(const JPNumLine& line, std::string& out) {
    out.reserve(out.size() + line.size() * (kJPRectTextMaxSize + 1));
    for (const CombineJPResult& g : line) append_jp_rect_text(out, g.rect);
}

// A region recognised by its shape marks a plate whose four-glyph line is the serial number alone.
bool read_shape_plate(const JPNumLine& line1, const JPNumLine& line2, char (&smallNumPlate)[kJPAreaTextSize],
                      char (&numPlate)[kJPAreaTextSize], float& smallNumConf, float& numConf,
                      JPNumPlateFields& resykt) {
    // One line of exactly four glyphs is enough; when both have four, line2 is taken as the
    // serial.
    if (!resykt.provinceByShape || (line2.size() != 4 && line1.size() != 4)) return false;
    const JPNumLine& serial = line2.size() == 4 ? line2 : line1;
    read_jp_serial_number(serial, numPlate, numConf);
    append_line_rects(serial, resykt.numRects);
    smallNumPlate[0] = '\0';
    smallNumConf = 0.95f;
    // Zero stands for a kana confidence that was not set; one already present is kept.
    if (resykt.kanaConf == 0.0f) resykt.kanaConf = 0.95f;
    return true;
}

// A weak "4" after two confident class digits is usually the letter A.
void fix_class_letter_a(JPNumLine& line1, const JPNumLine& line2) {
    // Confidences 0.9, 0.88 and 0.4 with a third label of 4 turn it into A; at 0.5 it stays 4.
    // Only the label changes, not the confidence.
    if (line1.size() != 3 || line2.empty()) return;
    CombineJPResult& third = line1[2];
    if (third.label == 4 && third.conf < 0.5f && line1[0].conf > 0.85f && line1[1].conf > 0.85f)
        third.label = kJPLabelA;
}

// Only one line: a line low on the plate is the serial number, otherwise the class number.
void read_single_line(const JPNumLine& line1, char (&smallNumPlate)[kJPAreaTextSize],
                      char (&numPlate)[kJPAreaTextSize], float& smallNumConf, float& numConf, int32_t imHeight,
                      const JPNumPlateFields& resykt) {
    // On an image 100 high, a line starting at y 36 is read as the serial and one at 30 as the
    // class number. The text that is not read keeps what the caller put there, and its length
    // still enters the checks.
    if (line1.front().rect.y > imHeight * 0.35) {
        read_jp_serial_number(line1, numPlate, numConf);
        return;
    }
    if (line1.size() >= 4 && resykt.kanaConf == 0.0f) numConf = 0.95f;
    read_jp_class_number(line1, smallNumPlate, smallNumConf);
}

}  // namespace

bool get_best_jp_num_plate(std::vector<CombineJPResult> numVec, char (&smallNumPlate)[kJPAreaTextSize],
                           char (&numPlate)[kJPAreaTextSize], float& smallNumConf, float& numConf,
                           int32_t imWidth, int32_t imHeight, JPNumPlateFields& resykt, bool isNight) {
    // numVec is a copy, so the sorting done during the split leaves the caller's list in its
    // order.
    if (numVec.empty() || numVec.size() > kJPNumMaxGlyphs) return false;
    JPNumLine line1;
    JPNumLine line2;
    bool isDownConf = false;
    if (!split_jp_num_lines(numVec, line1, line2, imWidth, imHeight, resykt, isDownConf)) return false;
    // The region and kana edges can empty both lines: that is a plate without number glyphs.
    if (line1.empty() && line2.empty()) return false;
    if (read_shape_plate(line1, line2, smallNumPlate, numPlate, smallNumConf, numConf, resykt)) return true;

    fix_class_letter_a(line1, line2);
    if (line2.empty()) {
        read_single_line(line1, smallNumPlate, numPlate, smallNumConf, numConf, imHeight, resykt);
    } else {
        // line1 can be empty here, since only line2 is known to hold glyphs.
        read_jp_class_number(line1, smallNumPlate, smallNumConf);
        lower_short_serial_glyphs(line2, jp_min_serial_height(resykt.provinceRect, imHeight));
        read_jp_serial_number(line2, numPlate, numConf);
        fill_jp_serial_zeros(line1, line2, numPlate, imWidth, resykt);
    }
    append_line_rects(line1, resykt.smallNumRects);
    append_line_rects(line2, resykt.numRects);

    // The initialisers are positional and must follow the member order of JPNumCheckInput;
    // swapping the two lengths would still compile. The struct holds references, so both lines
    // must outlive the call.
    const JPNumCheckInput checks{line1,   line2,    jp_num_text_length(smallNumPlate), jp_num_text_length(numPlate),
                                 imWidth, imHeight, resykt,                            isNight,
                                 isDownConf};
    apply_jp_num_checks(checks, smallNumConf, numConf);
    return true;
}
