// Google Benchmark programs over the shared units of work: post-processing, the library's own per-call work,
// the raw engine call, image decoding, the whole recognition and its throughput on several threads.
// scripts/bench runs the table program instead, which times the same units and checks them against targets.
#include <benchmark/benchmark.h>

#include <thread>

#include "bench/bench_work.h"

namespace {

template <typename Work>
void run_work(benchmark::State& state, Work& work) {
    for (auto _ : state) benchmark::DoNotOptimize(work.run());
}

void BM_PostProcess(benchmark::State& state) {
    bench::PostProcessWork work;
    run_work(state, work);
    // Time per plate: the rate counter inverted.
    state.counters["per_plate"] = benchmark::Counter(static_cast<double>(state.iterations()) * work.kPlates,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PostProcess);

void BM_LibraryWork(benchmark::State& state) {
    bench::LibraryWork work(static_cast<int>(state.range(0)));
    run_work(state, work);
}
BENCHMARK(BM_LibraryWork)->Arg(1)->Arg(5);

void BM_Decode(benchmark::State& state) {
    bench::DecodeWork work(bench::scene_jpeg(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
    run_work(state, work);
}
BENCHMARK(BM_Decode)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void BM_RawEngine(benchmark::State& state) {
    bench::RawEngineWork work(bench::scene_jpeg(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
    run_work(state, work);
}
BENCHMARK(BM_RawEngine)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void BM_Recognition(benchmark::State& state) {
    if (!bench::shipped_engine_ready()) {
        state.SkipWithError("the shipped engine did not start");
        return;
    }
    static const std::vector<uint8_t> jpeg = bench::scene_jpeg(1280, 720);
    bench::RecognitionWork work(jpeg);
    work.run();  // this thread's engine networks are built on its first call
    run_work(state, work);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Recognition)->Unit(benchmark::kMillisecond)->UseRealTime()->ThreadRange(
    1, static_cast<int>(std::thread::hardware_concurrency()));

}  // namespace

BENCHMARK_MAIN();
