// Resident memory over many recognitions through the C ABI: prints the RSS at intervals and fails when it
// grows by more than 5 % after the warm-up (the first tenth of the calls, which fills allocator pools and
// builds the engine's networks), or when a call's output is wrong (the first call's plates and texts, then
// every call's plate count).
// Usage: qorvax_bench_memory [--calls N] [--engine scripted|shipped]
//   scripted (default 100,000 calls): the scripted engine returning three realistic plates per call, on a
//            320x180 JPEG, so that decoding, buffers, assembly, calibration and results all run each call;
//   shipped  (default 2,000 calls): the shipped CPU engine on the 1280x720 sample scene.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_work.h"

namespace {

double rss_mib() {
    std::ifstream in("/proc/self/statm");
    long size = 0, resident = 0;
    in >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

bool start_scripted_engine() {
    int loaded = 0;
    if (qvx_initialize_from(bench::kScriptedEngineRoot.c_str(), 0, &loaded) != QVX_OK || loaded != 1) return false;
    const char* names[] = {"plate.onnx"};
    int32_t rc = -1;
    if (qvx_modelize("/models", 1, names, &rc) != QVX_OK || rc != 0) return false;
    void* handle = dlopen((bench::kScriptedEngineRoot + "/" + kJPEngineCpuFile).c_str(), RTLD_NOW | RTLD_NOLOAD);
    using SetPlate = int32_t (*)(int32_t, const int32_t*, const int32_t*, const float*, const int32_t*);
    using SetCount = void (*)(int32_t);
    auto setPlate = reinterpret_cast<SetPlate>(dlsym(handle, "qvx_se_set_plate"));
    auto setCount = reinterpret_cast<SetCount>(dlsym(handle, "qvx_se_set_plate_count"));
    if (setPlate == nullptr || setCount == nullptr) return false;
    for (int slot = 0; slot < 3; ++slot) {
        const RealisticPlateRows p = realistic_plate_rows(kRealisticPlates[slot], 300 * slot);
        setPlate(slot, p.rects, p.labels, p.confs, p.attrs);
    }
    setCount(3);
    const int32_t down[] = {17, 52};
    return qvx_set_down_prov_conf(down, 2) == QVX_OK;
}

}  // namespace

int main(int argc, char** argv) {
    std::string engine = "scripted";
    long calls = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--calls") == 0) calls = std::atol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--engine") == 0) engine = argv[i + 1];
    }
    if ((argc % 2) == 0 || (engine != "scripted" && engine != "shipped")) {
        std::fprintf(stderr, "usage: qorvax_bench_memory [--calls N] [--engine scripted|shipped]\n");
        return 2;
    }
    const bool shipped = engine == "shipped";
    if (calls <= 0) calls = shipped ? 2000 : 100000;
    if (!(shipped ? bench::shipped_engine_ready() : start_scripted_engine())) {
        std::fprintf(stderr, "the %s engine did not start\n", engine.c_str());
        return 1;
    }
    bench::RecognitionWork work(shipped ? bench::scene_jpeg(1280, 720) : bench::scene_jpeg(320, 180),
                                shipped ? bench::scene_truth(1280, 720) : bench::realistic_plates(3));
    try {
        work.check();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qorvax_bench_memory: %s\n", e.what());
        return 1;
    }
    const long platesPerCall = static_cast<long>(work.expected.plates.size());

    const long interval = std::max(1L, calls / 20);
    const long warmUp = std::max(1L, calls / 10);
    double baseline = 0.0, highest = 0.0;
    long plates = 0;
    std::printf("%s engine, %ld recognitions\n%10s %10s\n", engine.c_str(), calls, "calls", "RSS MiB");
    std::printf("%10d %10.1f\n", 0, rss_mib());
    for (long i = 1; i <= calls; ++i) {
        const long read = static_cast<long>(work.run());
        if (read != platesPerCall) {
            std::fprintf(stderr, "qorvax_bench_memory: call %ld read %ld plate(s) instead of %ld\n", i, read, platesPerCall);
            return 1;
        }
        plates += read;
        if (i % interval == 0 || i == warmUp) {
            const double rss = rss_mib();
            std::printf("%10ld %10.1f\n", i, rss);
            if (i == warmUp) baseline = rss;
            if (i > warmUp) highest = std::max(highest, rss);
        }
    }
    const double growth = baseline > 0.0 ? 100.0 * (highest - baseline) / baseline : 0.0;
    std::printf("plates read: %ld (%.2f per call)\n", plates, static_cast<double>(plates) / static_cast<double>(calls));
    std::printf("RSS after warm-up %.1f MiB, highest later %.1f MiB: growth %.2f %% (limit 5 %%) -> %s\n", baseline,
                highest, growth, growth <= 5.0 ? "flat" : "NOT FLAT");
    return growth <= 5.0 ? 0 : 1;
}
