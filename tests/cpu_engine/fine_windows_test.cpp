// The finer pass's choice of windows from a coarse centre map: which pictures get which look, windows around
// the strongest peaks outside found plates, inside the picture, shared by nearby peaks, within the budget.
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

TEST(FineWindows, FramesGetAFinerPassAndOnlyLargeOnesTheFullOne) {
    enum Look { kNone, kLight, kFull };
    const struct {
        cv::Size size;
        Look look;
    } cases[] = {{{640, 480}, kNone},   {{1024, 576}, kNone},  {{1024, 1024}, kNone}, {{1280, 720}, kLight},
                 {{720, 1280}, kLight}, {{1280, 960}, kLight}, {{1600, 900}, kFull},  {{1920, 1080}, kFull},
                 {{2688, 1520}, kFull}, {{3840, 2160}, kFull}};
    for (const auto& c : cases) {
        const double coarse = qorvax::cpu::detector_scale(c.size);
        const qorvax::cpu::FineLook look = qorvax::cpu::fine_look(c.size, coarse);
        ASSERT_EQ(look.scale > 0.0, c.look != kNone) << c.size;
        if (c.look == kNone) continue;
        EXPECT_GE(look.scale, 2.0 * coarse) << c.size << ": the finer pass sees the picture hardly finer";
        // The light look: fewer, smaller windows, only around the coarse pass's own candidates.
        EXPECT_EQ(look.windowSide, c.look == kFull ? 256 : 128) << c.size;
        EXPECT_EQ(look.maxWindows, c.look == kFull ? 12 : 6) << c.size;
        EXPECT_EQ(look.proposalLogit, c.look == kFull ? -4.0f : qorvax::cpu::kCandidateLogit) << c.size;
    }
}

TEST(FineWindows, AroundStrongPeaksOutsideFoundPlatesAndInsideThePicture) {
    const cv::Size picture(3840, 2160);
    const double coarse = qorvax::cpu::detector_scale(picture);
    const DetectorMap map = coarse_map(picture, coarse,
                                       {{40, 20, -1.0f},   // strongest, but on a plate already found
                                        {0, 0, -2.0f},     // in the corner: the window is moved inside
                                        {70, 30, -3.0f},   // the one free peak in the middle
                                        {71, 31, -3.5f},   // beside it: not a local maximum
                                        {72, 32, -3.4f},   // near it: seen by its window
                                        {10, 40, -6.0f}}); // too weak
    const cv::Point2f plate = cell_centre(40, 20, coarse);
    const std::vector<cv::Rect> found = {cv::Rect(int(plate.x) - 40, int(plate.y) - 20, 80, 40)};
    const std::vector<cv::Rect> windows = qorvax::cpu::fine_windows(map, picture, qorvax::cpu::fine_look(picture, coarse), found);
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
    const struct {
        cv::Size picture;
        size_t windows, weakOnly;  // windows for peaks strong enough for either look; for weak peaks alone
        int side;                  // picture pixels: the look's window side at 0.8
    } cases[] = {{{3840, 2160}, 12, 12, 320}, {{1280, 720}, 6, 0, 160}};
    for (const auto& c : cases) {
        const double coarse = qorvax::cpu::detector_scale(c.picture);
        const qorvax::cpu::FineLook look = qorvax::cpu::fine_look(c.picture, coarse);
        const cv::Size input = qorvax::cpu::detector_input_size(c.picture, coarse);
        const int rows = input.height / qorvax::cpu::kDetectorStride, cols = input.width / qorvax::cpu::kDetectorStride;
        // Peaks well apart, each worth a window of its own: candidates of the coarse pass, or weaker responses.
        std::vector<Peak> strong, weak;
        for (int row = 1; row < rows; row += 6) {
            for (int col = 1; col < cols; col += 6) {
                strong.push_back({col, row, -1.0f - 0.001f * float(strong.size())});
                weak.push_back({col, row, -3.0f});
            }
        }
        const std::vector<cv::Rect> windows = qorvax::cpu::fine_windows(coarse_map(c.picture, coarse, strong), c.picture, look, {});
        EXPECT_EQ(windows.size(), c.windows) << c.picture;
        for (const cv::Rect& w : windows) EXPECT_EQ(w.width, c.side) << c.picture;
        // The strongest peaks come first: the first window lies at the top of the picture.
        ASSERT_FALSE(windows.empty());
        EXPECT_EQ(windows.front().y, 0) << c.picture;
        EXPECT_EQ(qorvax::cpu::fine_windows(coarse_map(c.picture, coarse, weak), c.picture, look, {}).size(), c.weakOnly)
            << c.picture;
    }
}
