// Running the reader, decoding its glyph grid and classifying the glyph crops.
#include "plate_reader.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "contrast_stretch.h"

namespace qorvax::cpu {
namespace {

constexpr int kTopCandidates = 5;
// A word or kana centre weaker than this is no word or kana at all.
constexpr float kMinWordHeat = 0.1f;
// Signs and tags often carry digits or a place name, never the whole layout: a plate shows its region
// and kana at least this clearly.
constexpr float kLayoutWordHeat = 0.25f;
// Number glyph centres: weaker peaks are not glyphs; the most a line can hold, with one spare for the
// core's own trimming.
constexpr float kMinGlyphHeat = 0.3f;
constexpr int kMaxClassGlyphs = 4;
// Plates print at most this many class-number glyphs.
constexpr int kPrintedClassGlyphs = 3;
// A glyph's confidence is its class probability, lowered only when its centre is weaker than
// 1 - kHeatAllowance: the class decides the reading, a faint centre only adds doubt.
constexpr float kHeatAllowance = 0.5f;
// A class-number glyph whose centre stands out this clearly is there, however unsure its class: the core
// would drop it below kCoreKeepsClassGlyph, and a class number short of a glyph reads wrong for certain,
// while its best class is right often enough, so its confidence is raised to what the core keeps. Not so
// the first glyph of a line, whose clear centre may stand on the region name's last character (a long
// name's tail then read as an extra glyph), nor a glyph recovered between or beside its neighbours.
constexpr float kClearGlyphHeat = 1.0f - kHeatAllowance;
// Class-number glyph pitch as a share of glyph width, and the gap (in pitches) that hides a glyph.
constexpr float kPitchPerWidth = 0.8f;
constexpr float kGapPitches = 1.6f;
// A middle glyph is sought even where the map is only faintly high: on held-out fonts this finds more
// hidden middle glyphs than it invents.
constexpr float kGapHeat = 0.3f;
constexpr float kEndHeat = 0.5f;
constexpr float kLonePitchPerWidth = 0.92f;
constexpr size_t kViews = 3;
constexpr float kViewShifts[kViews] = {0.0f, -0.15f, 0.15f};
constexpr float kSureView = 0.9f;
constexpr int kMaxSerialGlyphs = 5;
// The region name's reach is only roughly known, so a class-number centre over it is taken for the name's
// own ink only when it is weak.
constexpr float kOverRegionHeat = 0.5f;
// The class-number columns name a glyph the centre map missed when they are at least this sure of it, and
// it stands at least kColumnApart of a glyph width from every glyph the map found; nearer, it is that glyph.
constexpr float kColumnGlyphSure = 0.5f;
constexpr float kColumnApart = 0.6f;
// A class-number glyph whose classifier is less sure of its best class than this is named from the mean of
// the classifier's probabilities and those of the surest column over its box, at kColumnVoteWeight, where
// that column is kColumnGlyphSure or more that a glyph stands there. Seeing the whole line, the columns name
// small and blurred glyphs better than a crop of one does; at a sharper glyph the classifier tells
// look-alikes such as 6 and 8 apart better, and is surer of it.
constexpr float kColumnVoteBelow = 0.4f;
// A class-number centre on the map weaker than this, which the columns do not see while they see the line's
// other two glyphs, is a second centre on one wide digit (see drop_glyphs_the_columns_miss).
constexpr float kUnseenGlyphHeat = 0.7f;
constexpr float kColumnVoteWeight = 0.5f;

float sigmoid(float v) { return 1.0f / (1.0f + std::exp(-v)); }

// Channel c of the grid at cell (y, x).
struct Grid {
    const float* base;
    float at(int c, int y, int x) const { return base[(int64_t(c) * kGridHeight + y) * kGridWidth + x]; }
};

std::vector<float> softmax(const float* logits, int n) {
    std::vector<float> p(static_cast<size_t>(n));
    float m = -INFINITY;
    for (int i = 0; i < n; ++i) m = std::max(m, logits[i]);
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) sum += (p[i] = std::exp(logits[i] - m));
    for (float& v : p) v = sum > 0.0f && std::isfinite(sum) ? v / sum : 0.0f;
    return p;
}

std::vector<ClassScore> top_k(const std::vector<float>& p, int k) {
    const int n = static_cast<int>(p.size());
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

// Number-glyph and region-name crops reach their classifiers grey, stretched between their 5th and 95th
// percentiles and, on plates whose ink is lighter than their ground, inverted: dim black plates and blurred
// green ones then look like the dark-on-light glyphs most plates show. The training tool (tools/train/layout.py
// and train.py) normalises its crops the same way, integer for integer.
constexpr int kCropTailDivisor = 20;

bool light_ink(int plateColor) { return plateColor == kPlateColorGreen || plateColor == kPlateColorBlack; }

cv::Mat normalised_crop(const cv::Mat& crop, bool lightInk) {
    cv::Mat grey;
    cv::cvtColor(crop, grey, cv::COLOR_BGR2GRAY);
    cv::LUT(grey, stretch_table(value_span(grey, kCropTailDivisor), lightInk), grey);
    cv::Mat out;
    cv::cvtColor(grey, out, cv::COLOR_GRAY2BGR);
    return out;
}

// How the crops of one classifier are cut and prepared.
struct CropKind {
    cv::Size size;
    int classes;
    size_t views;
    bool normalised;
};

// Class probabilities of each crop, best first; empty when the classifier answers in an unexpected shape.
std::vector<std::vector<ClassScore>> classify(NetworkSession& net, const std::vector<cv::Mat>& crops, int classes,
                                              int keep) {
    if (crops.empty()) return {};
    // One crop per run: a classifier exported for a batch of one (as the shipped ones are) and one that takes
    // any batch both answer it, and batching would save little at these sizes.
    std::vector<std::vector<ClassScore>> scores;
    std::vector<cv::Mat> outs;
    for (const cv::Mat& crop : crops) {
        if (!run_network(net, image_to_blob(crop), outs) || outs.size() != 1) return {};
        const cv::Mat& out = outs.front();
        if (out.total() != size_t(classes)) return {};
        scores.push_back(top_k(softmax(out.ptr<float>(), classes), keep));
    }
    return scores;
}

void locate_word(const Grid& g, int kind, bool& found, float& heat, cv::Rect2f& box) {
    Peak p;
    found = best_peak(g, kind, p);
    if (!found) return;
    box = cell_box(g, p.y, p.x);
    heat = p.heat;
}

std::vector<Glyph> locate_line(const Grid& g, int kind, int limit) {
    std::vector<Glyph> line;
    for (const Peak& p : peaks(g, kind, kMinGlyphHeat, limit)) {
        Glyph glyph;
        glyph.box = cell_box(g, p.y, p.x);
        glyph.heat = p.heat;
        glyph.confidence = std::min(1.0f, p.heat + kHeatAllowance); // weighed by the class probability once named
        line.push_back(glyph);
    }
    std::stable_sort(line.begin(), line.end(), [](const Glyph& a, const Glyph& b) { return a.box.x < b.box.x; });
    return line;
}

// A class-number glyph as the columns name it: where it is centred (a fraction of the plate's width) and how
// surely it is there.
struct ColumnGlyph {
    float centre;
    float sure;
};

float column_sure(const ColumnScores& column) { return 1.0f - column[kColumnNone]; }

// Where column x of `count` is centred, as a fraction of the plate's width.
float column_centre(size_t x, size_t count) { return (static_cast<float>(x) + 0.5f) / static_cast<float>(count); }

// The columns' glyphs, left to right: each run of columns that name some glyph is one glyph, centred on its
// surest column. Neighbouring columns may disagree on the class of one blurred glyph; where one glyph ends
// and the next begins, a column names none.
std::vector<ColumnGlyph> column_glyphs(const std::vector<ColumnScores>& columns) {
    std::vector<ColumnGlyph> out;
    bool inRun = false;
    for (size_t x = 0; x < columns.size(); ++x) {
        const ColumnScores& p = columns[x];
        const bool glyph = std::max_element(p.begin(), p.end()) - p.begin() != kColumnNone;
        const float sure = column_sure(p);
        const float centre = column_centre(x, columns.size());
        if (glyph && inRun) {
            if (sure > out.back().sure) out.back() = {centre, sure};
        } else if (glyph) {
            out.push_back({centre, sure});
        }
        inRun = glyph;
    }
    return out;
}

// Whether a column glyph is the glyph `g`: its centre nearer than kColumnApart of `width` to g's.
bool column_on_glyph(const ColumnGlyph& c, const Glyph& g, float width) {
    return std::abs(g.box.x + g.box.width / 2 - c.centre) < kColumnApart * width;
}

// A class-number glyph the columns are sure of, right of the region name and apart from every glyph of the
// centre map, joins the line with its neighbours' height and the line's mean width: the map often shows no
// peak for a thin 1 or for a glyph crowded by its neighbours.
void add_column_glyphs(const std::vector<ColumnGlyph>& columns, std::vector<Glyph>& line, bool regionFound,
                       float regionEnd) {
    if (line.empty()) return;
    float width = 0.0f, top = 0.0f, height = 0.0f;
    for (const Glyph& g : line) {
        width += g.box.width / line.size();
        top += g.box.y / line.size();
        height += g.box.height / line.size();
    }
    for (const ColumnGlyph& c : columns) {
        if (!(c.sure >= kColumnGlyphSure)) continue;
        if (static_cast<int>(line.size()) >= kPrintedClassGlyphs) return;
        if (regionFound && !(c.centre > regionEnd)) continue;
        const bool apart = std::none_of(line.begin(), line.end(), [&](const Glyph& g) {
            return column_on_glyph(c, g, std::max(g.box.width, width));
        });
        if (!apart) continue;
        Glyph found;
        found.box = cv::Rect2f(c.centre - width / 2, top, width, height);
        found.heat = c.sure;
        found.recovered = true;
        found.confidence = std::min(1.0f, c.sure + kHeatAllowance);
        const auto at = std::find_if(line.begin(), line.end(), [&](const Glyph& g) { return g.box.x > found.box.x; });
        line.insert(at, found);
    }
}

// Class-number glyphs stand closer than their own width, so the centre map of a glyph between two others
// may show no peak of its own. Where two neighbours stand more than kGapPitches pitches apart and the map
// stays high between them, a glyph is taken to stand in the middle.
void fill_gaps(const Grid& g, std::vector<Glyph>& line, int kind, int limit) {
    for (size_t i = 0; i + 1 < line.size() && static_cast<int>(line.size()) < limit; ++i) {
        const Glyph& a = line[i];
        const Glyph& b = line[i + 1];
        const float pitch = kPitchPerWidth * 0.5f * (a.box.width + b.box.width);
        const float ax = a.box.x + a.box.width / 2, bx = b.box.x + b.box.width / 2;
        if (!(pitch > 0.0f) || bx - ax <= kGapPitches * pitch) continue;
        const float mx = 0.5f * (ax + bx), my = 0.5f * (a.box.y + a.box.height / 2 + b.box.y + b.box.height / 2);
        const int cx = std::clamp(static_cast<int>(mx * kGridWidth), 0, kGridWidth - 1);
        const int cy = std::clamp(static_cast<int>(my * kGridHeight), 0, kGridHeight - 1);
        const float heat = sigmoid(g.at(kind, cy, cx));
        if (!(heat > kGapHeat)) continue;
        Glyph middle;
        middle.box = cv::Rect2f(mx - 0.25f * (a.box.width + b.box.width), 0.5f * (a.box.y + b.box.y),
                                0.5f * (a.box.width + b.box.width), 0.5f * (a.box.height + b.box.height));
        middle.heat = heat;
        middle.recovered = true;
        middle.inGap = true;
        middle.confidence = std::min(1.0f, heat + kHeatAllowance);
        line.insert(line.begin() + static_cast<std::ptrdiff_t>(i) + 1, middle);
        ++i;
    }
}

// The class number stands right of the region name: a weak centre over the name is the name's own ink, and
// left in place it would also draw a recovered glyph into the gap before the true first one.
void drop_over_region(std::vector<Glyph>& line, bool regionFound, const cv::Rect2f& region) {
    if (!regionFound) return;
    const float end = region.x + region.width;
    std::erase_if(line, [&](const Glyph& g) {
        return !(g.box.x + g.box.width / 2 > end) && !(g.heat >= kOverRegionHeat);
    });
}

// The same at the ends of the line: one pitch beyond its first or last glyph, where the map is clearly high
// but shows no peak because the neighbour's own peak outshines it. A lone glyph's pitch is taken from its
// width. The glyph sought must stand right of the region name and inside the plate, and since it may sit
// near a cell border, the nearer of the two cells beside it counts too.
void extend_ends_once(const Grid& g, std::vector<Glyph>& line, int kind, int limit, bool regionFound, float regionEnd) {
    for (int side = 0; side < 2 && !line.empty() && static_cast<int>(line.size()) < limit; ++side) {
        const Glyph& edge = side == 0 ? line.front() : line.back();
        float step = (side == 0 ? -kLonePitchPerWidth : kLonePitchPerWidth) * edge.box.width;
        if (line.size() >= 2) {
            const Glyph& next = side == 0 ? line[1] : line[line.size() - 2];
            step = (edge.box.x + edge.box.width / 2) - (next.box.x + next.box.width / 2);
        }
        const float cx = edge.box.x + edge.box.width / 2 + step, cy = edge.box.y + edge.box.height / 2;
        if (side == 0 ? regionFound && !(cx > regionEnd) : !(cx + edge.box.width / 2 < 1.0f)) continue;
        const float fx = cx * kGridWidth;
        const int gx = static_cast<int>(std::floor(fx)), gy = static_cast<int>(std::floor(cy * kGridHeight));
        if (gx < 0 || gx >= kGridWidth || gy < 0 || gy >= kGridHeight) continue;
        float heat = sigmoid(g.at(kind, gy, gx));
        const int beside = fx - static_cast<float>(gx) < 0.5f ? gx - 1 : gx + 1;
        if (beside >= 0 && beside < kGridWidth) heat = std::max(heat, sigmoid(g.at(kind, gy, beside)));
        if (!(heat > kEndHeat)) continue;
        Glyph extra = edge;
        extra.box.x += step;
        extra.heat = heat;
        extra.recovered = true;
        extra.confidence = std::min(1.0f, heat + kHeatAllowance);
        if (side == 0) line.insert(line.begin(), extra);
        else line.push_back(extra);
    }
}

void extend_ends(const Grid& g, std::vector<Glyph>& line, int kind, int limit, bool regionFound, float regionEnd) {
    for (size_t before = 0; line.size() != before;) { // a found glyph may lead to the next
        before = line.size();
        extend_ends_once(g, line, kind, limit, regionFound, regionEnd);
    }
}

// A glyph or word whose own crop leaves the classifier unsure (best class below kSureView) is named from
// three crops, its box and the box moved by kViewShift of its width to either side, with their class
// probabilities averaged: a box a little off its glyph (common for condensed class numbers and for recovered
// glyphs) then no longer decides alone between look-alikes such as 6 and 8. A sure crop stands alone: on
// generated scenes the side views never changed the reading of one, and most crops are sure. Kana are read
// from their box alone: a square kana crop moved sideways loses more than it gains. For the first `vouched`
// boxes, a class the box's own crop is surer of than the mean keeps that crop's probability: the core drops a
// class-number glyph below 0.3 outright, and a missing glyph misreads the class number for certain. The best
// `keep` classes of each box; empty when the classifier answers in an unexpected shape.
std::vector<std::vector<ClassScore>> classify_views(NetworkSession& net, const PlateReading& r,
                                                    const std::vector<cv::Rect2f>& boxes, const CropKind& kind, int keep,
                                                    size_t vouched) {
    const int classes = kind.classes;
    const auto crop_at = [&](const cv::Rect2f& box, size_t v) {
        cv::Rect2f view = box;
        view.x += kViewShifts[v] * box.width;
        cv::Mat crop = cut_crop(r.input, view, kind.size);
        return kind.normalised ? normalised_crop(crop, light_ink(r.plateColor)) : crop;
    };
    std::vector<cv::Mat> crops;
    for (const cv::Rect2f& box : boxes) crops.push_back(crop_at(box, 0));
    const auto own = classify(net, crops, classes, classes);
    if (own.size() != crops.size()) return {};
    std::vector<size_t> unsure;
    crops.clear();
    for (size_t b = 0; b < boxes.size(); ++b) {
        if (kind.views == 1 || own[b].front().prob >= kSureView) continue;
        unsure.push_back(b);
        for (size_t v = 1; v < kind.views; ++v) crops.push_back(crop_at(boxes[b], v));
    }
    const auto sides = classify(net, crops, classes, classes);
    if (sides.size() != crops.size()) return {};
    std::vector<std::vector<ClassScore>> out;
    std::vector<float> mean(static_cast<size_t>(classes));
    size_t next = 0;
    for (size_t b = 0; b < boxes.size(); ++b) {
        std::fill(mean.begin(), mean.end(), 0.0f);
        const bool fromSides = next < unsure.size() && unsure[next] == b;
        const size_t views = fromSides ? kind.views : 1;
        for (const ClassScore& c : own[b]) mean[static_cast<size_t>(c.label)] += c.prob / views;
        if (fromSides) {
            for (size_t v = 1; v < kind.views; ++v) {
                for (const ClassScore& c : sides[next * (kind.views - 1) + v - 1]) {
                    mean[static_cast<size_t>(c.label)] += c.prob / views;
                }
            }
            ++next;
        }
        std::vector<ClassScore> best = top_k(mean, keep);
        if (b < vouched) {
            for (ClassScore& c : best) {
                for (const ClassScore& o : own[b]) {
                    if (o.label == c.label) c.prob = std::max(c.prob, o.prob);
                }
            }
        }
        out.push_back(std::move(best));
    }
    return out;
}

void name_word(const PlateReading& r, NetworkSession& net, const CropKind& kind, bool found, const cv::Rect2f& box,
               std::vector<ClassScore>& out) {
    if (!found) return;
    auto scores = classify_views(net, r, {box}, kind, kTopCandidates, 0);
    if (!scores.empty()) out = std::move(scores.front());
}

// Whether plates carry a number-glyph class in a place: serial glyphs are digits, and a class number begins
// with a digit other than 0 and carries letters only after it in a line of three or more glyphs. The
// classifier may name any glyph with any class; a letter or leading zero that it prefers by a little reads
// the plate wrong for certain, and the core marks such class numbers down.
bool plate_carries(int label, bool classLine, size_t place, size_t lineSize) {
    constexpr int kLastDigit = jp_num_label('9');
    if (!classLine) return label <= kLastDigit;
    if (place == 0) return label >= jp_num_label('1') && label <= kLastDigit;
    return lineSize >= 3 || label <= kLastDigit;
}

bool forward_reader(NetworkSession& net, const cv::Mat& input, std::vector<cv::Mat>& outs) {
    return run_network(net, image_to_blob(input), outs, {kReaderGridOutput, kReaderPlateOutput}) && outs.size() == 2 &&
           outs[0].total() == size_t(kGridChannels) * kGridHeight * kGridWidth &&
           outs[1].total() == size_t(kPlateVecTotal);
}

// The columns answer 1 x kColumnClasses x W: W columns evenly across the plate.
bool forward_columns(NetworkSession& net, const cv::Mat& input, std::vector<cv::Mat>& outs) {
    return run_network(net, image_to_blob(input), outs) && outs.size() == 1 && outs[0].dims == 3 &&
           outs[0].size[0] == 1 && outs[0].size[1] == kColumnClasses && outs[0].size[2] >= 1;
}

// Runs the columns over the plate once; false when they do not answer.
bool run_class_columns(NetworkSession& net, PlateReading& r) {
    if (!r.classColumns.empty()) return true;
    std::vector<cv::Mat> outs;
    if (!forward_columns(net, r.input, outs)) return false;
    const int columns = outs[0].size[2];
    const float* logits = outs[0].ptr<float>();
    for (int x = 0; x < columns; ++x) {
        float column[kColumnClasses];
        for (int c = 0; c < kColumnClasses; ++c) column[c] = logits[c * columns + x];
        const std::vector<float> p = softmax(column, kColumnClasses);
        ColumnScores& scores = r.classColumns.emplace_back();
        std::copy(p.begin(), p.end(), scores.begin());
    }
    return true;
}

// Whether the columns are sure of a glyph where `g` stands.
bool columns_see(const std::vector<ColumnGlyph>& columns, const Glyph& g) {
    return std::any_of(columns.begin(), columns.end(), [&](const ColumnGlyph& c) {
        return c.sure >= kColumnGlyphSure && column_on_glyph(c, g, g.box.width);
    });
}

// Plates spread a class number of two digits across the field that three condensed ones fill. To the map,
// which learnt class numbers condensed, the gap between them looks like a middle glyph it missed, and a wide
// spread digit may show two centres. The columns, which see the whole line, tell these apart: a glyph
// recovered in a gap stays only where they are sure a glyph stands there too, and of three glyphs the one
// they do not see goes where they see the other two and its centre is weak (below kUnseenGlyphHeat).
void drop_glyphs_the_columns_miss(NetworkSession& net, PlateReading& r) {
    std::vector<Glyph>& line = r.classNumber;
    const bool gapGlyph = std::any_of(line.begin(), line.end(), [](const Glyph& g) { return g.inGap; });
    const auto weak = [](const Glyph& g) { return g.heat < kUnseenGlyphHeat; };
    const bool weakOfThree =
        line.size() == static_cast<size_t>(kPrintedClassGlyphs) && std::any_of(line.begin(), line.end(), weak);
    if (!(gapGlyph || weakOfThree) || !run_class_columns(net, r)) return;
    const std::vector<ColumnGlyph> columns = column_glyphs(r.classColumns);
    std::erase_if(line, [&](const Glyph& g) { return g.inGap && !columns_see(columns, g); });
    if (line.size() != static_cast<size_t>(kPrintedClassGlyphs)) return;
    const auto sure = std::count_if(columns.begin(), columns.end(),
                                    [](const ColumnGlyph& c) { return c.sure >= kColumnGlyphSure; });
    const auto unseen =
        std::count_if(line.begin(), line.end(), [&](const Glyph& g) { return !columns_see(columns, g); });
    if (sure != kPrintedClassGlyphs - 1 || unseen != 1) return;
    std::erase_if(line, [&](const Glyph& g) { return !columns_see(columns, g) && weak(g); });
}

// The columns' glyphs join the class number found on the reader's map. They only ever add to a line short of
// the glyphs plates print, so a full line (as most are) costs no run here.
void add_class_columns(NetworkSession& net, PlateReading& r) {
    if (r.classNumber.empty() || r.classNumber.size() >= static_cast<size_t>(kPrintedClassGlyphs)) return;
    if (!run_class_columns(net, r)) return;
    add_column_glyphs(column_glyphs(r.classColumns), r.classNumber, r.regionFound,
                      r.regionBox.x + r.regionBox.width);
}

// The class probabilities of an unsure class-number glyph, averaged with those of the surest column over its
// box (see kColumnVoteBelow); unchanged where no column there is sure of a glyph.
std::vector<ClassScore> with_column_vote(const std::vector<ClassScore>& ranked, const cv::Rect2f& box,
                                         const std::vector<ColumnScores>& columns) {
    const ColumnScores* surest = nullptr;
    for (size_t x = 0; x < columns.size(); ++x) {
        const float centre = column_centre(x, columns.size());
        if (centre < box.x || centre > box.x + box.width) continue;
        if (!surest || column_sure(columns[x]) > column_sure(*surest)) surest = &columns[x];
    }
    if (!surest || !(column_sure(*surest) >= kColumnGlyphSure)) return ranked;
    std::vector<float> mean(static_cast<size_t>(kNumberClasses), 0.0f);
    for (const ClassScore& c : ranked) mean[static_cast<size_t>(c.label)] += (1.0f - kColumnVoteWeight) * c.prob;
    const float sure = column_sure(*surest);
    for (int c = 0; c < kNumberClasses; ++c) {
        mean[static_cast<size_t>(c)] += kColumnVoteWeight * (*surest)[static_cast<size_t>(1 + c)] / sure;
    }
    return top_k(mean, kNumberClasses);
}

void name_number_lines(NetworkSession& net, NetworkSession* columns, PlateReading& r) {
    std::vector<cv::Rect2f> boxes;
    for (const std::vector<Glyph>* line : {&r.classNumber, &r.serial}) {
        for (const Glyph& g : *line) boxes.push_back(g.box);
    }
    if (boxes.empty()) return;
    const CropKind kind{cv::Size(kGlyphCropWidth, kGlyphCropHeight), kNumberClasses, kViews, true};
    auto scores = classify_views(net, r, boxes, kind, kNumberClasses, r.classNumber.size());
    if (scores.size() != boxes.size()) {
        r.classNumber.clear();
        r.serial.clear();
        return;
    }
    size_t i = 0;
    for (std::vector<Glyph>* line : {&r.classNumber, &r.serial}) {
        for (size_t place = 0; place < line->size(); ++place) {
            std::vector<ClassScore> ranked = std::move(scores[i++]);
            Glyph& g = (*line)[place];
            if (line == &r.classNumber && columns && ranked.front().prob < kColumnVoteBelow &&
                run_class_columns(*columns, r)) {
                ranked = with_column_vote(ranked, g.box, r.classColumns);
            }
            const auto carried = std::find_if(ranked.begin(), ranked.end(), [&](const ClassScore& c) {
                return plate_carries(c.label, line == &r.classNumber, place, line->size());
            });
            g.best = carried != ranked.end() ? *carried : ranked.front();
            g.confidence *= g.best.prob;
            if (line == &r.classNumber && place > 0 && !g.recovered && g.heat >= kClearGlyphHeat) {
                g.confidence = std::max(g.confidence, kCoreKeepsClassGlyph);
            }
        }
    }
}

} // namespace

bool reader_fits(NetworkSession& reader) {
    std::vector<cv::Mat> outs;
    return forward_reader(reader, cv::Mat(kReaderInputHeight, kReaderInputWidth, CV_8UC3, cv::Scalar::all(128)), outs);
}

bool columns_fit(NetworkSession& columns) {
    std::vector<cv::Mat> outs;
    return forward_columns(columns, cv::Mat(kReaderInputHeight, kReaderInputWidth, CV_8UC3, cv::Scalar::all(128)), outs);
}

bool classifier_fits(NetworkSession& classifier, cv::Size crop, int classes) {
    const std::vector<cv::Mat> crops(2, cv::Mat(crop, CV_8UC3, cv::Scalar::all(128)));
    return classify(classifier, crops, classes, 1).size() == crops.size();
}

PlateReading locate_glyphs(NetworkSession& reader, const cv::Mat& aligned) {
    const cv::Size size(kReaderInputWidth, kReaderInputHeight);
    PlateReading r;
    const bool shrinking = aligned.cols > size.width || aligned.rows > size.height;
    cv::resize(aligned, r.input, size, 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
    std::vector<cv::Mat> outs;
    if (!forward_reader(reader, r.input, outs)) return r;
    const float* v = outs[1].ptr<float>();
    r.plateness = sigmoid(v[kPlateVecPlateness]);
    r.plateColor = static_cast<int>(std::max_element(v + kPlateVecColor, v + kPlateVecColor + kPlateColorClasses) -
                                    (v + kPlateVecColor));
    for (int k = 0; k < 4; ++k) r.corners[k] = {v[kPlateVecCorners + 2 * k], v[kPlateVecCorners + 2 * k + 1]};

    const Grid g{outs[0].ptr<float>()};
    locate_word(g, kKindRegion, r.regionFound, r.regionHeat, r.regionBox);
    locate_word(g, kKindKana, r.kanaFound, r.kanaHeat, r.kanaBox);
    r.classNumber = locate_line(g, kKindClassNumber, kMaxClassGlyphs);
    drop_over_region(r.classNumber, r.regionFound, r.regionBox);
    fill_gaps(g, r.classNumber, kKindClassNumber, kMaxClassGlyphs);
    if (r.classNumber.size() < kPrintedClassGlyphs) {
        extend_ends(g, r.classNumber, kKindClassNumber, kPrintedClassGlyphs, r.regionFound,
                    r.regionBox.x + r.regionBox.width);
    }
    r.serial = locate_line(g, kKindSerial, kMaxSerialGlyphs);
    return r;
}

bool has_plate_layout(const PlateReading& r) {
    return r.regionHeat >= kLayoutWordHeat && r.kanaHeat >= kLayoutWordHeat && !r.classNumber.empty() &&
           !r.serial.empty();
}

void name_glyphs(const GlyphNets& nets, int regionCount, int kanaCount, PlateReading& r) {
    if (r.input.empty()) return;
    name_word(r, nets.region, {cv::Size(kRegionCropWidth, kRegionCropHeight), regionCount, kViews, true},
              r.regionFound, r.regionBox, r.regions);
    name_word(r, nets.kana, {cv::Size(kKanaCropWidth, kKanaCropHeight), kanaCount, 1, false}, r.kanaFound, r.kanaBox,
              r.kana);
    if (nets.columns) {
        drop_glyphs_the_columns_miss(*nets.columns, r);
        add_class_columns(*nets.columns, r);
    }
    name_number_lines(nets.glyph, nets.columns, r);
}

} // namespace qorvax::cpu
