// Times the shared units of work and prints one Markdown table with each figure, its target and whether it
// was met; each unit's output is checked first, and a wrong one ends the program with status 1 and what it got.
// Usage: qorvax_bench_table [--quick] [--max-threads N] [--compare-engine LIB_DIR]
// --compare-engine times the engine of another build (its lib folder) call by call in turn with this build's on
// large frames and the two sample scenes.
#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <opencv2/core/utility.hpp>

#include "bench/bench_work.h"
#include "tests/cpu_engine/large_frame.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    double seconds = 2.0;  // per repetition
    int repetitions = 5;
    int maxThreads = static_cast<int>(std::thread::hardware_concurrency());
    std::string compareEngine;
};

volatile float sink;

// CPU seconds of CLOCK_THREAD_CPUTIME_ID (the calling thread) or CLOCK_PROCESS_CPUTIME_ID (all threads).
double cpu_seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double thread_cpu_seconds() { return cpu_seconds(CLOCK_THREAD_CPUTIME_ID); }

// Seconds per unit, the median over the repetitions; each repetition runs for `seconds` at least. `cpu` is
// the calling thread's CPU time: for work that runs on the calling thread alone it leaves out the time that
// other processes on a loaded machine take from it.
struct UnitTime {
    double wall = 0.0, cpu = 0.0;
};

template <typename Work>
UnitTime time_per_unit(Work& work, const Options& o) {
    work.check();
    for (int i = 0; i < 3; ++i) sink = work.run();
    std::vector<double> walls, cpus;
    for (int r = 0; r < o.repetitions; ++r) {
        long n = 0;
        const auto start = Clock::now();
        const double cpuStart = thread_cpu_seconds();
        std::chrono::duration<double> elapsed{};
        do {
            sink = work.run();
            ++n;
            elapsed = Clock::now() - start;
        } while (elapsed.count() < o.seconds);
        walls.push_back(elapsed.count() / static_cast<double>(n));
        cpus.push_back((thread_cpu_seconds() - cpuStart) / static_cast<double>(n));
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    return {walls[walls.size() / 2], cpus[cpus.size() / 2]};
}

// Median thread CPU seconds per unit of two works timed call by call in turn, so that both see the same load.
// Only `a`, this build's, is checked: `b` is another build's, whose readings may differ.
template <typename Work>
std::pair<double, double> side_by_side(Work& a, Work& b, const Options& o) {
    a.check();
    std::vector<double> as, bs;
    const auto start = Clock::now();
    do {
        const double t0 = thread_cpu_seconds();
        sink = a.run();
        const double t1 = thread_cpu_seconds();
        sink = b.run();
        as.push_back(t1 - t0);
        bs.push_back(thread_cpu_seconds() - t1);
    } while (std::chrono::duration<double>(Clock::now() - start).count() < o.seconds * o.repetitions);
    std::sort(as.begin(), as.end());
    std::sort(bs.begin(), bs.end());
    return {as[as.size() / 2], bs[bs.size() / 2]};
}

template <typename Work>
double seconds_per_unit(Work& work, const Options& o) {
    return time_per_unit(work, o).wall;
}

double process_cpu_seconds() { return cpu_seconds(CLOCK_PROCESS_CPUTIME_ID); }

// The process's CPU time over the calling thread's while the engine recognises and classifies the car on the
// calling thread: above 1 when some of the work runs on other threads (a pool), whose waiting costs several
// times the work itself, so that a host calling from many threads gains little per thread.
double process_over_thread_cpu(bench::RawEngineWork& engine, const Options& o) {
    engine.check();
    sink = engine.run();
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // pool threads woken by earlier work settle
    const double process0 = process_cpu_seconds(), thread0 = thread_cpu_seconds();
    const auto start = Clock::now();
    do {
        sink = engine.run();
        sink = static_cast<float>(engine.carAttr(engine.image));
    } while (std::chrono::duration<double>(Clock::now() - start).count() < o.seconds);
    return (process_cpu_seconds() - process0) / (thread_cpu_seconds() - thread0);
}

struct Throughput {
    double perSecond = 0.0;
    double coresBusy = 0.0;  // process CPU time over wall time: the engine's own threads show here
};

// Recognitions per second with `threads` threads, each with its networks already built and its output checked.
Throughput throughput(int threads, const std::vector<uint8_t>& jpeg, const bench::ExpectedPlates& expected,
                      const Options& o) {
    std::barrier ready(threads + 1);
    std::atomic<bool> stop{false};
    std::vector<long> counts(static_cast<std::size_t>(threads), 0);
    std::vector<std::string> failures(static_cast<std::size_t>(threads));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            bench::RecognitionWork work(jpeg, expected);
            try {
                work.check();
            } catch (const std::exception& e) {
                failures[static_cast<std::size_t>(t)] = e.what();
            }
            sink = work.run();
            ready.arrive_and_wait();
            long n = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                sink = work.run();
                ++n;
            }
            counts[static_cast<std::size_t>(t)] = n;
        });
    ready.arrive_and_wait();
    const auto start = Clock::now();
    const double cpuStart = process_cpu_seconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds * o.repetitions / 2));
    stop = true;
    for (std::thread& t : pool) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = process_cpu_seconds() - cpuStart;
    for (const std::string& failure : failures)
        if (!failure.empty()) throw bench::WrongOutput("on " + std::to_string(threads) + " threads: " + failure);
    long total = 0;
    for (long n : counts) total += n;
    return {static_cast<double>(total) / elapsed, cpu / elapsed};
}

