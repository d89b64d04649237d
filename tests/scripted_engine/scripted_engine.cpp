// The scripted test engine: the three engine entry points answer from a script that tests set through
// scripted_engine.h (or a script file), and record what they received. Compile definitions leave entry
// points out (QVX_SE_NO_UPDATE, QVX_SE_NO_RECOG, QVX_SE_NO_CAR_ATTR) and name the build (QVX_SE_VARIANT).
#include "scripted_engine.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "qorvax/engine_contract.h"

#ifndef QVX_SE_VARIANT
// Used when the build defines no name of its own; qvx_se_variant returns it.
#define QVX_SE_VARIANT "full-cpu"
#endif

namespace {

// Sizes the per-entry arrays that the QVX_SE_ENTRY_ values index, and bounds the checks in the
// control functions. A new entry point needs this raised along with its name in parse_entry.
constexpr int kEntries = 3;
constexpr int kFlags = 5;
constexpr int kBuffers = 4;
// Limits only the names that are kept. The count the caller passed is recorded unchanged, so it
// can be larger than the list.
constexpr int kMaxRecordedNames = 16;
constexpr std::size_t kMaxRecordedText = 255;
// Upper bound for reading the saved-plate path. A recorded length of 256 means that no terminator
// was found within the buffer.
constexpr std::size_t kPathBufferSize = 256;

// The rows one plate slot hands to the caller. Its arrays have the sizes of the caller's rows, so
// jp_plate_recog can copy each with a single memcpy.
struct PlateScript {
    int32_t rects[kJPRectsPerPlate] = {};
    int32_t labels[kJPLabelsPerPlate];
    float confs[kJPConfsPerPlate] = {};
    // The last value is the plate check, by the order in qvx_se_set_attrs, so an unscripted plate
    // has that set to 1 and the others to 0.
    int32_t attrs[kJPAttrsPerPlate] = {0, 0, 0, 0, 1};
    // An array initialiser would fill the remaining labels with 0, an ordinary label value; a loop
    // is needed to mark them all as empty.
    PlateScript() {
        for (int32_t& label : labels) label = kJPEmptyLabel;
    }
};

// All that decides the engine's answers. It is a plain value, so assigning a fresh Script also
// drops old faults, delays and plates.
struct Script {
    int32_t updateResult = 0;
    int32_t plateCount = 0;
    int32_t carAttrResult = -1;
    int32_t faults[kEntries] = {};
    int32_t delaysMs[kEntries] = {};
    PlateScript plates[kJPPlateSlots];
};

// What was seen of the last image. No pixels are kept, only the shape, the sum and the address as
// a number.
struct ImageRecord {
    int32_t rows = 0;
    int32_t cols = 0;
    int32_t type = 0;
    uint64_t data = 0;
    double sum = 0.0;
};

// What the entry points received. Starting values of -1 tell "not called yet" from a flag passed
// as false or an empty path.
struct Records {
    int32_t calls[kEntries] = {};
    std::string updateTexts[2];
    int32_t numModels = 0;
    std::vector<std::string> modelNames;
    int32_t updateFlag = -1;
    int32_t flags[kFlags] = {-1, -1, -1, -1, -1};
    std::string path;
    int32_t pathLength = -1;
    uint64_t buffers[kBuffers] = {};
    ImageRecord image;
};

struct EngineState {
    // Guards both script and records. Entry points release it before sleeping or faulting.
    std::mutex mutex;
    Script script;
    Records records;
};

EngineState& state() {
    // Created on first use, with initialisation that C++ makes thread-safe, so no start-up order
    // has to be respected.
    static EngineState s;
    return s;
}

// Not derived from std::exception, so a handler for that type does not catch it; only a catch-all
// or a handler for this very type would.
struct NotAStdException {
    int code;
};

bool valid_slot(int32_t slot) { return slot >= 0 && slot < kJPPlateSlots; }

// Reads at most limit bytes, so a text without a terminator is cut there: 300 characters with a
// limit of 255 give the first 255. Null gives an empty string.
std::string bounded_copy(const char* text, std::size_t limit) {
    if (text == nullptr) return {};
    return std::string(text, strnlen(text, limit));
}

ImageRecord record_image(const cv::Mat& img) {
    ImageRecord r;
    r.rows = img.rows;
    r.cols = img.cols;
    r.type = img.type();
    // Kept as an integer for comparing addresses; the pixels may be gone once the call has
    // returned.
    r.data = reinterpret_cast<uintptr_t>(img.data);
    if (!img.empty()) {
        const cv::Scalar perChannel = cv::sum(img);
        // Adds the channel sums into one number, at most four because cv::Scalar holds four. A 24
        // by 32 image filled with (20, 40, 60) gives 768 * 120 = 92160.
        for (int c = 0; c < img.channels() && c < 4; ++c) r.sum += perChannel[c];
    }
    return r;
}

// Each level takes at least 4096 bytes, so an 8 MiB stack is used up after about 2000 levels. The
// volatile array and the addition after the call keep the compiler from dropping the frame or
// turning the recursion into a loop.
[[gnu::noinline]] int overflow_stack(int depth) {
    if (depth < 0) return 0;  // never true; keeps the recursion from looking unconditional
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    return overflow_stack(depth + 1) + frame[0];
}

// Runs with no lock held: a fault leaves the entry point without unwinding.
void perform_fault(int32_t fault) {
    switch (fault) {
    case QVX_SE_FAULT_THROW_STD:
        throw std::runtime_error("scripted engine failure");
    case QVX_SE_FAULT_THROW_OTHER:
        throw NotAStdException{42};
    case QVX_SE_FAULT_SEGV: {
        // Volatile hides the constant from the compiler, which could otherwise treat the write as
        // undefined and remove or change it. Address 16 lies in the lowest page, which is normally
        // not mapped.
        volatile uintptr_t bad = 16;
        *reinterpret_cast<volatile int*>(bad) = 1;
        break;
    }
    case QVX_SE_FAULT_BUS:
        // Raised in the calling thread. If a handler returns, the entry point carries on and gives
        // its scripted result.
        std::raise(SIGBUS);
        break;
    case QVX_SE_FAULT_FPE:
        std::raise(SIGFPE);
        break;
    case QVX_SE_FAULT_ILL:
        // Does not return, so this case needs no break.
        __builtin_trap();
    case QVX_SE_FAULT_STACK:
        overflow_stack(0);
        break;
    default:
        break;
    }
}

// Takes the lock for the read alone, so that the caller can pass the value to perform_fault with
// the mutex free. Entry points call it after their delay, so a fault set during the delay still
// takes effect.
int32_t fault_of(int entry) {
    std::lock_guard lock(state().mutex);
    return state().script.faults[entry];
}

// Outside the lock, so that a slow call keeps other threads' calls running (a slow engine, as tests of
// timeouts and of workers stopped mid-call need).
void pause_for(int entry) {
    int32_t ms = 0;
    {
        std::lock_guard lock(state().mutex);
        ms = state().script.delaysMs[entry];
    }
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool parse_fault_kind(const std::string& word, int32_t& kind) {
    // The position in this list is stored as the fault kind, so the order must match the
    // QVX_SE_FAULT_ values.
    static const char* const names[] = {"none", "throw_std", "throw_other", "segv", "bus", "fpe", "ill", "stack"};
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(names)); ++i)
        if (word == names[i]) {
            kind = i;
            return true;
        }
    return false;
}

