// The detector's shrink: what the detector sees must be the area average it learnt on, at whole, fractional
// and odd factors, from views into larger pictures, written into the padded detector input in place.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "plate_detector.h"

namespace {

cv::Mat textured(cv::Size size, int type) {
    cv::Mat img(size, type);
    cv::randu(img, 0, 255);
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
    return img;
}

} // namespace

TEST(DetectorShrink, EqualsTheAreaAverage) {
    struct Case {
        cv::Size from, to;
        int type;
    };
    const std::vector<Case> cases = {
        {{1280, 720}, {512, 288}, CV_8UC3},  // 2.5
        {{1281, 723}, {512, 289}, CV_8UC3},  // odd sizes
        {{2688, 1520}, {768, 434}, CV_8UC3}, // 3.5, rows end in a partial cell
        {{1536, 864}, {768, 432}, CV_8UC3},  // whole cells
        {{900, 600}, {600, 400}, CV_8UC3},   // under 2
        {{3000, 1}, {1080, 1}, CV_8UC3},     // one row
        {{640, 480}, {300, 225}, CV_8UC1},
    };
    for (const Case& c : cases) {
        const cv::Mat img = textured(c.from, c.type);
        cv::Mat reference;
        cv::resize(img, reference, c.to, 0, 0, cv::INTER_AREA);
        cv::Mat padded(c.to + cv::Size(8, 8), c.type, cv::Scalar::all(0));
        cv::Mat shrunk = padded(cv::Rect(cv::Point(0, 0), c.to));
        const uchar* data = shrunk.data;
        qorvax::cpu::shrink_for_detector(img, shrunk);
        EXPECT_EQ(shrunk.data, data) << c.from << ": written into the padded input";
        EXPECT_LE(cv::norm(shrunk, reference, cv::NORM_INF), 1.0) << c.from << " -> " << c.to;
        EXPECT_EQ(cv::countNonZero(padded.reshape(1)(cv::Rect(c.to.width * img.channels(), 0, 8 * img.channels(), c.to.height))), 0)
            << c.from << ": the padding stays black";
    }
    // A view into a larger picture (rows not contiguous) reads only its own pixels.
    const cv::Mat big = textured({1400, 800}, CV_8UC3);
    const cv::Mat view = big(cv::Rect(37, 21, 1280, 720));
    cv::Mat reference, shrunk(cv::Size(512, 288), CV_8UC3);
    cv::resize(view, reference, shrunk.size(), 0, 0, cv::INTER_AREA);
    qorvax::cpu::shrink_for_detector(view, shrunk);
    EXPECT_LE(cv::norm(shrunk, reference, cv::NORM_INF), 1.0);
}

TEST(DetectorShrink, EnlargesSmallPicturesBilinearly) {
    const cv::Mat img = textured({90, 60}, CV_8UC3);
    cv::Mat reference, enlarged(cv::Size(180, 120), CV_8UC3);
    cv::resize(img, reference, enlarged.size(), 0, 0, cv::INTER_LINEAR);
    qorvax::cpu::shrink_for_detector(img, enlarged);
    EXPECT_EQ(cv::norm(enlarged, reference, cv::NORM_INF), 0.0);
}
