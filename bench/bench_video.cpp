// Video throughput through the C ABI and the shipped engine: frames per second on 1 to N threads for 1280x720
// and 1920x1080 frames, handed over decoded (qvx_recognize_frame, BGR24) and as JPEG bytes (qvx_recognize), and
// what the decoded frame saves: its cost against the encoded call minus the decode, timed call by call in turn.
// Every frame's plates are checked before timing (the raw call must give exactly the encoded call's results, and
// both must read the scene's widest plate of truth.json); a wrong output ends the program with status 1.
// Then `qorvax video` itself on a 1920x1080 H.264 file of the same scenes, with --jobs 1 and 4 on as many cores:
// frames per second, and its CPU time per frame against the raw-frame call's and against reading the file alone.
// Usage: qorvax_bench_video [--seconds S] [--max-threads N] [--tool PATH (another build of qorvax, to compare)]
#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "api/image_decode.h"
#include "bench/output_checks.h"
#include "bench/shipped_engine.h"
#include "bench/video_tool_timing.h"
#include "qorvax/qorvax.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kEngineRoot = QORVAX_BENCH_ENGINE_ROOT;
const std::string kModelDir = QORVAX_BENCH_ENGINE_ROOT "/fastdeploy_cpu/models";
const std::string kSamples = QORVAX_BENCH_SAMPLES;
const char* const kScenes[] = {"scene_00002.jpg", "scene_00007.jpg", "scene_00010.jpg"};

// How much slower than the encoded call minus its decode a raw-frame call may be.
constexpr double kRawTolerance = 1.03;
// The stream `qorvax video` must keep up with on 4 cores, sampling every frame.
constexpr double kStreamFramesPerSecond = 25.0;
constexpr int kStreamCores = 4;

struct Options {
    double seconds = 3.0; // per throughput figure; the paired timing runs three times as long
    int maxThreads = static_cast<int>(std::thread::hardware_concurrency());
#ifdef QORVAX_BENCH_TOOL
    std::string tool = QORVAX_BENCH_TOOL;
#endif
};

// A plate with its texts copied out of the list it came from, so that it outlives the list.
struct Plate {
    std::string number;
    std::array<std::string, 4> areas, characterRects;
    std::array<float, 4> areaConfidences{};
    std::array<int32_t, 4> rect{};
    float conf = 0;
    int32_t tilted = 0, bad = 0;
    bool operator==(const Plate&) const = default;
};

// One scene at one size: its JPEG bytes, the pixels they decode to, and what recognition must give.
struct Scene {
    std::string name;
    std::vector<uint8_t> jpeg;
    cv::Mat pixels;
    bench::PlateReading widest; // the widest plate of truth.json, which both calls must read exactly
    std::vector<Plate> reference; // the encoded call's plates, compared field by field below
};

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

Scene make_scene(const char* file, cv::Size size) {
    const std::string path = kSamples + "/" + file;
    Scene scene{std::string(file) + " at " + std::to_string(size.width) + "x" + std::to_string(size.height), {}, {}, {}, {}};
    scene.jpeg = file_bytes(path);
    cv::Mat image = cv::imdecode(scene.jpeg, cv::IMREAD_COLOR);
    if (image.size() != size) {
        cv::resize(image, image, size, 0, 0, cv::INTER_CUBIC);
        cv::imencode(".jpg", image, scene.jpeg, {cv::IMWRITE_JPEG_QUALITY, 90});
    }
    // The pixels a host holds are those the library's decoder makes of the bytes, so that both calls see the same.
    scene.pixels = qorvax::ConvertByteArrayToMat(std::span<const uint8_t>(scene.jpeg)).clone();
    const bench::ExpectedPlates truth = bench::sample_truth(path, size);
    scene.widest = *std::max_element(truth.plates.begin(), truth.plates.end(), [](const auto& a, const auto& b) {
        return a.rect.width < b.rect.width;
    });
    return scene;
}

struct ResultsFree {
    void operator()(qvx_results* r) const { qvx_results_free(r); }
};
using Results = std::unique_ptr<qvx_results, ResultsFree>;

const qvx_recognition_options kOptions = QVX_RECOGNITION_OPTIONS_INIT; // `qorvax video`'s defaults

Results recognize_encoded(const Scene& s) {
    qvx_results* out = nullptr;
    const int status = qvx_recognize(s.jpeg.data(), static_cast<int64_t>(s.jpeg.size()), "", &kOptions, &out);
    if (status != QVX_OK) throw bench::WrongOutput(s.name + ": qvx_recognize status " + std::to_string(status) + ": " + qvx_last_error());
    return Results(out);
}

