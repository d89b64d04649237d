// A joined classifier (tools/train/join_classifiers.py) as the engine's runtime runs it: the first member's
// probabilities where that member is sure, the mean of both members' where it is not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "network.h"

namespace {

qorvax::cpu::Network load(const std::string& name) {
    std::ifstream in(std::string(QVX_FIXTURES_DIR) + "/" + name, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return qorvax::cpu::load_network(bytes);
}

std::vector<float> probabilities(qorvax::cpu::NetworkSession& net, const cv::Mat& blob) {
    std::vector<cv::Mat> outs;
    EXPECT_TRUE(qorvax::cpu::run_network(net, blob, outs));
    if (outs.size() != 1) return {};
    const float* logits = outs[0].ptr<float>();
    std::vector<float> p(outs[0].total());
    const float top = *std::max_element(logits, logits + p.size());
    float sum = 0.0f;
    for (size_t i = 0; i < p.size(); ++i) sum += (p[i] = std::exp(logits[i] - top));
    for (float& v : p) v /= sum;
    return p;
}

} // namespace

TEST(JoinedClassifier, AnswersTheFirstMemberWhereSureAndTheMeanWhereNot) {
    auto first = load("join_first.onnx"), second = load("join_second.onnx"), joined = load("join_joined.onnx");
    constexpr float kUnsureBelow = 0.9f; // as make_join_fixtures.py joined them
    cv::RNG rng(7);
    int sure = 0, unsure = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const int sizes[4] = {1, 3, 2, 2};
        cv::Mat blob(4, sizes, CV_32F);
        rng.fill(blob, cv::RNG::UNIFORM, -1.5, 1.5);
        const std::vector<float> a = probabilities(*first, blob), b = probabilities(*second, blob);
        const std::vector<float> j = probabilities(*joined, blob);
        ASSERT_EQ(a.size(), 3u);
        ASSERT_EQ(b.size(), a.size());
        ASSERT_EQ(j.size(), a.size());
        const bool firstSure = *std::max_element(a.begin(), a.end()) >= kUnsureBelow;
        (firstSure ? sure : unsure)++;
        for (size_t c = 0; c < a.size(); ++c) {
            const float expected = firstSure ? a[c] : 0.5f * (a[c] + b[c]);
            EXPECT_NEAR(j[c], expected, 1e-5f) << "trial " << trial << " class " << c << (firstSure ? " (sure)" : " (unsure)");
        }
    }
    // Both branches must have been taken for the comparison to mean anything.
    EXPECT_GT(sure, 40);
    EXPECT_GT(unsure, 40);
}
