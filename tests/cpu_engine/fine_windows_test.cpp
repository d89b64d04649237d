// The finer pass's choice of windows from a coarse centre map: which pictures get one, windows around the
// strongest peaks outside found plates, inside the picture, shared by nearby peaks, within the budget.
#include <gtest/gtest.h>

#include <vector>

#include "fine_detection.h"
#include "reader_layout.h"

namespace {

using qorvax::cpu::DetectorMap;

// A coarse map of a picture of `picture` seen at `scale`: every cell far below any threshold but `peaks`
// (cell column, row, logit).
struct Peak {
    int col, row;
    float logit;
};

DetectorMap coarse_map(cv::Size picture, double scale, const std::vector<Peak>& peaks) {
    const cv::Size input = qorvax::cpu::detector_input_size(picture, scale);
    const int sizes[] = {1, qorvax::cpu::kDetectorChannels, input.height / qorvax::cpu::kDetectorStride,
                         input.width / qorvax::cpu::kDetectorStride};
    DetectorMap map;
    map.scale = scale;
    map.out = cv::Mat(4, sizes, CV_32F, cv::Scalar(0.0f));
    float* heat = map.out.ptr<float>();
    for (int i = 0; i < sizes[2] * sizes[3]; ++i) heat[i] = -20.0f;
    for (const Peak& p : peaks) heat[p.row * sizes[3] + p.col] = p.logit;
    return map;
}

cv::Point2f cell_centre(int col, int row, double scale) {
    return {float((col + 0.5) * qorvax::cpu::kDetectorStride / scale), float((row + 0.5) * qorvax::cpu::kDetectorStride / scale)};
}

} // namespace

TEST(FineWindows, OnlyLargePicturesGetAFinerPass) {
    const struct {
        cv::Size size;
        bool fine;
    } cases[] = {{{640, 480}, false}, {{1280, 720}, false}, {{720, 1280}, false}, {{1600, 900}, true},
                 {{1920, 1080}, true}, {{2688, 1520}, true}, {{3840, 2160}, true}};
    for (const auto& c : cases) {
        const double coarse = qorvax::cpu::detector_scale(c.size);
        const double fine = qorvax::cpu::fine_detector_scale(c.size, coarse);
        EXPECT_EQ(fine > 0.0, c.fine) << c.size;
        if (c.fine) {
            EXPECT_GE(fine, 2.0 * coarse) << c.size << ": the finer pass sees the picture hardly finer";
        }
    }
}

TEST(FineWindows, AroundStrongPeaksOutsideFoundPlatesAndInsideThePicture) {
    const cv::Size picture(3840, 2160);
    const double coarse = qorvax::cpu::detector_scale(picture), fine = 0.8;
    const DetectorMap map = coarse_map(picture, coarse,
                                       {{40, 20, -1.0f},   // strongest, but on a plate already found
                                        {0, 0, -2.0f},     // in the corner: the window is moved inside
                                        {70, 30, -3.0f},   // the one free peak in the middle
                                        {71, 31, -3.5f},   // beside it: not a local maximum
                                        {72, 32, -3.4f},   // near it: seen by its window
                                        {10, 40, -6.0f}}); // too weak
    const cv::Point2f plate = cell_centre(40, 20, coarse);
    const std::vector<cv::Rect> found = {cv::Rect(int(plate.x) - 40, int(plate.y) - 20, 80, 40)};
    const std::vector<cv::Rect> windows = qorvax::cpu::fine_windows(map, picture, fine, found);
    ASSERT_EQ(windows.size(), 2u);
    const cv::Rect whole(cv::Point(0, 0), picture);
    for (const cv::Rect& w : windows) {
        EXPECT_EQ(w & whole, w) << w << " leaves the picture";
        EXPECT_EQ(w.size(), cv::Size(320, 320)) << "256 detector pixels at 0.8";
    }
    EXPECT_EQ(windows[0].tl(), cv::Point(0, 0));
    EXPECT_TRUE(windows[1].contains(cell_centre(70, 30, coarse)));
    EXPECT_LE(std::abs(windows[1].x + 160 - cell_centre(70, 30, coarse).x), 1.0f) << "centred on its peak";
}

TEST(FineWindows, StayWithinTheBudget) {
    const cv::Size picture(3840, 2160);
    const double coarse = qorvax::cpu::detector_scale(picture);
    std::vector<Peak> peaks;
    // Peaks a window apart, each worth a window of its own.
    for (int row = 1; row < 54; row += 8) {
        for (int col = 1; col < 96; col += 8) peaks.push_back({col, row, -1.0f - 0.001f * float(peaks.size())});
    }
    const std::vector<cv::Rect> windows = qorvax::cpu::fine_windows(coarse_map(picture, coarse, peaks), picture, 0.8, {});
    EXPECT_EQ(windows.size(), 12u);
    // The strongest peaks come first: the first windows lie along the top of the picture.
    EXPECT_EQ(windows.front().y, 0);
}
