// Percentile spans and stretch tables: the ranks the training tool cuts at, over every channel of a view
// into a larger picture, and tables that neither blow up a blank picture nor leave the 8-bit range.
#include <gtest/gtest.h>

#include <numeric>

#include "contrast_stretch.h"

using qorvax::cpu::stretch_table;
using qorvax::cpu::value_span;
using qorvax::cpu::ValueSpan;

TEST(ContrastStretch, SpanLeavesOneValueInTheDivisorAtEitherEnd) {
    // 0..99 once each: with a divisor of 20, the five darkest and five brightest values are the tails.
    cv::Mat ramp(1, 100, CV_8U);
    std::iota(ramp.begin<uchar>(), ramp.end<uchar>(), uchar(0));
    const ValueSpan tails = value_span(ramp, 20);
    EXPECT_EQ(tails.lo, 5);
    EXPECT_EQ(tails.hi, 94);

    // The same values in the middle rows of a larger three-channel picture whose other rows are white and
    // black: only the view counts, and all of its channels.
    cv::Mat picture(4, 100, CV_8UC3, cv::Scalar::all(0));
    picture.row(0).setTo(cv::Scalar::all(255));
    for (int r = 1; r < 3; ++r) {
        for (int x = 0; x < 100; ++x) picture.at<cv::Vec3b>(r, x) = cv::Vec3b(uchar(x), uchar(x), uchar(x));
    }
    const ValueSpan view = value_span(picture.rowRange(1, 3), 20);
    EXPECT_EQ(view.lo, 5);
    EXPECT_EQ(view.hi, 94);

    const ValueSpan flat = value_span(cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(77)), 50);
    EXPECT_EQ(flat.lo, 77);
    EXPECT_EQ(flat.hi, 77);
}

TEST(ContrastStretch, TableSpreadsTheSpanAndWidensANarrowOne) {
    struct Case {
        ValueSpan span;
        bool invert;
        int in, out;
    };
    const Case cases[] = {
        {{60, 180}, false, 60, 0},   {{60, 180}, false, 180, 255}, {{60, 180}, false, 120, 128},
        {{60, 180}, false, 0, 0},    {{60, 180}, false, 255, 255}, {{60, 180}, true, 60, 255},
        {{100, 101}, false, 100, 0}, {{100, 101}, false, 116, 128}, // widened to kStretchMinSpan
    };
    for (const Case& c : cases) {
        const cv::Mat table = stretch_table(c.span, c.invert);
        ASSERT_EQ(table.total(), 256u);
        EXPECT_EQ(table.at<uchar>(c.in), c.out) << c.span.lo << ".." << c.span.hi << " at " << c.in;
    }
}
