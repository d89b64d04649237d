// Running the reader, decoding its glyph grid and classifying the glyph crops.
#include "plate_reader.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <opencv2/imgproc.hpp>

namespace qorvax::cpu {
namespace {

constexpr int kTopCandidates = 5;
// A word or kana centre weaker than this is no word or kana at all.
constexpr float kMinWordHeat = 0.1f;
// Number glyph centres: weaker peaks are not glyphs; the most a line can hold, with one spare for the
// core's own trimming.
constexpr float kMinGlyphHeat = 0.3f;
constexpr int kMaxClassGlyphs = 4;
constexpr int kMaxSerialGlyphs = 5;

float sigmoid(float v) { return 1.0f / (1.0f + std::exp(-v)); }

// Channel c of the grid at cell (y, x).
struct Grid {
    const float* base;
    float at(int c, int y, int x) const { return base[(int64_t(c) * kGridHeight + y) * kGridWidth + x]; }
};

std::vector<ClassScore> top_k(const float* logits, int n, int k) {
    std::vector<float> p(static_cast<size_t>(n));
    float m = -INFINITY;
    for (int i = 0; i < n; ++i) m = std::max(m, logits[i]);
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) sum += (p[i] = std::exp(logits[i] - m));
    for (float& v : p) v = sum > 0.0f && std::isfinite(sum) ? v / sum : 0.0f;
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    const int kk = std::min(k, n);
    std::partial_sort(order.begin(), order.begin() + kk, order.end(), [&](int a, int b) { return p[a] > p[b]; });
    std::vector<ClassScore> out;
    for (int i = 0; i < kk; ++i) out.push_back({order[i], p[order[i]]});
    return out;
}

cv::Rect2f cell_box(const Grid& g, int y, int x) {
    const float cx = (x + 0.5f + g.at(kGridBox, y, x)) / kGridWidth;
    const float cy = (y + 0.5f + g.at(kGridBox + 1, y, x)) / kGridHeight;
    const float w = std::max(0.0f, g.at(kGridBox + 2, y, x)), h = std::max(0.0f, g.at(kGridBox + 3, y, x));
    return {cx - w / 2, cy - h / 2, w, h};
}

struct Peak {
    float heat;
    int y, x;
};

std::vector<Peak> peaks(const Grid& g, int channel, float threshold, int limit) {
    std::vector<Peak> out;
    for (int y = 0; y < kGridHeight; ++y) {
        for (int x = 0; x < kGridWidth; ++x) {
            const float v = sigmoid(g.at(channel, y, x));
            if (!(v > threshold)) continue;
            bool peak = true;
            for (int dy = -1; dy <= 1 && peak; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int yy = y + dy, xx = x + dx;
                    if ((dy || dx) && yy >= 0 && yy < kGridHeight && xx >= 0 && xx < kGridWidth &&
                        g.at(channel, yy, xx) > g.at(channel, y, x)) {
                        peak = false;
                        break;
                    }
                }
            }
            if (peak) out.push_back({v, y, x});
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Peak& a, const Peak& b) { return a.heat > b.heat; });
    if (out.size() > static_cast<size_t>(limit)) out.resize(limit);
    return out;
}

// The strongest centre of a kind, when it is strong enough.
bool best_peak(const Grid& g, int channel, Peak& out) {
    const std::vector<Peak> p = peaks(g, channel, kMinWordHeat, 1);
    if (p.empty()) return false;
    out = p.front();
    return true;
}

// Cut as the training tool cuts: the box grown by the margin, in reader-input pixels, resized with area
// interpolation.
cv::Mat cut_crop(const cv::Mat& input, const cv::Rect2f& box, cv::Size size) {
    const float W = static_cast<float>(input.cols), H = static_cast<float>(input.rows);
    const float x = box.x * W, y = box.y * H, w = box.width * W, h = box.height * H;
    const auto clampf = [](float v, float lo, float hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : lo; };
    const int x0 = static_cast<int>(clampf(std::floor(x - kCropMargin * w), 0.0f, W - 1));
    const int y0 = static_cast<int>(clampf(std::floor(y - kCropMargin * h), 0.0f, H - 1));
    const int x1 = static_cast<int>(clampf(std::ceil(x + w + kCropMargin * w), float(x0 + 1), W));
    const int y1 = static_cast<int>(clampf(std::ceil(y + h + kCropMargin * h), float(y0 + 1), H));
    cv::Mat crop;
    cv::resize(input(cv::Rect(x0, y0, x1 - x0, y1 - y0)), crop, size, 0, 0, cv::INTER_AREA);
    return crop;
}