bool parse_entry(const std::string& word, int32_t& entry) {
    if (word == "update") entry = QVX_SE_ENTRY_UPDATE;
    else if (word == "recog") entry = QVX_SE_ENTRY_RECOG;
    else if (word == "car_attr") entry = QVX_SE_ENTRY_CAR_ATTR;
    else return false;
    return true;
}

// One script line into the script; false for a line that does not parse.
bool apply_line(const std::string& line, Script& script) {
    // Cuts a trailing comment. Without a '#', find returns npos and substr keeps the whole line.
    std::istringstream in(line.substr(0, line.find('#')));
    std::string command;
    // Blank lines and lines holding only a comment count as parsed.
    if (!(in >> command)) return true;
    // Rejects extra words, so "count 3 4" is an error instead of a silent 3. The number before it
    // has been stored by then, so after a false result the script must be thrown away, as both
    // users of the parser do.
    auto ends_cleanly = [&in] {
        std::string rest;
        return !(in >> rest);
    };
    if (command == "update") return static_cast<bool>(in >> script.updateResult) && ends_cleanly();
    if (command == "count") return static_cast<bool>(in >> script.plateCount) && ends_cleanly();
    if (command == "car_attr") return static_cast<bool>(in >> script.carAttrResult) && ends_cleanly();
    if (command == "fault") {
        std::string entryWord, kindWord;
        int32_t entry = 0, kind = 0;
        if (!(in >> entryWord >> kindWord) || !parse_entry(entryWord, entry) || !parse_fault_kind(kindWord, kind))
            return false;
        script.faults[entry] = kind;
        return ends_cleanly();
    }
    if (command == "delay") {
        std::string entryWord;
        int32_t entry = 0, ms = -1;
        // ms starts at -1 and negative delays are refused. "delay recog 50" makes each recognition
        // wait 50 milliseconds.
        if (!(in >> entryWord >> ms) || !parse_entry(entryWord, entry) || ms < 0) return false;
        script.delaysMs[entry] = ms;
        return ends_cleanly();
    }
    // The commands from here on name a plate slot first. An unknown command also gets this far and
    // fails here or at the end of the function.
    int32_t slot = -1;
    if (!(in >> slot) || !valid_slot(slot)) return false;
    PlateScript& plate = script.plates[slot];
    if (command == "header") {
        for (int i = 0; i < kJPRectHeaderSize; ++i)
            if (!(in >> plate.rects[i])) return false;
        return ends_cleanly();
    }
    if (command == "attrs") {
        for (int32_t& attr : plate.attrs)
            if (!(in >> attr)) return false;
        return ends_cleanly();
    }
    if (command == "cand") {
        int32_t k = -1;
        // "cand 0 2 17 0.9 5 10 8 30" gives candidate 2 of slot 0 label 17, confidence 0.9 and a
        // rectangle at (5, 10) of 8 by 30.
        if (!(in >> k) || k < 0 || k >= kJPLabelsPerPlate) return false;
        if (!(in >> plate.labels[k] >> plate.confs[k])) return false;
        for (int i = 0; i < 4; ++i)
            if (!(in >> plate.rects[jp_candidate_rect_pos(k) + i])) return false;
        return ends_cleanly();
    }
    if (command == "rects") {
        int32_t pos = -1;
        // Writes a run of any length at a raw position in the row, unlike header and cand, which
        // work out the position themselves.
        if (!(in >> pos) || pos < 0 || pos >= kJPRectsPerPlate) return false;
        int32_t value = 0;
        while (in >> value) {
            // Checked before the write, since pos moves on with each value and a long line could
            // run past the row.
            if (pos >= kJPRectsPerPlate) return false;
            plate.rects[pos++] = value;
        }
        // The loop also stops at a word that is not a number. Only reaching the end of the line
        // counts as success.
        return in.eof();
    }
    return false;
}