std::string cpu_model() {
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown";
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five;
    in >> one >> five;
    return one + " " + five;
}

struct Row {
    std::string measure, value, target, verdict;
};

std::vector<Row> rows;

void row(const std::string& measure, const std::string& value, const std::string& target = "",
         int met = -1) {
    rows.push_back({measure, value, target, met < 0 ? "" : met ? "met" : "MISSED"});
}

std::string fmt(const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

int run_table(const Options& o) {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    std::printf("CPU: %s, %d hardware threads, load average %s at start, OpenCV threads %d\n\n",
                cpu_model().c_str(), cores, load_average().c_str(), cv::getNumThreads());

    // Post-processing and the library's own work run on the calling thread only: judged on its CPU time.
    bench::PostProcessWork post;
    const UnitTime postTime = time_per_unit(post, o);
    const double perPlate = postTime.cpu / bench::PostProcessWork::kPlates;
    row("post-processing per plate (assembly, number reading, calibration), thread CPU time",
        fmt("%.3f us", perPlate * 1e6) + fmt(" (wall %.3f us)", postTime.wall / bench::PostProcessWork::kPlates * 1e6),
        "<= 2 us", perPlate <= 2e-6);

    const std::vector<uint8_t> hd = bench::scene_jpeg(1280, 720);
    const std::vector<uint8_t> fullHd = bench::scene_jpeg(1920, 1080);
    bench::DecodeWork decodeHd(hd, {1280, 720}), decodeFullHd(fullHd, {1920, 1080});
    const double decode720 = seconds_per_unit(decodeHd, o);
    const double decode1080 = seconds_per_unit(decodeFullHd, o);
    row("decode 1280x720 JPEG", fmt("%.2f ms", decode720 * 1e3));
    row("decode 1920x1080 JPEG", fmt("%.2f ms", decode1080 * 1e3));

    const bool engineStarted = bench::shipped_engine_ready();
    if (!engineStarted) {
        row("shipped engine", "did not start from " + bench::kShippedEngineRoot, "", 0);
    } else {
        bench::RawEngineWork raw(hd);
        raw.expected = bench::scene_truth(1280, 720);
        // The library's work is measured with as many plates as the engine finds in the scene, one at least.
        const int found = static_cast<int>(raw.run());
        const int plates = std::max(1, found);
        const UnitTime rawTime = time_per_unit(raw, o);
        const double rawEngine = rawTime.wall;
        bench::LibraryWork library(plates);
        const UnitTime libraryTime = time_per_unit(library, o);
        const double libraryWork = libraryTime.cpu;
        row("raw engine call, 1280x720 sample scene (engine finds " + std::to_string(found) + " plate(s))",
            fmt("%.2f ms", rawEngine * 1e3) + fmt(" (thread CPU time %.2f ms)", rawTime.cpu * 1e3));
        // Large frames (see tests/cpu_engine/large_frame.h): a plate-free one costs the coarse pass and the finer
        // pass's whole budget of windows, one with two small cars what reading them adds.
        // Their plates are checked for count and place only: at 60 and 80 px they are found, not always read.
        struct Frame {
            std::string name;
            cv::Mat image;
            bench::ExpectedPlates expected;
        };
        const auto large = [](const char* name, cv::Size size, bool withPlates) {
            std::vector<large_frame::PastedPlate> pasted;
            Frame frame{name, large_frame::compose(QORVAX_BENCH_FIXTURES, size, withPlates, &pasted), {{}, false}};
            for (const large_frame::PastedPlate& p : pasted) frame.expected.plates.push_back({{}, p.rect});
            return frame;
        };
        std::vector<Frame> frames = {large("3840x2160 frame without plates", {3840, 2160}, false),
                                     large("3840x2160 frame with plates 60 and 80 px wide", {3840, 2160}, true),
                                     large("1920x1080 frame with plates 60 and 80 px wide", {1920, 1080}, true)};
        if (!o.compareEngine.empty()) {
            frames.push_back({"1280x720 sample scene", cv::imdecode(hd, cv::IMREAD_COLOR), bench::scene_truth(1280, 720)});
            frames.push_back({"1280x720 one-plate sample scene",
                              cv::imdecode(bench::file_bytes(QORVAX_BENCH_ONE_PLATE_SCENE), cv::IMREAD_COLOR),
                              bench::sample_truth(QORVAX_BENCH_ONE_PLATE_SCENE, {1280, 720})});
        }
        for (const Frame& frame : frames) {
            bench::RawEngineWork work(frame.image);
            work.expected = frame.expected;
            const int frameFound = static_cast<int>(work.run());
            if (o.compareEngine.empty()) {
                const UnitTime t = time_per_unit(work, o);
                row("raw engine call, " + frame.name + " (engine finds " + std::to_string(frameFound) + " plate(s)), thread CPU time",
                    fmt("%.2f ms", t.cpu * 1e3) + fmt(" (wall %.2f ms)", t.wall * 1e3));
                continue;
            }
            bench::RawEngineWork other(frame.image, o.compareEngine);
            const int otherFound = static_cast<int>(other.run());
            const auto [mine, theirs] = side_by_side(work, other, o);
            row("raw engine call, " + frame.name + ", thread CPU time: this engine (finds " + std::to_string(frameFound) +
                    " plate(s)) / engine of " + o.compareEngine + " (finds " + std::to_string(otherFound) + ")",
                fmt("%.2f ms", mine * 1e3) + fmt(" / %.2f ms", theirs * 1e3) + fmt(" = %.2f x", mine / theirs));
        }
        const std::vector<uint8_t> onePlateScene = bench::file_bytes(QORVAX_BENCH_ONE_PLATE_SCENE);
        bench::RawEngineWork onePlate(onePlateScene);
        onePlate.expected = bench::sample_truth(QORVAX_BENCH_ONE_PLATE_SCENE, {1280, 720});
        const int onePlateFound = static_cast<int>(onePlate.run());
        const double onePlateEngine = seconds_per_unit(onePlate, o);
        row("raw engine call, 1280x720 one-plate sample scene (engine finds " + std::to_string(onePlateFound) + " plate(s))",
            fmt("%.2f ms", onePlateEngine * 1e3), "<= 15 ms", onePlateEngine <= 0.015);
        row("library work per call around a zero-cost engine returning " + std::to_string(plates) + " plate(s), thread CPU time",
            fmt("%.2f us", libraryWork * 1e6) + fmt(" (wall %.2f us)", libraryTime.wall * 1e6));
        // Decoding is ours too, but it is timed apart: shown beside, so that the row is not read as all of ours.
        row("library work besides decoding over the raw engine call, 1280x720 sample scene (decoding its JPEG, "
            "also ours, beside it)",
            fmt("%.3f %%", 100.0 * libraryWork / rawEngine) + fmt(" (decoding: %.1f %%)", 100.0 * decode720 / rawEngine),
            "<= 1 %", libraryWork <= 0.01 * rawEngine);
        const double cpuRatio = process_over_thread_cpu(raw, o);
        row("process CPU time over the calling thread's, raw engine calls and car attribute on the 1280x720 sample scene",
            fmt("%.3f x", cpuRatio), "<= 1.25 x", cpuRatio <= 1.25);

        bench::RecognitionWork whole720(hd, bench::scene_truth(1280, 720)), whole1080(fullHd, bench::scene_truth(1920, 1080));
        const double recog720 = seconds_per_unit(whole720, o);
        const double recog1080 = seconds_per_unit(whole1080, o);
        // Budgets as multiples of decoding: the three-plate scene within 5, the one-plate scene within 3.5.
        row("whole recognition 1280x720 JPEG (C ABI, shipped engine)",
            fmt("%.2f ms", recog720 * 1e3) + fmt(" = %.2f x decode", recog720 / decode720), "<= 5 x decode",
            recog720 <= 5.0 * decode720);
        row("whole recognition 1920x1080 JPEG", fmt("%.2f ms", recog1080 * 1e3) + fmt(" = %.2f x decode", recog1080 / decode1080));
        const bench::ExpectedPlates onePlateTruth = bench::sample_truth(QORVAX_BENCH_ONE_PLATE_SCENE, {1280, 720});
        bench::DecodeWork decodeOnePlate(onePlateScene, {1280, 720});
        bench::RecognitionWork wholeOnePlate(onePlateScene, onePlateTruth);
        const double decodeOne = seconds_per_unit(decodeOnePlate, o);
        const double recogOne = seconds_per_unit(wholeOnePlate, o);
        row("whole recognition 1280x720 one-plate sample scene",
            fmt("%.2f ms", recogOne * 1e3) + fmt(" = %.2f x its decode", recogOne / decodeOne) + fmt(" (%.2f ms)", decodeOne * 1e3),
            "<= 3.5 x its decode", recogOne <= 3.5 * decodeOne);

        std::vector<int> threadCounts;
        for (int n = 1; n < o.maxThreads; n *= 2) threadCounts.push_back(n);
        threadCounts.push_back(o.maxThreads);
        double single = 0.0;
        for (int threads : threadCounts) {
            const Throughput t = throughput(threads, hd, bench::scene_truth(1280, 720), o);
            if (threads == 1) single = t.perSecond;
            const double scaling = t.perSecond / (threads * single);
            const bool judged = threads <= cores;
            row("throughput, " + std::to_string(threads) + " thread(s), 1280x720",
                fmt("%.1f /s", t.perSecond) + fmt(" = %.2f x N x one thread", scaling) +
                    fmt(", %.1f cores busy", t.coresBusy),
                judged ? ">= 0.8 x N x one thread" : "", judged ? scaling >= 0.8 : -1);
        }
    }

    std::printf("| Measure | Value | Target | Verdict |\n|---|---|---|---|\n");
    for (const Row& r : rows)
        std::printf("| %s | %s | %s | %s |\n", r.measure.c_str(), r.value.c_str(), r.target.c_str(), r.verdict.c_str());
    return engineStarted ? 0 : 1; // the table without the engine's figures is no whole benchmark
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            o.seconds = 0.5;
            o.repetitions = 3;
        } else if (std::strcmp(argv[i], "--max-threads") == 0 && i + 1 < argc) {
            o.maxThreads = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--compare-engine") == 0 && i + 1 < argc) {
            o.compareEngine = argv[++i];
        } else {
            std::fprintf(stderr, "usage: qorvax_bench_table [--quick] [--max-threads N] [--compare-engine LIB_DIR]\n");
            return 2;
        }
    }
    try {
        return run_table(o);
    } catch (const bench::WrongOutput& e) {
        std::fprintf(stderr, "qorvax_bench_table: %s\nNo figures: they would time work that was not done.\n", e.what());
        return 1;
    }
}
