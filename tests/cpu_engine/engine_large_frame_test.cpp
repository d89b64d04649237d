// Large frames (3840x2160, 2688x1520, see large_frame.h): cars whose plates are 60 and 80 px wide, too small
// for the detector at the scale it sees the whole frame, are found, and the same frame without them yields
// no plate.
#include <gtest/gtest.h>

#include <vector>

#include "engine_handle.h"
#include "large_frame.h"

namespace {

double iou(const cv::Rect& a, const cv::Rect& b) {
    const double inter = (a & b).area();
    return inter / (a.area() + b.area() - inter);
}

class CpuEngineLargeFrames : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_NE(EngineHandle::get().recog, nullptr);
        ASSERT_EQ(update_models(QVX_ENGINE_MODELS, default_model_names()), 0);
    }
};

TEST_F(CpuEngineLargeFrames, FindsSmallPlatesAndNothingWithoutThem) {
    for (const cv::Size size : {cv::Size(3840, 2160), cv::Size(2688, 1520)}) {
        std::vector<large_frame::PastedPlate> plates;
        const cv::Mat withPlates = large_frame::compose(QVX_FIXTURES_DIR, size, true, &plates);
        ASSERT_EQ(plates.size(), 2u);
        EngineBuffers b;
        const int32_t n = b.run(withPlates);
        EXPECT_EQ(n, static_cast<int32_t>(plates.size())) << size;
        for (const large_frame::PastedPlate& plate : plates) {
            bool found = false;
            for (int i = 0; i < n; ++i) {
                const int32_t* r = b.rects[i];
                const cv::Rect read(r[kJPRectPlateX], r[kJPRectPlateY], r[kJPRectPlateWidth], r[kJPRectPlateHeight]);
                found = found || iou(read, plate.rect) >= 0.5;
            }
            EXPECT_TRUE(found) << size << ": the plate of " << plate.name << " at " << plate.rect << " is not found";
        }

        EngineBuffers empty;
        EXPECT_EQ(empty.run(large_frame::compose(QVX_FIXTURES_DIR, size, false)), 0)
            << size << ": a plate found in the plate-free frame";
    }
}

} // namespace
