// Candidate loop: detector outlines are read once, re-warped from the reader's corner estimate and read
// again; only candidates the reader takes for plates survive.
#include "plate_recognition.h"

#include <algorithm>
#include <cmath>

#include "plate_detector.h"

namespace qorvax::cpu {
namespace {

// Detector candidates examined per picture; the reader rejects the ones that are not plates.
constexpr int kMaxCandidates = 8;
constexpr float kFirstPassPlateness = 0.2f;
constexpr float kPlateness = 0.5f;
constexpr float kDuplicateIou = 0.4f;
// Corner corrections below this fraction of the plate are not worth a second reading: on generated scenes a
// fifth of all second readings were of outlines corrected by 1.2 % to 5 %, and skipping them changed the
// reading of one plate in a thousand.
constexpr float kRefineFraction = 0.05f;
// A small picture shaped like a plate may be a plate crop the detector has no context for.
constexpr int kCropMaxSide = 640;
constexpr float kCropMinAspect = 1.2f;
constexpr float kCropMaxAspect = 3.0f;

RecognisedPlate read_candidate(const cv::Mat& bgr, const PlateQuad& quad, ThreadNets& nets) {
    RecognisedPlate p;
    p.quad = quad;
    p.alignedSize = aligned_size(quad);
    p.aligned = warp_aligned(bgr, quad, p.alignedSize);
    p.reading = locate_glyphs(nets.reader, p.aligned);
    return p;
}

bool refine(const cv::Mat& bgr, RecognisedPlate& p, ThreadNets& nets) {
    const cv::Point2f ideal[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    float offset = 0.0f;
    for (int k = 0; k < 4; ++k) {
        offset = std::max({offset, std::abs(p.reading.corners[k].x - ideal[k].x),
                           std::abs(p.reading.corners[k].y - ideal[k].y)});
    }
    if (offset < kRefineFraction) return true; // the outline already fits: the first reading stands
    std::array<cv::Point2f, 4> pts;
    for (int k = 0; k < 4; ++k) {
        pts[k] = {p.reading.corners[k].x * p.alignedSize.width, p.reading.corners[k].y * p.alignedSize.height};
    }
    const PlateQuad refined = quad_from_aligned(p.quad, p.alignedSize, pts);
    if (!quad_is_sane(refined)) return false;
    RecognisedPlate second = read_candidate(bgr, refined, nets);
    second.quad.score = p.quad.score;
    p = std::move(second);
    return true;
}

std::vector<PlateQuad> candidates(const cv::Mat& bgr, ThreadNets& nets) {
    std::vector<PlateQuad> quads = detect_plates(nets.detector, bgr, kMaxCandidates);
    const float aspect = float(bgr.cols) / float(bgr.rows);
    if (quads.empty() && std::max(bgr.cols, bgr.rows) <= kCropMaxSide && aspect >= kCropMinAspect &&
        aspect <= kCropMaxAspect) {
        PlateQuad whole;
        whole.corners = {cv::Point2f(0.0f, 0.0f), cv::Point2f(float(bgr.cols), 0.0f),
                         cv::Point2f(float(bgr.cols), float(bgr.rows)), cv::Point2f(0.0f, float(bgr.rows))};
        whole.score = 0.0f;
        if (quad_is_sane(whole)) quads.push_back(whole);
    }
    return quads;
}

} // namespace

std::vector<RecognisedPlate> recognise_plates(const cv::Mat& bgr, const ModelSet& set, ThreadNets& nets) {
    std::vector<RecognisedPlate> plates;
    for (const PlateQuad& quad : candidates(bgr, nets)) {
        RecognisedPlate p = read_candidate(bgr, quad, nets);
        if (p.reading.plateness < kFirstPassPlateness) continue;
        if (!refine(bgr, p, nets) || p.reading.plateness < kPlateness || !has_plate_layout(p.reading)) continue;
        p.bounds = plate_bounds(p.quad, bgr.size());
        if (p.bounds.width <= 0 || p.bounds.height <= 0) continue;
        p.rotationDegrees = plate_rotation_degrees(p.quad);
        bool duplicate = false;
        for (RecognisedPlate& kept : plates) {
            if (quad_iou(kept.quad, p.quad) > kDuplicateIou) {
                duplicate = true;
                if (p.reading.plateness > kept.reading.plateness) kept = p;
                break;
            }
        }
        if (!duplicate) plates.push_back(std::move(p));
    }
    std::stable_sort(plates.begin(), plates.end(), [](const RecognisedPlate& a, const RecognisedPlate& b) {
        return a.reading.plateness > b.reading.plateness;
    });
    if (plates.size() > static_cast<size_t>(kMaxPlates)) plates.resize(kMaxPlates);
    for (RecognisedPlate& p : plates) name_glyphs({nets.glyph, nets.kana, nets.region}, set.regionCount, set.kanaCount, p.reading);
    return plates;
}

const RecognisedPlate* most_confident_plate(const std::vector<RecognisedPlate>& plates) {
    return plates.empty() ? nullptr : &plates.front();
}

} // namespace qorvax::cpu
