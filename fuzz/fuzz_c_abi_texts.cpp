// Host texts through the C ABI over the scripted engine: model directories and names, saved-plate paths,
// area texts for gen and down-confidence lists, with any bytes and lengths around the buffer limits (255 for
// a path, 127 for a model name). A text that fits must reach the engine byte for byte; one that does not
// must be refused before the engine is called; nothing may be written past a buffer.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "fuzz/result_checks.h"
#include "qorvax/qorvax.h"
#include "scripted_engine_loader.h"

namespace {

const std::string kEngineRoot = std::string(QORVAX_TEST_ENGINES_DIR) + "/full";

// Reads back what the scripted engine recorded. The handle is opened on first use, from
// LLVMFuzzerInitialize, when kEngineRoot is already constructed, and then serves all inputs.
ScriptedEngine& engine() {
    static ScriptedEngine se(kEngineRoot + "/fastdeploy_cpu/Qorvax.FastDeploy.CPU.so");
    return se;
}

// Encoded once and reused, because the path is what varies between inputs, not the image.
const std::vector<uint8_t>& small_png() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b;
        cv::imencode(".png", cv::Mat(8, 8, CV_8UC3, cv::Scalar(30, 60, 90)), b);
        return b;
    }();
    return bytes;
}

using fuzz_checks::check;

// A C text as the host would hand it: the bytes up to the first NUL.
std::string host_text(FuzzedDataProvider& in, std::size_t maxLength) {
    std::string s = in.ConsumeRandomLengthString(maxLength);
    // The fuzzer's string may hold NULs, but a callee given c_str() sees only what precedes the
    // first. Cutting there makes size() the length the limits apply to: "ab\0cd" becomes "ab",
    // length 2.
    return s.substr(0, std::strlen(s.c_str()));
}