Results recognize_raw(const Scene& s) {
    qvx_frame f = QVX_FRAME_INIT;
    f.pixel_format = QVX_PIXEL_BGR24;
    f.width = s.pixels.cols;
    f.height = s.pixels.rows;
    f.stride = static_cast<int64_t>(s.pixels.step[0]);
    f.pixels = s.pixels.data;
    f.length = f.stride * s.pixels.rows;
    qvx_results* out = nullptr;
    const int status = qvx_recognize_frame(&f, "", &kOptions, &out);
    if (status != QVX_OK) throw bench::WrongOutput(s.name + ": qvx_recognize_frame status " + std::to_string(status) + ": " + qvx_last_error());
    return Results(out);
}

int decode(const Scene& s) { return qorvax::ConvertByteArrayToMat(std::span<const uint8_t>(s.jpeg)).cols; }

std::string text(const char* t) { return t == nullptr ? "" : t; }

std::vector<Plate> plates_of(const qvx_results* r) {
    int32_t count = 0;
    qvx_results_count(r, &count);
    std::vector<Plate> plates;
    for (int32_t i = 0; i < count; ++i) {
        qvx_plate p{};
        qvx_results_get_plate(r, i, &p, sizeof p);
        Plate copy{text(p.plate_number), {}, {}, {}, {}, p.conf, p.is_tilted, p.is_bad_plate};
        for (int a = 0; a < 4; ++a) {
            copy.areas[a] = text(p.area_plates[a]);
            copy.characterRects[a] = text(p.character_rect[a]);
            copy.areaConfidences[a] = p.area_confidences[a];
            copy.rect[a] = p.rect[a];
        }
        plates.push_back(std::move(copy));
    }
    return plates;
}

bench::PlateReading reading_of(const Plate& p) {
    return {p.areas, cv::Rect(p.rect[0], p.rect[1], p.rect[2], p.rect[3])};
}

std::string describe_all(const std::vector<Plate>& plates) {
    std::string out;
    for (const Plate& p : plates) out += "\n    " + bench::describe(reading_of(p)) + " conf " + std::to_string(p.conf);
    return out.empty() ? " nothing" : out;
}

// Throws unless `got` are exactly the scene's reference plates.
void check_same(const Scene& s, const std::string& call, const qvx_results* got) {
    const std::vector<Plate> plates = plates_of(got);
    if (plates != s.reference)
        throw bench::WrongOutput(s.name + ": " + call + " differs from the encoded-bytes call\n  got:" + describe_all(plates) +
                                 "\n  encoded-bytes call:" + describe_all(s.reference));
}

// The encoded call's plates become the reference once they read the widest plate exactly; the raw call must
// then give the same.
void check_scene(Scene& s) {
    if (decode(s) != s.pixels.cols) throw bench::WrongOutput(s.name + ": the JPEG no longer decodes to its frame");
    const Results encoded = recognize_encoded(s);
    s.reference = plates_of(encoded.get());
    bool read = false;
    for (const Plate& p : s.reference) {
        const bench::PlateReading r = reading_of(p);
        read = read || (bench::overlap(r.rect, s.widest.rect) >= 0.5 && r.areas == s.widest.areas);
    }
    if (!read)
        throw bench::WrongOutput(s.name + ": the widest plate " + bench::describe(s.widest) + " is not read\n  found:" +
                                 describe_all(s.reference));
    check_same(s, "the raw-frame call", recognize_raw(s).get());
}

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Seconds per frame, the median over rounds of one call per scene each, the three kinds timed in turn within a
// round so that all see the same load. Thread CPU time, since all of a call's work runs on the calling thread:
// on a loaded machine it leaves out the time other processes take from it; wall time beside it.
struct PairedTimes {
    double encoded = 0, raw = 0, decode = 0;       // thread CPU time
    double encodedWall = 0, rawWall = 0, decodeWall = 0;
};

PairedTimes paired_times(const std::vector<Scene>& scenes, const Options& o) {
    std::vector<double> enc, raw, dec, encW, rawW, decW;
    volatile int sink = 0;
    const auto timed = [](const std::function<void()>& call, double& cpu, double& wall) {
        const auto w0 = Clock::now();
        const double c0 = thread_cpu_seconds();
        call();
        cpu += thread_cpu_seconds() - c0;
        wall += std::chrono::duration<double>(Clock::now() - w0).count();
    };
    const auto start = Clock::now();
    do {
        double e = 0, r = 0, d = 0, ew = 0, rw = 0, dw = 0;
        for (const Scene& s : scenes) {
            timed([&] { sink = sink + static_cast<int>(plates_of(recognize_encoded(s).get()).size()); }, e, ew);
            timed([&] { sink = sink + static_cast<int>(plates_of(recognize_raw(s).get()).size()); }, r, rw);
            timed([&] { sink = sink + decode(s); }, d, dw);
        }
        const double n = static_cast<double>(scenes.size());
        enc.push_back(e / n), raw.push_back(r / n), dec.push_back(d / n);
        encW.push_back(ew / n), rawW.push_back(rw / n), decW.push_back(dw / n);
    } while (std::chrono::duration<double>(Clock::now() - start).count() < 3 * o.seconds);
    return {median(enc), median(raw), median(dec), median(encW), median(rawW), median(decW)};
}

