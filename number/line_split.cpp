/*
 * Picks two lines out of a plate's cleaned lines and cuts them down from their ends.
 * split_jp_num_lines drives the path: it selects by the region and kana rectangles or by length,
 * drops glyphs that run into those rectangles, then trims. The lines are copies, so best_lines
 * stays as it was. The trims treat front and back as the leftmost and rightmost glyph, so the
 * lines must stay in x order.
 */
#include "number/line_split.h"

#include <algorithm>

#include "number/num_labels.h"

namespace {

int64_t right_edge(const JPRect& r) { return int64_t{r.x} + r.width; }

bool is_letter(const CombineJPResult& g) { return jp_is_letter_label(g.label); }

// A trim iteration counter: the step ends after the iteration in which the count before the increment
// exceeds 10, so twelve iterations at most.
bool trim_limit_reached(int& counter) { return counter++ > 10; }

// The first line with at least 2 glyphs is the class number; after it, the earliest longest line is the serial.
void choose_lines_by_length(const std::vector<JPNumLine>& lines, JPNumLine& line1, JPNumLine& line2) {
    // Both loops share i, so the serial search resumes below the class line and cannot pick it
    // again. Lines of 1, 2, 4 and 4 glyphs give the 2 to line1 and the first 4 to line2.
    std::size_t i = 0;
    for (; i < lines.size(); ++i) {
        if (lines[i].size() >= 2) {
            line1 = lines[i++];
            break;
        }
    }
    for (; i < lines.size(); ++i)
        if (line2.empty() || lines[i].size() > line2.size()) line2 = lines[i];
}

// A serial line that starts inside or at the kana and is short has probably lost glyphs to it.
void apply_kana_edge(JPNumLine& line2, const JPRect& kana) {
    const int64_t kanaRight = right_edge(kana);
    // Two pixels of intrusion are tolerated: with the kana ending at 40, a glyph at 37 is dropped
    // and one at 38 stays.
    if (!line2.empty() && int64_t{line2.front().rect.x} + 2 < kanaRight) line2.erase(line2.begin());
    // The erase above may have emptied the line, and front() needs a glyph.
    if (line2.empty() || line2.size() >= 4) return;
    const CombineJPResult& first = line2.front();
    // The first glyph's left edge is moved out by a fifth of its width: at x 42 and width 20 it
    // counts as 38, inside a kana ending at 40, and the whole line loses 0.7.
    if (first.rect.x - double{0.2f} * first.rect.width < static_cast<double>(kanaRight))
        for (CombineJPResult& g : line2) g.conf -= 0.7f;
}

}  // namespace

void get_line_by_rect(const std::vector<JPNumLine>& best_lines, JPNumLine& retLine, JPRect rect) {
    const int64_t mid = static_cast<int64_t>(rect.y + 0.5 * rect.height);
    const double rectRight = static_cast<double>(right_edge(rect));
    for (const JPNumLine& line : best_lines) {
        // A glyph may overlap rect by less than 0.3 of its own width: with rect ending at 40, a
        // glyph at 35 of width 20 gives 41 and qualifies.
        auto first = std::find_if(line.begin(), line.end(), [&](const CombineJPResult& g) {
            return g.rect.y <= mid && g.bottom() >= mid && g.rect.x + double{0.3f} * g.rect.width > rectRight;
        });
        if (first != line.end()) {
            retLine.insert(retLine.end(), first, line.end());
            return;
        }
    }
}

void trim_jp_class_line(JPNumLine& line1) {
    for (int counter = 0; line1.size() > 3;) {
        const CombineJPResult& f = line1.front();
        const CombineJPResult& l = line1.back();
        // Of two outer "1"s the right one goes only when clearly weaker, such as 0.9 against 0.5;
        // otherwise the next branch takes the left one.
        if (f.label == 1 && l.label == 1 && f.conf >= 0.8f && double{f.conf} - double{l.conf} >= double{0.35f})
            line1.pop_back();
        else if (f.label == 1 || is_letter(f) || f.conf < 0.5f)
            line1.erase(line1.begin());
        else if (l.conf < 0.5f)
            line1.pop_back();
        // When no branch above applies, the line keeps its length, and this limit is what ends the
        // loop.
        if (trim_limit_reached(counter)) break;
    }
}

void trim_jp_serial_line_by_conf(JPNumLine& line2) {
    for (int counter = 0; line2.size() > 4;) {
        auto weakest = line2.end();
        for (auto it = line2.begin(); it != line2.end(); ++it)
            if (it->conf < 0.7f && (weakest == line2.end() || it->conf < weakest->conf)) weakest = it;
        // With no glyph under 0.7 left, the line may still exceed four glyphs; the trim by
        // position then shortens it.
        if (weakest == line2.end()) return;
        line2.erase(weakest);
        if (trim_limit_reached(counter)) break;
    }
}

void trim_jp_serial_line_by_position(JPNumLine& line2, const JPRect& hiraganaRect) {
    for (int counter = 0; line2.size() > 4;) {
        const CombineJPResult& f = line2.front();
        const CombineJPResult& l = line2.back();
        const bool firstAtKana = hiraganaRect.width > 0 && f.rect.x <= right_edge(hiraganaRect) + 2;
        // Each pass removes exactly one glyph, from the left when neither end gives a reason.
        if (firstAtKana || f.conf < 0.5f || is_letter(f))
            line2.erase(line2.begin());
        else if (l.conf < 0.5f || is_letter(l))
            line2.pop_back();
        else
            line2.erase(line2.begin());
        if (trim_limit_reached(counter)) break;
    }
}

bool split_jp_num_lines(std::vector<CombineJPResult>& numVec, JPNumLine& line1, JPNumLine& line2, int32_t imWidth,
                        int32_t imHeight, const JPNumPlateFields& resykt, bool& isDownConf) {
    const std::vector<JPNumLine> lines = get_jp_num_lines(numVec, imWidth, imHeight, resykt, isDownConf);
    const JPRect& region = resykt.provinceRect;
    const JPRect& kana = resykt.hiraganaRect;
    if (region.width > 0 && kana.width > 0) {
        get_line_by_rect(lines, line1, region);
        get_line_by_rect(lines, line2, kana);
    } else {
        choose_lines_by_length(lines, line1, line2);
    }
    if (line1.empty() && line2.empty()) return false;
    // A lone line is returned untrimmed, so the caller can receive more than three or four glyphs
    // in it.
    if (line1.empty() || line2.empty()) return true;

    if (region.width > 0 && int64_t{line1.front().rect.x} + 2 < right_edge(region)) line1.erase(line1.begin());
    if (kana.width > 0) apply_kana_edge(line2, kana);
    trim_jp_class_line(line1);
    trim_jp_serial_line_by_conf(line2);
    trim_jp_serial_line_by_position(line2, kana);
    return true;
}
