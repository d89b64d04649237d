// Many threads recognising through the one binding (C ABI, decoding, engine, assembly, calibration) while
// another swaps the down-confidence list. Every result must be, field for field, what one of the lists in
// place during that call gives alone; run under the tsan preset this also shows the calls race on nothing.
#include <atomic>
#include <cstdint>
#include <map>
#include <thread>
#include <vector>

#include "reliability_fixture.h"

namespace {

using Reliability_Concurrency = ReliabilityTest;

// Three lists that each lower a different set of the three plates' regions (17, 23 and 17 again).
const std::vector<std::vector<int32_t>> kLists = {{}, {17}, {23, 52, 17, 17}};

void set_list(std::size_t i) {
    ASSERT_EQ(qvx_set_down_prov_conf(kLists[i].empty() ? nullptr : kLists[i].data(),
                                     static_cast<int64_t>(kLists[i].size())),
              QVX_OK);
}

TEST_F(Reliability_Concurrency, RecognitionsSeeTheOldOrTheNewListWhileItIsSwapped) {
    script_plates({realistic_plate_rows(RealisticPlate::TwoLine), realistic_plate_rows(RealisticPlate::ShortSerial, 400),
                   realistic_plate_rows(RealisticPlate::TallRegion, 800)},
                  3);
    std::vector<std::vector<std::string>> expected;
    for (std::size_t i = 0; i < kLists.size(); ++i) {
        set_list(i);
        expected.push_back(recognise().described);
        ASSERT_EQ(expected.back().size(), 3u);
    }
    ASSERT_NE(expected[0], expected[1]);
    ASSERT_NE(expected[1], expected[2]);
    ASSERT_NE(expected[0], expected[2]);

    // `published` counts finished swaps; swap g sets list g % 3. A call that starts after swap g0 was
    // published and ends before swap g1 + 2 begins can only have seen lists g0 .. g1 + 1.
    std::atomic<int64_t> published{0};
    std::atomic<bool> stop{false};
    set_list(0);
    std::thread swapper([&] {
        for (int64_t g = 1; !stop.load(); ++g) {
            set_list(static_cast<std::size_t>(g % 3));
            published.store(g);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    constexpr int kThreads = 8;
    constexpr int kCalls = 150;
    std::vector<std::map<std::size_t, int>> seen(kThreads);
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                const int64_t g0 = published.load();
                const Recognition r = recognise();
                const int64_t g1 = published.load();
                bool matched = false;
                for (int64_t g = g0; g <= g1 + 1 && !matched; ++g) {
                    const std::size_t list = static_cast<std::size_t>(g % 3);
                    if (r.described == expected[list]) {
                        matched = true;
                        ++seen[t][list];
                    }
                }
                if (!matched) ++wrong[t];
            }
        });
    for (std::thread& t : threads) t.join();
    stop = true;
    swapper.join();

    std::map<std::size_t, int> total;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(wrong[t], 0) << "thread " << t << " saw a result of no list in place during its call";
        for (const auto& [list, n] : seen[t]) total[list] += n;
    }
    EXPECT_GE(total.size(), 2u) << "the swaps never overlapped the recognitions";
}

}  // namespace