struct Throughput {
    double framesPerSecond = 0;
    double coresBusy = 0; // process CPU time over wall time: below the thread count when other jobs take cores
};

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Frames per second of `threads` threads, each going round the scenes; every thread first checks each scene's
// plates against the reference, and every timed call's plate count too.
Throughput frames_per_second(int threads, bool raw, const std::vector<Scene>& scenes, const Options& o) {
    std::barrier ready(threads + 1);
    std::atomic<bool> stop{false};
    std::vector<long> counts(static_cast<std::size_t>(threads), 0);
    std::vector<std::string> failures(static_cast<std::size_t>(threads));
    const std::string call = raw ? "the raw-frame call" : "the encoded-bytes call";
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            const auto run = [&](const Scene& s) { return raw ? recognize_raw(s) : recognize_encoded(s); };
            std::string& failure = failures[static_cast<std::size_t>(t)];
            try {
                for (const Scene& s : scenes) check_same(s, call + " on " + std::to_string(threads) + " threads", run(s).get());
            } catch (const std::exception& e) {
                failure = e.what();
            }
            ready.arrive_and_wait();
            long n = 0;
            for (std::size_t i = 0; failure.empty() && !stop.load(std::memory_order_relaxed); ++i, ++n) {
                const Scene& s = scenes[i % scenes.size()];
                try {
                    if (plates_of(run(s).get()).size() != s.reference.size())
                        failure = s.name + ": " + call + " on " + std::to_string(threads) + " threads: plate count changed";
                } catch (const std::exception& e) {
                    failure = e.what();
                }
            }
            counts[static_cast<std::size_t>(t)] = n;
        });
    ready.arrive_and_wait();
    const auto start = Clock::now();
    const double cpuStart = process_cpu_seconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
    stop = true;
    for (std::thread& t : pool) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = process_cpu_seconds() - cpuStart;
    for (const std::string& failure : failures)
        if (!failure.empty()) throw bench::WrongOutput(failure);
    long total = 0;
    for (long n : counts) total += n;
    return {static_cast<double>(total) / elapsed, cpu / elapsed};
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

std::string cpu_model() {
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown";
}

std::string fmt(const char* format, double v) {
    char out[64];
    std::snprintf(out, sizeof out, format, v);
    return out;
}

void row(const std::string& measure, const std::string& value, const std::string& target = "", int met = -1) {
    std::printf("| %s | %s | %s | %s |\n", measure.c_str(), value.c_str(), target.c_str(),
                met < 0 ? "" : met ? "met" : "MISSED");
    std::fflush(stdout);
}