// Parses a whole file into a fresh script; 0, the first bad line, or -1 when the file cannot be read.
int32_t parse_script_file(const std::string& path, Script& script) {
    std::ifstream file(path);
    if (!file) return -1;
    // Starts from defaults, so a file describes the whole script. When the file cannot be opened,
    // the caller's script has not been touched.
    script = Script{};
    std::string line;
    int32_t number = 0;
    while (std::getline(file, line)) {
        // Counts blank and comment lines too, so the result matches the line number in an editor.
        ++number;
        if (!apply_line(line, script)) return number;
    }
    return 0;
}

// Only update uses this, so a build with QVX_SE_NO_UPDATE would otherwise warn about an unused
// function.
[[maybe_unused]] bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Engine entry points (C++ signatures from the engine contract, unmangled names).

#ifndef QVX_SE_NO_UPDATE
extern "C" QVX_SE_API int32_t update(const char* reserved, const char* modelDirPath, int32_t numOfModels,
                                     char** modelNames, bool reservedFlag) {
    // An unmangled name carries no parameter types, so a signature that drifted from the contract
    // would still link; this stops the build instead.
    static_assert(std::is_same_v<decltype(&update), JPEngineUpdateFn>);
    int32_t rc = 0;
    {
        EngineState& s = state();
        std::lock_guard lock(s.mutex);
        Records& r = s.records;
        std::string scriptPath;
        r.updateTexts[0] = bounded_copy(reserved, kMaxRecordedText);
        r.updateTexts[1] = bounded_copy(modelDirPath, kMaxRecordedText);
        r.numModels = numOfModels;
        r.modelNames.clear();
        // Stops at the sixteenth name even if more were announced; a .script name after that is
        // not noticed.
        for (int32_t i = 0; modelNames != nullptr && i < numOfModels && i < kMaxRecordedNames; ++i) {
            r.modelNames.push_back(bounded_copy(modelNames[i], kMaxRecordedText));
            // The first name ending in .script is taken as a script file in the model directory:
            // "/models" and "a.script" give "/models/a.script".
            if (scriptPath.empty() && ends_with(r.modelNames.back(), ".script"))
                scriptPath = r.updateTexts[1] + "/" + r.modelNames.back();
        }
        r.updateFlag = reservedFlag ? 1 : 0;
        ++r.calls[QVX_SE_ENTRY_UPDATE];
        if (!scriptPath.empty()) {
            Script fresh;
            // A file that fails to parse leaves the old script in place and returns at once,
            // without delay or fault. The call has already been recorded and counted.
            if (parse_script_file(scriptPath, fresh) != 0) return QVX_SE_SCRIPT_ERROR;
            s.script = fresh;
        }
        // Read after a script file has been applied, so an update line in that file already
        // decides this call's result.
        rc = s.script.updateResult;
    }
    pause_for(QVX_SE_ENTRY_UPDATE);
    perform_fault(fault_of(QVX_SE_ENTRY_UPDATE));
    return rc;
}
#endif