// Class probabilities of each crop, best first; empty when the classifier answers in an unexpected shape.
std::vector<std::vector<ClassScore>> classify(cv::dnn::Net& net, const std::vector<cv::Mat>& crops, int classes,
                                              int keep) {
    if (crops.empty()) return {};
    net.setInput(cv::dnn::blobFromImages(crops, 1.0 / 255.0));
    const cv::Mat out = net.forward();
    if (out.total() != crops.size() * size_t(classes)) return {};
    std::vector<std::vector<ClassScore>> scores;
    for (size_t i = 0; i < crops.size(); ++i) scores.push_back(top_k(out.ptr<float>() + i * classes, classes, keep));
    return scores;
}

void read_word(const Grid& g, int kind, const cv::Mat& input, cv::dnn::Net& net, cv::Size crop, int classes,
               std::vector<ClassScore>& out, cv::Rect2f& box) {
    Peak p;
    if (!best_peak(g, kind, p)) return;
    box = cell_box(g, p.y, p.x);
    auto scores = classify(net, {cut_crop(input, box, crop)}, classes, kTopCandidates);
    if (!scores.empty()) out = std::move(scores.front());
}

void read_number_lines(const Grid& g, const cv::Mat& input, cv::dnn::Net& net, PlateReading& r) {
    std::vector<Peak> found = peaks(g, kKindClassNumber, kMinGlyphHeat, kMaxClassGlyphs);
    const size_t classCount = found.size();
    const std::vector<Peak> serial = peaks(g, kKindSerial, kMinGlyphHeat, kMaxSerialGlyphs);
    found.insert(found.end(), serial.begin(), serial.end());
    std::vector<cv::Mat> crops;
    std::vector<Glyph> glyphs;
    for (const Peak& p : found) {
        Glyph glyph;
        glyph.box = cell_box(g, p.y, p.x);
        glyph.confidence = std::min(1.0f, p.heat + 0.25f); // weighed by the class probability below
        glyphs.push_back(glyph);
        crops.push_back(cut_crop(input, glyph.box, cv::Size(kGlyphCropWidth, kGlyphCropHeight)));
    }
    const auto scores = classify(net, crops, kNumberClasses, 1);
    if (scores.size() != glyphs.size()) return;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        glyphs[i].best = scores[i].front();
        glyphs[i].confidence *= glyphs[i].best.prob;
        (i < classCount ? r.classNumber : r.serial).push_back(glyphs[i]);
    }
    const auto byX = [](const Glyph& a, const Glyph& b) { return a.box.x < b.box.x; };
    std::stable_sort(r.classNumber.begin(), r.classNumber.end(), byX);
    std::stable_sort(r.serial.begin(), r.serial.end(), byX);
}

bool forward_reader(cv::dnn::Net& net, const cv::Mat& input, std::vector<cv::Mat>& outs) {
    net.setInput(cv::dnn::blobFromImage(input, 1.0 / 255.0));
    net.forward(outs, std::vector<cv::String>{kReaderGridOutput, kReaderPlateOutput});
    return outs.size() == 2 && outs[0].total() == size_t(kGridChannels) * kGridHeight * kGridWidth &&
           outs[1].total() == size_t(kPlateVecTotal);
}

} // namespace

bool reader_fits(cv::dnn::Net& reader) {
    std::vector<cv::Mat> outs;
    return forward_reader(reader, cv::Mat(kReaderInputHeight, kReaderInputWidth, CV_8UC3, cv::Scalar::all(128)), outs);
}

bool classifier_fits(cv::dnn::Net& classifier, cv::Size crop, int classes) {
    const std::vector<cv::Mat> crops(2, cv::Mat(crop, CV_8UC3, cv::Scalar::all(128)));
    return classify(classifier, crops, classes, 1).size() == crops.size();
}

PlateReading read_plate(const ReaderNets& nets, const cv::Mat& aligned, int regionCount, int kanaCount) {
    const cv::Size size(kReaderInputWidth, kReaderInputHeight);
    cv::Mat input;
    const bool shrinking = aligned.cols > size.width || aligned.rows > size.height;
    cv::resize(aligned, input, size, 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
    std::vector<cv::Mat> outs;
    PlateReading r;
    if (!forward_reader(nets.reader, input, outs)) return r;
    const float* v = outs[1].ptr<float>();
    r.plateness = sigmoid(v[kPlateVecPlateness]);
    r.plateColor = static_cast<int>(std::max_element(v + kPlateVecColor, v + kPlateVecColor + kPlateColorClasses) -
                                    (v + kPlateVecColor));
    for (int k = 0; k < 4; ++k) r.corners[k] = {v[kPlateVecCorners + 2 * k], v[kPlateVecCorners + 2 * k + 1]};

    const Grid g{outs[0].ptr<float>()};
    read_word(g, kKindRegion, input, nets.region, cv::Size(kRegionCropWidth, kRegionCropHeight), regionCount,
              r.regions, r.regionBox);
    read_word(g, kKindKana, input, nets.kana, cv::Size(kKanaCropWidth, kKanaCropHeight), kanaCount, r.kana, r.kanaBox);
    read_number_lines(g, input, nets.glyph, r);
    return r;
}

} // namespace qorvax::cpu
