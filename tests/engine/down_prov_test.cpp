// The down-confidence region list: each recognition sees one whole list, the one set before it started,
// while other threads swap lists.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine_fixture.h"

namespace {

using Engine_DownProv = EngineTest;

// A single region candidate of class 17 at 0.8: 0.8 with no listing, 0.4 listed once, 0.05 listed twice.
float region_conf_after(FastDeployAPI& api, const cv::Mat& image) {
    std::vector<JPPlateRecognitionResultStruct> results;
    int32_t time = 0;
    if (!api.jp_plate_recog(image, "", false, false, false, false, false, false, time, results) || results.size() != 1)
        return -1.0f;
    return results[0].areaConfidences[0];
}

TEST_F(Engine_DownProv, EachCallReplacesTheList) {
    load_full_engine();
    script_single_region(17, 0.8f);
    const int16_t three[] = {3, 17, 17};
    const int16_t one[] = {17};
    EXPECT_NEAR(region_conf_after(api, image), 0.8f, 1e-6);
    api.set_down_prov_conf(three, 3);
    EXPECT_NEAR(region_conf_after(api, image), 0.05f, 1e-6);
    api.set_down_prov_conf(one, 1);
    EXPECT_NEAR(region_conf_after(api, image), 0.4f, 1e-6);
    api.set_down_prov_conf(three, 1);  // the count decides how much of the array is taken
    EXPECT_NEAR(region_conf_after(api, image), 0.8f, 1e-6);
    api.set_down_prov_conf(one, -4);
    EXPECT_NEAR(region_conf_after(api, image), 0.8f, 1e-6);
    api.set_down_prov_conf(nullptr, 3);
    EXPECT_NEAR(region_conf_after(api, image), 0.8f, 1e-6);
}

// A mix of the two lists (the long count with the short array or the reverse) gives 0.8 or reads past the
// short array; only 0.4 and 0.05 are whole lists.
TEST_F(Engine_DownProv, ConcurrentSwapsNeverMixTwoLists) {
    load_full_engine();
    script_single_region(17, 0.8f);
    const int16_t shortList[] = {17};
    const int16_t longList[] = {3, 17, 17};
    api.set_down_prov_conf(shortList, 1);
    const float shortConf = region_conf_after(api, image);
    api.set_down_prov_conf(longList, 3);
    const float longConf = region_conf_after(api, image);
    ASSERT_NEAR(shortConf, 0.4f, 1e-6);
    ASSERT_NEAR(longConf, 0.05f, 1e-6);

    std::atomic<bool> done{false};
    std::thread swapper([&] {
        for (int i = 0; !done.load(); ++i) {
            if (i % 2 == 0) api.set_down_prov_conf(shortList, 1);
            else api.set_down_prov_conf(longList, 3);
        }
    });
    std::atomic<int> mixed{0};
    std::vector<std::thread> recognisers;
    for (int t = 0; t < 3; ++t)
        recognisers.emplace_back([&] {
            for (int i = 0; i < 150; ++i) {
                const float conf = region_conf_after(api, image);
                if (conf != shortConf && conf != longConf) ++mixed;
            }
        });
    for (std::thread& t : recognisers) t.join();
    done = true;
    swapper.join();
    EXPECT_EQ(mixed.load(), 0);
}

}  // namespace
