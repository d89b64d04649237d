// Google Benchmark programs over the shared units of work: post-processing, the library's own per-call work,
// the raw engine call, image decoding, the whole recognition and its throughput on several threads.
// scripts/bench runs the table program instead, which times the same units and checks them against targets.
// Each unit's output is checked before it is timed; a wrong one ends the program with status 1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "bench/bench_work.h"

namespace {

template <typename Work>
void run_work(benchmark::State& state, Work& work) {
    try {
        work.check();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qorvax_bench: %s\n", e.what());
        std::exit(1);
    }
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
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    bench::DecodeWork work(bench::scene_jpeg(width, height), {width, height});
    run_work(state, work);
}
BENCHMARK(BM_Decode)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void BM_RawEngine(benchmark::State& state) {
    // The engine is loaded with its models by the core; without them it would find nothing, fast.
    if (!bench::shipped_engine_ready()) {
        state.SkipWithError("the shipped engine did not start");
        return;
    }
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    bench::RawEngineWork work(bench::scene_jpeg(width, height));
    work.expected = bench::scene_truth(width, height);
    run_work(state, work);
}
BENCHMARK(BM_RawEngine)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void BM_Recognition(benchmark::State& state) {
    if (!bench::shipped_engine_ready()) {
        state.SkipWithError("the shipped engine did not start");
        return;
    }
    static const std::vector<uint8_t> jpeg = bench::scene_jpeg(1280, 720);
    bench::RecognitionWork work(jpeg, bench::scene_truth(1280, 720));
    run_work(state, work);  // this thread's engine networks are built by its check
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Recognition)->Unit(benchmark::kMillisecond)->UseRealTime()->ThreadRange(
    1, static_cast<int>(std::thread::hardware_concurrency()));

}  // namespace

BENCHMARK_MAIN();