#ifndef QVX_SE_NO_RECOG
extern "C" QVX_SE_API int32_t jp_plate_recog(cv::Mat img, int32_t** labels, float** confs, int32_t** rects,
                                             int32_t** attrs, const char* savedPlatePath, bool fromALPR,
                                             bool detectAttr, bool detectPlateColor, bool verifyBadPlate,
                                             bool isDebug) {
    static_assert(std::is_same_v<decltype(&jp_plate_recog), JPEngineRecogFn>);
    int32_t count = 0;
    {
        EngineState& s = state();
        std::lock_guard lock(s.mutex);
        Records& r = s.records;
        ++r.calls[QVX_SE_ENTRY_RECOG];
        const bool flags[kFlags] = {fromALPR, detectAttr, detectPlateColor, verifyBadPlate, isDebug};
        for (int i = 0; i < kFlags; ++i) r.flags[i] = flags[i] ? 1 : 0;
        // Keeps null (-1) apart from an empty path (0), which look the same in the recorded text.
        r.pathLength = savedPlatePath ? static_cast<int32_t>(strnlen(savedPlatePath, kPathBufferSize)) : -1;
        r.path = bounded_copy(savedPlatePath, kPathBufferSize);
        r.buffers[QVX_SE_BUF_LABELS] = reinterpret_cast<uintptr_t>(labels);
        r.buffers[QVX_SE_BUF_CONFS] = reinterpret_cast<uintptr_t>(confs);
        r.buffers[QVX_SE_BUF_RECTS] = reinterpret_cast<uintptr_t>(rects);
        r.buffers[QVX_SE_BUF_ATTRS] = reinterpret_cast<uintptr_t>(attrs);
        r.image = record_image(img);
        // Fills each slot whatever the scripted count, so the caller must supply kJPPlateSlots
        // full rows in all four buffers. This happens before any fault, so a failing call leaves
        // the buffers filled.
        for (int i = 0; i < kJPPlateSlots; ++i) {
            const PlateScript& plate = s.script.plates[i];
            std::memcpy(rects[i], plate.rects, sizeof plate.rects);
            std::memcpy(labels[i], plate.labels, sizeof plate.labels);
            std::memcpy(confs[i], plate.confs, sizeof plate.confs);
            std::memcpy(attrs[i], plate.attrs, sizeof plate.attrs);
        }
        // Returned as scripted, without limiting it to the number of slots, which lets tests
        // report -1 or 6 plates.
        count = s.script.plateCount;
    }
    pause_for(QVX_SE_ENTRY_RECOG);
    perform_fault(fault_of(QVX_SE_ENTRY_RECOG));
    return count;
}
#endif