bool ends_with(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    // The size test must come first: for a text shorter than the suffix the subtraction would wrap
    // and compare would throw.
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Run once before the first input; a failed check aborts, so no input runs without a loaded engine
// and model.
void load_engine() {
    int loaded = 0;
    check(qvx_initialize_from(kEngineRoot.c_str(), 0, &loaded) == QVX_OK && loaded == 1, "engine did not load");
    const char* names[] = {"plate.onnx"};
    int32_t rc = -1;
    check(qvx_modelize("/models", 1, names, &rc) == QVX_OK && rc == 0, "models did not load");
}

void fuzz_modelize(FuzzedDataProvider& in) {
    // Drawing up to 300 bytes here and 160 for a name reaches both sides of the 255 and 127
    // limits.
    const std::string dir = host_text(in, 300);
    std::vector<std::string> names(in.ConsumeIntegralInRange<int>(0, 3));
    for (std::string& name : names) {
        name = host_text(in, 160);
        // A name ending in ".script" makes the scripted engine read that file as its script.
        if (ends_with(name, ".script")) name += "x";
    }
    // Borrows the buffers of names, so names and its strings must not change from here until the
    // last check.
    std::vector<const char*> pointers;
    // Judged after the "x" was appended: a 127-byte name ending in ".script" is now 128 bytes and
    // must be refused. An empty directory or an empty list fits and must succeed.
    bool fits = dir.size() <= 255;
    for (const std::string& name : names) {
        pointers.push_back(name.c_str());
        fits = fits && name.size() <= 127;
    }
    ScriptedEngine& se = engine();
    // The counter runs on across inputs, so a refusal is proved by an unchanged value, not by
    // zero.
    const int32_t updatesBefore = se.qvx_se_calls(QVX_SE_ENTRY_UPDATE);
    // Starts at a failure value, so a call that never writes rc cannot pass the rc == 0 check.
    int32_t rc = -1;
    const int status = qvx_modelize(dir.c_str(), static_cast<int32_t>(names.size()), pointers.data(), &rc);
    check(qvx_last_error() != nullptr, "last error is null");
    if (!fits) {
        check(status == QVX_ERR_TEXT_TOO_LONG, "an over-long text was not refused", dir);
        check(se.qvx_se_calls(QVX_SE_ENTRY_UPDATE) == updatesBefore, "the engine saw a refused call");
        return;
    }
    check(status == QVX_OK && rc == 0, "modelize failed on texts that fit", dir);
    check(se.qvx_se_update_text(1) == dir, "the directory changed on its way", se.qvx_se_update_text(1));
    check(se.qvx_se_update_num_models() == static_cast<int32_t>(names.size()), "model count changed");
    for (std::size_t i = 0; i < names.size(); ++i)
        check(se.qvx_se_update_model_name(static_cast<int32_t>(i)) == names[i], "a model name changed",
              names[i]);
}

void fuzz_recognition_path(FuzzedDataProvider& in) {
    const std::string path = host_text(in, 300);
    const int call = in.ConsumeIntegralInRange<int>(0, 2);
    // Braced initialisers are evaluated left to right, so the same input always gives the same
    // flags. The debug call takes just the first two.
    const bool flags[3] = {in.ConsumeBool(), in.ConsumeBool(), in.ConsumeBool()};
    const std::vector<uint8_t>& png = small_png();
    qvx_results* out = reinterpret_cast<qvx_results*>(&out);  // must be overwritten
    int status;
    if (call == 0) {
        status = qvx_jp_plate_recognition(png.data(), static_cast<int64_t>(png.size()), path.c_str(), flags[0],
                                          flags[1], flags[2], &out);
    } else if (call == 1) {
        status = qvx_jp_plate_recognition_with_time(png.data(), static_cast<int64_t>(png.size()), path.c_str(),
                                                    flags[0], flags[1], flags[2], 0, 1, &out);
    } else {
        status = qvx_debug_jp_plate_recognition(png.data(), static_cast<int64_t>(png.size()), path.c_str(),
                                                flags[0], flags[1], &out);
    }
    if (path.size() > 255) {
        // Because out began as a non-null address, finding null here shows that the refused call
        // cleared it.
        check(status == QVX_ERR_TEXT_TOO_LONG && out == nullptr, "an over-long path was not refused", path);
        return;
    }
    check(status == QVX_OK && out != nullptr, "recognition failed on a path that fits", path);
    qvx_results_free(out);
    ScriptedEngine& se = engine();
    check(se.qvx_se_recog_path_length() == static_cast<int32_t>(path.size()), "path length changed", path);
    check(se.qvx_se_recog_path() == path, "the path changed on its way", se.qvx_se_recog_path());
}

void fuzz_gen(FuzzedDataProvider& in) {
    std::string texts[4];
    const char* areas[4];
    float confs[4];
    bool finite = true;
    for (int k = 0; k < 4; ++k) {
        texts[k] = host_text(in, 80);
        // The pointers stay valid because texts is a fixed array and each element is assigned
        // before its address is taken.
        areas[k] = in.ConsumeBool() ? nullptr : texts[k].c_str();
        confs[k] = in.ConsumeFloatingPoint<float>();
        finite = finite && std::isfinite(confs[k]);
    }
    const bool tilted = in.ConsumeBool();
    float conf = 0.0f;
    char* plate = nullptr;
    check(qvx_result_gen(areas, confs, tilted, &conf, &plate) == QVX_OK && plate != nullptr, "gen failed");
    // Null and empty areas both stand for one space, so "12", null, "" and "34" must give "12",
    // two spaces, then "34".
    std::string joined;
    for (int k = 0; k < 4; ++k) joined += areas[k] == nullptr || texts[k].empty() ? std::string(" ") : texts[k];
    check(joined == plate, "gen's plate text is not the joined areas", plate);
    qvx_string_free(plate);
    // Infinity is let through, since adding large finite floats can overflow; only NaN counts as a
    // violation.
    if (finite) check(!std::isnan(conf), "gen made NaN from finite confidences");
    float validConf = conf;
    check(qvx_result_valid(confs, &validConf) == QVX_OK, "valid failed");
}

void fuzz_down_prov(FuzzedDataProvider& in) {
    // Counts around the 32768 limit and beyond the bytes the input has: the ids repeat the input's bytes.
    const int64_t count = in.ConsumeBool() ? in.ConsumeIntegralInRange<int64_t>(-3, 40000)
                                           : in.ConsumeIntegralInRange<int64_t>(32760, 32775);
    // Must be the last draw, as it empties the provider.
    const std::vector<uint8_t> seedBytes = in.ConsumeRemainingBytes<uint8_t>();
    // A negative count would turn into a huge size when cast, so it gets an empty vector while the
    // call still receives the negative number.
    std::vector<int32_t> ids(count > 0 ? static_cast<std::size_t>(count) : 0);
    // The emptiness test also guards the modulo; without seed bytes the ids stay 0. Shifting by at
    // most 24 as unsigned keeps the byte within 32 bits, and 0xFF shifted by 24 becomes the
    // negative id -16777216.
    for (std::size_t i = 0; i < ids.size() && !seedBytes.empty(); ++i)
        ids[i] = static_cast<int32_t>(static_cast<uint32_t>(seedBytes[i % seedBytes.size()]) << (i % 25));
    // A zero count goes in with a null pointer and must still be accepted.
    const int status = qvx_set_down_prov_conf(count == 0 && ids.empty() ? nullptr : ids.data(), count);
    // The boundary is exact: 32767 entries pass and 32768 are refused.
    if (count < 0) check(status == QVX_ERR_INVALID_ARGUMENT, "a negative count was accepted");
    else if (count >= 32768) check(status == QVX_ERR_OUT_OF_RANGE, "32768 entries or more were accepted");
    else check(status == QVX_OK, "a list that fits was refused");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine();
    load_engine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider in(bytes, size);
    // An exhausted provider returns the lower bound, so an empty input runs fuzz_modelize with an
    // empty directory and no names.
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: fuzz_modelize(in); break;
    case 1: fuzz_recognition_path(in); break;
    case 2: fuzz_gen(in); break;
    default: fuzz_down_prov(in); break;
    }
    return 0;
}
