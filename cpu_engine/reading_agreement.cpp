// Area-by-area agreement between readings of one plate.
#include "reading_agreement.h"

#include <array>

namespace qorvax::cpu {
namespace {

using AreaLabels = std::array<std::vector<int>, 4>;

// A missing region or kana becomes -1, so two readings that both lack it agree there. Class glyphs
// under kCoreKeepsClassGlyph are left out and cannot spoil a match.
AreaLabels area_labels(const PlateReading& r) {
    AreaLabels a;
    a[0] = {r.regions.empty() ? -1 : r.regions.front().label};
    a[1] = {r.kana.empty() ? -1 : r.kana.front().label};
    for (const Glyph& g : r.classNumber) {
        if (g.confidence >= kCoreKeepsClassGlyph) a[2].push_back(g.best.label);
    }
    for (const Glyph& g : r.serial) a[3].push_back(g.best.label);
    return a;
}

} // namespace

size_t most_agreed_reading(const std::vector<const PlateReading*>& readings) {
    std::vector<AreaLabels> labels;
    for (const PlateReading* r : readings) labels.push_back(area_labels(*r));
    size_t best = 0;
    int bestAgreement = -1;
    for (size_t i = 0; i < labels.size(); ++i) {
        int agreement = 0;
        for (size_t j = 0; j < labels.size(); ++j) {
            // The reading itself is skipped, and an area counts only when its labels match in
            // number and order. Of three readings, two identical and one differing in the serial
            // alone, the scores are 7, 7 and 6.
            for (size_t k = 0; k < 4 && j != i; ++k) agreement += labels[i][k] == labels[j][k];
        }
        // Strictly greater, so a tie keeps the earlier index.
        if (agreement > bestAgreement) {
            bestAgreement = agreement;
            best = i;
        }
    }
    return best;
}

bool reads_surely(const PlateReading& r, float sure) {
    // Written so that a NaN probability or confidence counts as unsure.
    if (r.regions.empty() || r.kana.empty() || !(r.regions.front().prob >= sure) || !(r.kana.front().prob >= sure)) {
        return false;
    }
    // An empty line passes, while class glyphs that area_labels drops still count here.
    for (const std::vector<Glyph>* line : {&r.classNumber, &r.serial}) {
        for (const Glyph& g : *line) {
            if (!(g.confidence >= sure)) return false;
        }
    }
    return true;
}

} // namespace qorvax::cpu
