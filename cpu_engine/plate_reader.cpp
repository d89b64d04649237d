// Running the reader and decoding its flat output.
#include "plate_reader.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <opencv2/imgproc.hpp>

namespace qorvax::cpu {
namespace {

constexpr int kTopCandidates = 5;

std::vector<float> softmax(const float* logits, int n) {
    std::vector<float> p(static_cast<size_t>(n));
    float m = logits[0];
    for (int i = 1; i < n; ++i) m = std::max(m, logits[i]);
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        p[i] = std::exp(logits[i] - m);
        sum += p[i];
    }
    for (float& v : p) v = sum > 0.0f && std::isfinite(sum) ? v / sum : 0.0f;
    return p;
}

ClassScore best(const float* logits, int n) {
    const std::vector<float> p = softmax(logits, n);
    const int i = static_cast<int>(std::max_element(p.begin(), p.end()) - p.begin());
    return {i, p[i]};
}

std::vector<ClassScore> top_k(const float* logits, int n, int k) {
    const std::vector<float> p = softmax(logits, n);
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    const int kk = std::min(k, n);
    std::partial_sort(order.begin(), order.begin() + kk, order.end(), [&](int a, int b) { return p[a] > p[b]; });
    std::vector<ClassScore> out;
    for (int i = 0; i < kk; ++i) out.push_back({order[i], p[order[i]]});
    return out;
}

} // namespace

PlateReading read_plate(cv::dnn::Net& net, const cv::Mat& aligned, int regionCount, int kanaCount) {
    const cv::Size input(kReaderInputWidth, kReaderInputHeight);
    cv::Mat resized;
    const bool shrinking = aligned.cols > input.width || aligned.rows > input.height;
    cv::resize(aligned, resized, input, 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
    net.setInput(cv::dnn::blobFromImage(resized, 1.0 / 255.0));
    const cv::Mat out = net.forward();
    const ReaderLayout l = reader_layout(regionCount, kanaCount);
    PlateReading r;
    if (static_cast<int64_t>(out.total()) != l.total) return r;
    const float* v = out.ptr<float>();

    r.regions = top_k(v + l.region, regionCount, kTopCandidates);
    r.kana = top_k(v + l.kana, kanaCount, kTopCandidates);
    for (int s = 0; s < kClassNumberSlots; ++s)
        r.classNumber[s] = best(v + l.classNumber + s * kClassNumberClasses, kClassNumberClasses);
    for (int s = 0; s < kSerialSlots; ++s) r.serial[s] = best(v + l.serial + s * kSerialClasses, kSerialClasses);
    for (int b = 0; b < kGlyphBoxes; ++b) {
        const float* p = v + l.boxes + 4 * b;
        r.boxes[b] = {p[0], p[1], p[2], p[3]};
    }
    r.plateColor = best(v + l.plateColor, kPlateColorClasses).label;
    r.plateness = 1.0f / (1.0f + std::exp(-v[l.plateness]));
    for (int k = 0; k < 4; ++k) r.corners[k] = {v[l.corners + 2 * k], v[l.corners + 2 * k + 1]};
    return r;
}

} // namespace qorvax::cpu