#ifndef QVX_SE_NO_CAR_ATTR
extern "C" QVX_SE_API int32_t detect_car_attr(cv::Mat img) {
    static_assert(std::is_same_v<decltype(&detect_car_attr), JPEngineCarAttrFn>);
    int32_t result = 0;
    {
        EngineState& s = state();
        std::lock_guard lock(s.mutex);
        ++s.records.calls[QVX_SE_ENTRY_CAR_ATTR];
        // Shares one record with jp_plate_recog, so the image functions describe whichever of the
        // two ran last.
        s.records.image = record_image(img);
        result = s.script.carAttrResult;
    }
    pause_for(QVX_SE_ENTRY_CAR_ATTR);
    perform_fault(fault_of(QVX_SE_ENTRY_CAR_ATTR));
    return result;
}
#endif

// ---------------------------------------------------------------------------------------------------------
// Control functions.

extern "C" {

const char* qvx_se_variant(void) { return QVX_SE_VARIANT; }

// Clears faults, delays and call counts as well as plates. Texts returned earlier by the functions
// below must not be used after it.
void qvx_se_reset(void) {
    std::lock_guard lock(state().mutex);
    state().script = Script{};
    state().records = Records{};
}

void qvx_se_set_update_result(int32_t rc) {
    std::lock_guard lock(state().mutex);
    state().script.updateResult = rc;
}

void qvx_se_set_plate_count(int32_t count) {
    std::lock_guard lock(state().mutex);
    state().script.plateCount = count;
}

void qvx_se_set_car_attr_result(int32_t value) {
    std::lock_guard lock(state().mutex);
    state().script.carAttrResult = value;
}

// Returns -1 and changes nothing when either value is out of range. The fault stays armed for
// later calls until it is set to QVX_SE_FAULT_NONE or the script is replaced.
int32_t qvx_se_set_fault(int32_t entry, int32_t fault) {
    if (entry < 0 || entry >= kEntries || fault < QVX_SE_FAULT_NONE || fault > QVX_SE_FAULT_STACK) return -1;
    std::lock_guard lock(state().mutex);
    state().script.faults[entry] = fault;
    return 0;
}

// A null pointer keeps that part of the slot as it was. Any other pointer must lead to a full row,
// because the copy takes the size of the slot's own array.
int32_t qvx_se_set_plate(int32_t slot, const int32_t* rects, const int32_t* labels, const float* confs,
                         const int32_t* attrs) {
    if (!valid_slot(slot)) return -1;
    std::lock_guard lock(state().mutex);
    PlateScript& plate = state().script.plates[slot];
    if (rects) std::memcpy(plate.rects, rects, sizeof plate.rects);
    if (labels) std::memcpy(plate.labels, labels, sizeof plate.labels);
    if (confs) std::memcpy(plate.confs, confs, sizeof plate.confs);
    if (attrs) std::memcpy(plate.attrs, attrs, sizeof plate.attrs);
    return 0;
}

int32_t qvx_se_set_header(int32_t slot, int32_t x, int32_t y, int32_t alignedWidth, int32_t alignedHeight,
                          int32_t plateWidth, int32_t plateHeight) {
    if (!valid_slot(slot)) return -1;
    std::lock_guard lock(state().mutex);
    // This order is the layout of the row's first values: the aligned size sits between the origin
    // and the plate's own size.
    const int32_t header[kJPRectHeaderSize] = {x, y, alignedWidth, alignedHeight, plateWidth, plateHeight};
    std::memcpy(state().script.plates[slot].rects, header, sizeof header);
    return 0;
}

int32_t qvx_se_set_attrs(int32_t slot, int32_t carModel, int32_t carColor, int32_t plateColor, int32_t tilt,
                         int32_t plateCheck) {
    if (!valid_slot(slot)) return -1;
    std::lock_guard lock(state().mutex);
    const int32_t attrs[kJPAttrsPerPlate] = {carModel, carColor, plateColor, tilt, plateCheck};
    std::memcpy(state().script.plates[slot].attrs, attrs, sizeof attrs);
    return 0;
}

// Changes one candidate and leaves its neighbours alone, so a plate can be built up over several
// calls.
int32_t qvx_se_set_candidate(int32_t slot, int32_t k, int32_t label, float conf, int32_t x, int32_t y,
                             int32_t w, int32_t h) {
    if (!valid_slot(slot) || k < 0 || k >= kJPLabelsPerPlate) return -1;
    std::lock_guard lock(state().mutex);
    PlateScript& plate = state().script.plates[slot];
    plate.labels[k] = label;
    plate.confs[k] = conf;
    const int32_t rect[4] = {x, y, w, h};
    std::memcpy(plate.rects + jp_candidate_rect_pos(k), rect, sizeof rect);
    return 0;
}

int32_t qvx_se_load_script(const char* path) {
    if (path == nullptr) return -1;
    Script fresh;
    // The file is read into a local script before the lock is taken, so running engine calls are
    // not held up by it.
    const int32_t rc = parse_script_file(path, fresh);
    std::lock_guard lock(state().mutex);
    // A failed load falls back to the default script, whereas update keeps the old one. The
    // records are cleared in both cases.
    state().script = rc == 0 ? fresh : Script{};
    state().records = Records{};
    return rc;
}

// Calls are counted on entry, before the delay and the fault, so a call that throws is included.
int32_t qvx_se_calls(int32_t entry) {
    if (entry < 0 || entry >= kEntries) return -1;
    std::lock_guard lock(state().mutex);
    return state().records.calls[entry];
}

// The pointer leads into the records, so it holds only until the next update, reset or script
// load; copy the text to keep it longer.
const char* qvx_se_update_text(int32_t which) {
    if (which < 0 || which > 1) return "";
    std::lock_guard lock(state().mutex);
    return state().records.updateTexts[which].c_str();
}

// The count as passed by the caller, which can be above the 16 names kept, or negative.
int32_t qvx_se_update_num_models(void) {
    std::lock_guard lock(state().mutex);
    return state().records.numModels;
}

// Gives an empty string for an index outside the kept names, the same as for a name that was null
// or empty.
const char* qvx_se_update_model_name(int32_t i) {
    std::lock_guard lock(state().mutex);
    const std::vector<std::string>& names = state().records.modelNames;
    if (i < 0 || i >= static_cast<int32_t>(names.size())) return "";
    return names[i].c_str();
}

int32_t qvx_se_update_flag(void) {
    std::lock_guard lock(state().mutex);
    return state().records.updateFlag;
}

// Indexes the flags in parameter order, from fromALPR at 0 to isDebug at 4. -1 means a bad index
// or no recognition yet.
int32_t qvx_se_recog_flag(int32_t flag) {
    if (flag < 0 || flag >= kFlags) return -1;
    std::lock_guard lock(state().mutex);
    return state().records.flags[flag];
}

// Empty for a null path as well as an empty one; qvx_se_recog_path_length tells them apart.
const char* qvx_se_recog_path(void) {
    std::lock_guard lock(state().mutex);
    return state().records.path.c_str();
}

int32_t qvx_se_recog_path_length(void) {
    std::lock_guard lock(state().mutex);
    return state().records.pathLength;
}

// The address of the caller's array of row pointers, not of the first row. 0 stands for a bad
// index or no call yet.
uint64_t qvx_se_recog_buffer(int32_t which) {
    if (which < 0 || which >= kBuffers) return 0;
    std::lock_guard lock(state().mutex);
    return state().records.buffers[which];
}

int32_t qvx_se_image_rows(void) {
    std::lock_guard lock(state().mutex);
    return state().records.image.rows;
}

int32_t qvx_se_image_cols(void) {
    std::lock_guard lock(state().mutex);
    return state().records.image.cols;
}

// OpenCV's type code, which joins depth and channels: CV_8UC3 is 16.
int32_t qvx_se_image_type(void) {
    std::lock_guard lock(state().mutex);
    return state().records.image.type;
}

uint64_t qvx_se_image_data(void) {
    std::lock_guard lock(state().mutex);
    return state().records.image.data;
}

// A cheap check that the pixels arrived intact, though it cannot see swapped channels or moved
// pixels.
double qvx_se_image_sum(void) {
    std::lock_guard lock(state().mutex);
    return state().records.image.sum;
}

}  // extern "C"
