// Candidate loop: detector outlines are read once, re-warped from the reader's corner estimate and read
// again until the outline fits; only candidates the reader takes for plates survive. A picture that yields
// none is looked at again, a small plate-shaped one also as a plate crop (and, when faint, once more with its
// contrast stretched, and at last widened, for a plate seen from the side), and a large one more finely for
// small plates.
#include "plate_recognition.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "contrast_stretch.h"
#include "fine_detection.h"
#include "plate_detector.h"
#include "reading_agreement.h"

namespace qorvax::cpu {
namespace {

// Detector candidates examined per picture; the reader rejects the ones that are not plates.
constexpr int kMaxCandidates = 8;
// Outlines of the finer pass read per picture, beyond the plates the coarse pass found.
constexpr int kMaxFineCandidates = 8;
constexpr float kFirstPassPlateness = 0.2f;
// Generated plates score at least 0.94, the plate-like distractors of generated scenes 0.55 to 0.6.
constexpr float kPlateness = 0.75f;
constexpr float kDuplicateIou = 0.4f;
// A reading whose outline lies mostly inside another's is part of that plate, not a plate of its own: the
// detector outlines part of a plate that fills a crop, and the part can read well enough to pass (on generated
// camera crops nearly every false plate was such a part, always less plate-like than the whole).
constexpr float kNestedShare = 0.8f;
// Corner corrections below this fraction of the plate are not worth a second reading: on generated scenes a
// fifth of all second readings were of outlines corrected by 1.2 % to 5 %, and skipping them changed the
// reading of one plate in a thousand.
constexpr float kRefineFraction = 0.05f;
// Re-warps of one outline at most. Each reading moves a loose outline only part of the way to the plate's
// corners, most of all on plates seen from the side, which the detector outlines too wide; on generated crops
// of such plates a second and third re-warp read 40 more of 1,200 exactly, later ones hardly any.
constexpr int kMaxRefinements = 3;
// A second look at a coarser scale is worth it only when that scale is markedly coarser than the first.
constexpr double kCloserLookFactor = 0.75;
// Road surface, grilles, windows and foliage can pass the layout check with weak peaks everywhere; a true plate
// read poorly still shows either its serial or its region and kana clearly. On generated scenes every plate
// whose serial glyphs average below kWeakSerial had a word centre of at least 0.76, the false plates at most 0.58.
constexpr float kWeakSerial = 0.4f;
constexpr float kClearWordHeat = 0.65f;
// The evaluation's and training's street scenes show plates at most a third of the picture wide, which the
// detector sees at about 170 px: it outlines wider plates poorly (often only part of them), and the reader
// then reads part of a plate well enough to pass. Such a plate is looked at again at the scale that shows it
// this wide, well inside what the detector learnt, and the outline found there replaces the first one.
constexpr double kLargestLearntPlate = 170.0;
constexpr double kRelookPlateWidth = 120.0;
// Crops leave margins above and below the plate: a 2:1 plate with half its height to spare on either side
// makes a square picture.
constexpr float kCropMinAspect = 0.8f;
constexpr float kCropMaxAspect = 3.0f;
// A plate crop whose values (but one in kFaintTailDivisor at either end) span fewer than kFaintSpan grey levels
// is faint: night, fog or a dim sensor. On generated camera crops most readable plates that no look found were
// such pictures, and the detector found them once their contrast was stretched.
constexpr int kFaintTailDivisor = 50;
constexpr int kFaintSpan = 180;
// A plate seen from beside the car's path looks narrower than one seen from ahead (the real kei-car frames
// show their plate at about 1.35:1 instead of 2:1), a shape the detector hardly learnt. A small picture in
// which no look finds a plate, and which is no wider than kSideViewMaxAspect for its height, is looked at
// once more, widened by kSideViewWidening. Crops of such plates are that square or narrower, crops of plates
// seen from ahead mostly wider, and video frames (4:3 and wider), which mostly show no plate, pay nothing.
constexpr double kSideViewWidening = 1.5;
constexpr float kSideViewMaxAspect = 1.25f;
// A plate read less surely than kSureReading in any area or glyph is read again from its outline grown and
// shrunk by kSecondLookMargin of its size on every side: one crop of a plate reads a blurred glyph one way, a
// slightly wider or narrower one another, and the reading that the others bear out is right more often than the
// first (on generated crops 14 more plates of 1,200 read exactly, on generated scenes 5 more of 1,166). Most
// plates of clear scenes read surely and pay nothing for it.
constexpr float kSureReading = 0.9f;
constexpr float kSecondLookMargin = 0.04f;

RecognisedPlate read_candidate(const cv::Mat& bgr, const PlateQuad& quad, ThreadNets& nets) {
    RecognisedPlate p;
    p.quad = quad;
    p.alignedSize = aligned_size(quad);
    p.aligned = warp_aligned(bgr, quad, p.alignedSize);
    p.reading = locate_glyphs(*nets.reader, p.aligned);
    return p;
}

// Whether the reader takes a reading for a plate: plate-like enough, and with a plate's layout.
bool taken_for_plate(const PlateReading& r) { return !(r.plateness < kPlateness) && has_plate_layout(r); }

void name_plate_glyphs(const ModelSet& set, ThreadNets& nets, PlateReading& r) {
    name_glyphs({*nets.glyph, *nets.kana, *nets.region, nets.columns.get()}, set.regionCount, set.kanaCount, r);
}

// The outline whose corners lie at `corners` (tl, tr, br, bl as fractions of the plate's aligned image).
PlateQuad outline_through(const RecognisedPlate& p, const std::array<cv::Point2f, 4>& corners) {
    std::array<cv::Point2f, 4> pts;
    for (int k = 0; k < 4; ++k) {
        pts[k] = {corners[k].x * float(p.alignedSize.width), corners[k].y * float(p.alignedSize.height)};
    }
    return quad_from_aligned(p.quad, p.alignedSize, pts);
}

bool outline_fits(const PlateReading& r) {
    const cv::Point2f ideal[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    float offset = 0.0f;
    for (int k = 0; k < 4; ++k) {
        offset = std::max({offset, std::abs(r.corners[k].x - ideal[k].x), std::abs(r.corners[k].y - ideal[k].y)});
    }
    return offset < kRefineFraction;
}

// False when the detector's own outline cannot be corrected; a later correction gone wrong keeps the reading
// before it.
bool refine(const cv::Mat& bgr, RecognisedPlate& p, ThreadNets& nets) {
    for (int round = 0; round < kMaxRefinements && !outline_fits(p.reading); ++round) {
        const PlateQuad refined = outline_through(p, p.reading.corners);
        if (!quad_is_sane(refined)) return round > 0;
        RecognisedPlate next = read_candidate(bgr, refined, nets);
        next.quad.score = p.quad.score;
        p = std::move(next);
    }
    return true;
}

PlateQuad outline_grown(const RecognisedPlate& p, float margin) {
    const float lo = -margin, hi = 1.0f + margin;
    return outline_through(p, {cv::Point2f(lo, lo), cv::Point2f(hi, lo), cv::Point2f(hi, hi), cv::Point2f(lo, hi)});
}

// An unsure reading of a plate is set beside two more, from its outline grown and shrunk; the one the others
// bear out stays with its outline (the first on a tie). Both must read as plates, or the first stands.
void read_again_if_unsure(const cv::Mat& bgr, const ModelSet& set, ThreadNets& nets, RecognisedPlate& p) {
    if (reads_surely(p.reading, kSureReading)) return;
    std::vector<RecognisedPlate> others;
    for (const float margin : {kSecondLookMargin, -kSecondLookMargin}) {
        const PlateQuad quad = outline_grown(p, margin);
        if (!quad_is_sane(quad)) return;
        RecognisedPlate other = read_candidate(bgr, quad, nets);
        if (!taken_for_plate(other.reading)) return;
        name_plate_glyphs(set, nets, other.reading);
        others.push_back(std::move(other));
    }
    const size_t agreed = most_agreed_reading({&p.reading, &others[0].reading, &others[1].reading});
    if (agreed == 0) return;
    RecognisedPlate& chosen = others[agreed - 1];
    chosen.bounds = plate_bounds(chosen.quad, bgr.size());
    if (chosen.bounds.width <= 0 || chosen.bounds.height <= 0) return;
    chosen.quad.score = p.quad.score;
    p = std::move(chosen);
}

bool shows_a_clear_part(const PlateReading& r) {
    float serialSum = 0.0f;
    for (const Glyph& g : r.serial) serialSum += g.confidence;
    const float serialMean = r.serial.empty() ? 0.0f : serialSum / static_cast<float>(r.serial.size());
    // Written so that a NaN confidence or heat counts as weak.
    return serialMean >= kWeakSerial || std::max(r.regionHeat, r.kanaHeat) >= kClearWordHeat;
}

// A small picture shaped like a plate may be a plate crop the detector has no context for.
bool may_be_plate_crop(cv::Size size) {
    const float aspect = float(size.width) / float(size.height);
    return std::max(size.width, size.height) <= kPlateCropMaxSide && aspect >= kCropMinAspect && aspect <= kCropMaxAspect;
}

// The size at which a picture that may be a crop of a plate seen from the side is looked at widened; empty for
// other pictures.
cv::Size side_view_widened(cv::Size size) {
    const cv::Size wide(static_cast<int>(std::lround(size.width * kSideViewWidening)), size.height);
    const bool squareEnough = !(float(size.width) > kSideViewMaxAspect * float(size.height));
    return squareEnough && may_be_plate_crop(wide) ? wide : cv::Size();
}

PlateQuad whole_picture(cv::Size size) {
    PlateQuad whole;
    whole.corners = {cv::Point2f(0.0f, 0.0f), cv::Point2f(float(size.width), 0.0f),
                     cv::Point2f(float(size.width), float(size.height)), cv::Point2f(0.0f, float(size.height))};
    whole.score = 0.0f;
    return whole;
}

// Adds the candidates the reader takes for plates to `plates`, one per plate (of overlapping or nested ones the
// most plate-like).
void read_plates(const cv::Mat& bgr, const std::vector<PlateQuad>& quads, const ModelSet& set, ThreadNets& nets,
                 std::vector<RecognisedPlate>& plates) {
    for (const PlateQuad& quad : quads) {
        if (!quad_is_sane(quad)) continue;
        RecognisedPlate p = read_candidate(bgr, quad, nets);
        if (p.reading.plateness < kFirstPassPlateness) continue;
        if (!refine(bgr, p, nets) || !taken_for_plate(p.reading)) continue;
        p.bounds = plate_bounds(p.quad, bgr.size());
        if (p.bounds.width <= 0 || p.bounds.height <= 0) continue;
        name_plate_glyphs(set, nets, p.reading);
        if (!shows_a_clear_part(p.reading)) continue;
        bool duplicate = false;
        for (RecognisedPlate& kept : plates) {
            if (quad_iou(kept.quad, p.quad) > kDuplicateIou || quad_share_inside(p.quad, kept.quad) >= kNestedShare ||
                quad_share_inside(kept.quad, p.quad) >= kNestedShare) {
                duplicate = true;
                if (p.reading.plateness > kept.reading.plateness) kept = p;
                break;
            }
        }
        if (!duplicate) plates.push_back(std::move(p));
    }
}

// Plates the coarse pass saw wider than the detector learnt to outline, looked at again where they appear at
// kRelookPlateWidth; a reading there that overlaps the first one replaces it (of several, the most plate-like).
void relook_large_plates(const cv::Mat& bgr, double scale, const ModelSet& set, ThreadNets& nets,
                         std::vector<RecognisedPlate>& plates) {
    for (RecognisedPlate& p : plates) {
        if (!(p.bounds.width * scale > kLargestLearntPlate)) continue;
        std::vector<RecognisedPlate> closer;
        read_plates(bgr, detect_plates(*nets.detector, bgr, kRelookPlateWidth / p.bounds.width, kMaxCandidates), set,
                    nets, closer);
        const RecognisedPlate* best = nullptr;
        for (const RecognisedPlate& c : closer) {
            if (quad_iou(c.quad, p.quad) > kDuplicateIou && (!best || c.reading.plateness > best->reading.plateness)) {
                best = &c;
            }
        }
        if (best) p = *best;
    }
}

// Small plates of a frame, which the coarse pass saw too small to find or to outline well: the
// detector again on windows around its weak responses, at a finer scale. Plates found large enough are not
// looked at again; of a smaller one and a finer outline of it, the more plate-like reading stays.
void read_small_plates(const cv::Mat& bgr, const DetectorMap& coarse, const ModelSet& set, ThreadNets& nets,
                       std::vector<RecognisedPlate>& plates) {
    const FineLook look = fine_look(bgr.size(), coarse.scale);
    if (!(look.scale > 0.0)) return;
    std::vector<cv::Rect> found;
    std::vector<const PlateQuad*> whole;
    for (const RecognisedPlate& p : plates) {
        if (!seen_whole_by_coarse_pass(p.bounds, coarse.scale)) continue;
        found.push_back(p.bounds);
        whole.push_back(&p.quad);
    }
    std::vector<PlateQuad> quads;
    for (const PlateQuad& q : detect_in_windows(*nets.detector, bgr, fine_windows(coarse, bgr.size(), look, found), look.scale,
                                                kMaxFineCandidates)) {
        bool known = false;
        for (const PlateQuad* w : whole) known = known || quad_iou(*w, q) > kDuplicateIou;
        if (!known) quads.push_back(q);
    }
    read_plates(bgr, quads, set, nets, plates);
}

// Every look at one picture, in turn.
std::vector<RecognisedPlate> look_for_plates(const cv::Mat& bgr, const ModelSet& set, ThreadNets& nets) {
    const double scale = detector_scale(bgr.size());
    const DetectorMap coarse = run_detector(*nets.detector, bgr, scale);
    std::vector<RecognisedPlate> plates;
    read_plates(bgr, decode_plates(coarse, kMaxCandidates), set, nets, plates);
    relook_large_plates(bgr, scale, set, nets, plates);
    // Pictures that yield no plate get a second look: a close-up at a coarser scale.
    const double closeUp = close_up_detector_scale(bgr.size());
    if (plates.empty() && closeUp < kCloserLookFactor * scale) {
        read_plates(bgr, detect_plates(*nets.detector, bgr, closeUp, kMaxCandidates), set, nets, plates);
    }
    // A small plate-shaped picture may be a plate crop, whose plate every scale before showed several times
    // larger than the plates the detector learnt: it also looks at the scale that shows such a plate at a
    // learnt size, even after a plate was found, since at the larger scales the detector often outlines only
    // part of a plate that fills the picture (the more plate-like of overlapping readings stays). While
    // nothing is found, it looks at the next crop scale, and at last reads the picture whole.
    if (may_be_plate_crop(bgr.size())) {
        const std::vector<double> scales = crop_detector_scales(bgr.size());
        for (size_t k = 0; k < scales.size() && (k == 0 || plates.empty()); ++k) {
            read_plates(bgr, detect_plates(*nets.detector, bgr, scales[k], kMaxCandidates), set, nets, plates);
        }
        if (plates.empty()) read_plates(bgr, {whole_picture(bgr.size())}, set, nets, plates);
    }
    // Last, so that it only adds to what the looks before it find: small plates of a large picture.
    read_small_plates(bgr, coarse, set, nets, plates);
    return plates;
}

} // namespace

std::vector<RecognisedPlate> recognise_plates(const cv::Mat& bgr, const ModelSet& set, ThreadNets& nets) {
    std::vector<RecognisedPlate> plates = look_for_plates(bgr, set, nets);
    // The picture the plates were found in: `bgr`, or a copy of it stretched in contrast or widened.
    cv::Mat readFrom = bgr;
    if (plates.empty() && may_be_plate_crop(bgr.size())) {
        const ValueSpan span = value_span(bgr, kFaintTailDivisor);
        if (span.hi - span.lo < kFaintSpan) {
            // Into a Mat of its own: `readFrom` still shares the caller's pixels, which LUT would overwrite.
            cv::Mat stretched;
            cv::LUT(bgr, stretch_table(span, false), stretched);
            readFrom = stretched;
            plates = look_for_plates(readFrom, set, nets);
        }
    }
    const cv::Size wideSize = side_view_widened(bgr.size());
    if (plates.empty() && !wideSize.empty()) {
        cv::Mat wide;
        cv::resize(readFrom, wide, wideSize, 0, 0, cv::INTER_LINEAR);
        readFrom = wide;
        plates = look_for_plates(readFrom, set, nets);
    }
    // Only once every look is done, so that a reading that a later look replaces, or drops as a duplicate, never
    // pays for it.
    for (RecognisedPlate& p : plates) read_again_if_unsure(readFrom, set, nets, p);
    // What follows from the outline each plate kept: its rotation and, for a plate found in a copy (whose
    // outlines and readings come from that copy), its outline in the picture itself and the plate image a
    // caller may save, cut from the picture.
    if (readFrom.data != bgr.data) {
        const float back = float(bgr.cols) / float(readFrom.cols);
        for (RecognisedPlate& p : plates) {
            for (cv::Point2f& corner : p.quad.corners) corner.x *= back;
            p.alignedSize = aligned_size(p.quad);
            p.bounds = plate_bounds(p.quad, bgr.size());
            p.aligned = warp_aligned(bgr, p.quad, p.alignedSize);
        }
        std::erase_if(plates, [](const RecognisedPlate& p) { return p.bounds.width <= 0 || p.bounds.height <= 0; });
    }
    for (RecognisedPlate& p : plates) p.rotationDegrees = plate_rotation_degrees(p.quad);
    std::stable_sort(plates.begin(), plates.end(), [](const RecognisedPlate& a, const RecognisedPlate& b) {
        return a.reading.plateness > b.reading.plateness;
    });
    if (plates.size() > static_cast<size_t>(kMaxPlates)) plates.resize(kMaxPlates);
    return plates;
}

const RecognisedPlate* most_confident_plate(const std::vector<RecognisedPlate>& plates) {
    return plates.empty() ? nullptr : &plates.front();
}

} // namespace qorvax::cpu