#ifdef QORVAX_BENCH_TOOL
// `qorvax video` on files of the scenes, each held for a second; `rawCpu` is the raw-frame call's CPU time per
// frame at this size.
void time_tool(const std::vector<Scene>& scenes, double rawCpu, const std::string& sz, const std::string& tool) {
    char folder[] = "/tmp/qvx-bench-video-XXXXXX";
    if (mkdtemp(folder) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    const std::string shortVideo = std::string(folder) + "/short.mp4";
    const std::string longVideo = std::string(folder) + "/long.mp4";
    constexpr int kShortFrames = 75; // each scene once, so that both files hold every plate
    constexpr int kLongFrames = 300;
    std::vector<cv::Mat> frames;
    std::vector<std::string> mustRead;
    for (const Scene& s : scenes) {
        frames.push_back(s.pixels);
        std::string areas = "[";
        for (const std::string& a : s.widest.areas) areas += (areas.size() > 1 ? ",\"" : "\"") + a + "\"";
        mustRead.push_back(areas + "]");
    }
    bench::write_scene_video(shortVideo, frames, kShortFrames, 25);
    bench::write_scene_video(longVideo, frames, kLongFrames, 25);
    const double readCpu = bench::video_read_cpu_per_frame(longVideo);
    row(sz + " H.264 file: reading its frames alone (cv::VideoCapture, FFmpeg)",
        fmt("CPU %.1f ms per frame", readCpu * 1e3) + fmt(" = %.2f x the raw-frame call", readCpu / rawCpu));
    for (const int jobs : {1, kStreamCores}) {
        const bench::ToolThroughput t =
            bench::time_video_tool(tool, kEngineRoot, shortVideo, kShortFrames, longVideo, kLongFrames, jobs, mustRead);
        const std::string what = sz + " H.264 file, `qorvax video --jobs " + std::to_string(jobs) + "` on " +
                                 std::to_string(jobs) + " core(s)";
        const std::string value = fmt("%.1f frames/s", t.framesPerSecond) + fmt(", CPU %.1f ms per frame", t.cpuPerFrame * 1e3) +
                                  fmt(" = %.2f x the raw-frame call", t.cpuPerFrame / rawCpu);
        if (jobs == kStreamCores) {
            row(what, value, fmt(">= %.0f frames/s", kStreamFramesPerSecond), t.framesPerSecond >= kStreamFramesPerSecond);
        } else {
            row(what, value);
        }
    }
    std::filesystem::remove_all(folder);
}
#endif

int run(const Options& o) {
    if (!start_shipped_engine(kEngineRoot, kModelDir)) {
        std::fprintf(stderr, "qorvax_bench_video: the shipped engine did not start from %s\n", kEngineRoot.c_str());
        return 1;
    }
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    std::printf("CPU: %s, %d hardware threads, load average %s at start; frames: the three sample scenes "
                "(1920x1080: resized, JPEG quality 90), in turn\n\n",
                cpu_model().c_str(), cores, load_average().c_str());
    std::printf("| Measure | Value | Target | Verdict |\n|---|---|---|---|\n");
    std::vector<int> threadCounts;
    for (int n = 1; n < o.maxThreads; n *= 2) threadCounts.push_back(n);
    threadCounts.push_back(o.maxThreads);
    for (const cv::Size size : {cv::Size(1280, 720), cv::Size(1920, 1080)}) {
        const std::string sz = std::to_string(size.width) + "x" + std::to_string(size.height);
        std::vector<Scene> scenes;
        for (const char* file : kScenes) scenes.push_back(make_scene(file, size));
        for (Scene& s : scenes) check_scene(s);
        // On a thread of its own, as the throughput's threads and a host's worker threads call.
        PairedTimes t;
        std::thread([&] { t = paired_times(scenes, o); }).join();
        row(sz + ": decode of the JPEG alone, per frame", fmt("%.2f ms", t.decode * 1e3) + fmt(" (wall %.2f ms)", t.decodeWall * 1e3));
        row(sz + ": encoded-bytes recognition (qvx_recognize), per frame", fmt("%.2f ms", t.encoded * 1e3) + fmt(" (wall %.2f ms)", t.encodedWall * 1e3));
        row(sz + ": raw-frame recognition (qvx_recognize_frame, BGR24), per frame", fmt("%.2f ms", t.raw * 1e3) + fmt(" (wall %.2f ms)", t.rawWall * 1e3));
        row(sz + ": saving of the raw frame (encoded minus raw), per frame",
            fmt("%.2f ms", (t.encoded - t.raw) * 1e3) + fmt(" = %.1f %% of the encoded call", 100.0 * (t.encoded - t.raw) / t.encoded));
        const double ratio = t.raw / (t.encoded - t.decode);
        row(sz + ": raw-frame call over the encoded call minus its decode", fmt("%.3f x", ratio),
            fmt("<= %.2f x", kRawTolerance), ratio <= kRawTolerance);
        for (const bool raw : {true, false}) {
            double single = 0;
            for (const int threads : threadCounts) {
                const Throughput t = frames_per_second(threads, raw, scenes, o);
                if (threads == 1) single = t.framesPerSecond;
                row(sz + ", " + (raw ? "raw frames" : "JPEG bytes") + ", " + std::to_string(threads) + " thread(s)",
                    fmt("%.1f frames/s", t.framesPerSecond) +
                        fmt(" = %.2f x N x one thread", t.framesPerSecond / (threads * single)) +
                        fmt(", %.1f cores busy", t.coresBusy));
            }
        }
#ifdef QORVAX_BENCH_TOOL
        if (size == cv::Size(1920, 1080)) time_tool(scenes, t.raw, sz, o.tool);
#endif
    }
    std::printf("\nload average %s at the end\n", load_average().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            o.seconds = std::max(0.1, std::atof(argv[++i]));
        } else if (std::strcmp(argv[i], "--max-threads") == 0 && i + 1 < argc) {
            o.maxThreads = std::max(1, std::atoi(argv[++i]));
#ifdef QORVAX_BENCH_TOOL
        } else if (std::strcmp(argv[i], "--tool") == 0 && i + 1 < argc) {
            o.tool = argv[++i];
#endif
        } else {
            std::fprintf(stderr, "usage: qorvax_bench_video [--seconds S] [--max-threads N] [--tool PATH]\n");
            return 2;
        }
    }
    try {
        return run(o);
    } catch (const bench::WrongOutput& e) {
        std::fprintf(stderr, "qorvax_bench_video: %s\nNo figures: they would time work that was not done.\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qorvax_bench_video: %s\n", e.what());
        return 1;
    }
}
