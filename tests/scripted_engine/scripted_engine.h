/* Control interface of the scripted test engine: a real engine library whose results, buffer contents and
 * faults a test sets beforehand, and which records what the core passed to it. Plain C types only, so that
 * C++ tests (through dlsym, see scripted_engine_loader.h) and managed tests (P/Invoke on the same file)
 * can both drive it.
 *
 * Builds (one file each, under QORVAX_TEST_ENGINES_DIR/<variant>/):
 *   full/fastdeploy_cpu/Qorvax.FastDeploy.CPU.so         all three entry points       name "full-cpu"
 *   full/fastdeploy_gpu/Qorvax.FastDeploy.GPU.so         all three entry points       name "full-gpu"
 *   no_car_attr/fastdeploy_cpu/Qorvax.FastDeploy.CPU.so  no detect_car_attr           name "no-car-attr"
 *   no_recog/fastdeploy_cpu/Qorvax.FastDeploy.CPU.so     no jp_plate_recog            name "no-recog"
 *   no_update/fastdeploy_cpu/Qorvax.FastDeploy.CPU.so    no update                    name "no-update"
 * Load a build with dlopen on the same path the core uses and the process shares one engine state.
 *
 * Default state (also after qvx_se_reset): update returns 0, jp_plate_recog returns 0, detect_car_attr
 * returns -1, no faults; every plate slot has rects all 0, labels all -1, confs all 0 and attrs
 * (0, 0, 0, 0, 1). jp_plate_recog always writes all 5 plate slots from the script, whatever count it
 * returns, then performs its fault if one is set. All functions are thread-safe.
 *
 * Script file. When update receives a model name ending in ".script", it resets the engine and reads
 * <modelDir>/<name> (the first such name); every later recognition returns what the file says. On a
 * missing file or a bad line update returns QVX_SE_SCRIPT_ERROR. One command per line, numbers in
 * decimal, '#' starts a comment:
 *   update <rc>                           update's return value for the next calls
 *   count <n>                             plate count that jp_plate_recog returns
 *   car_attr <v>                          detect_car_attr's result
 *   fault <entry> <kind>                  entry: update | recog | car_attr;
 *                                         kind: none | throw_std | throw_other | segv | bus | fpe | ill | stack
 *   delay <entry> <ms>                    the entry sleeps ms milliseconds (no lock held) before its fault
 *   header <slot> <x> <y> <alignedW> <alignedH> <plateW> <plateH>     rects positions 0..5
 *   attrs <slot> <model> <color> <plateColor> <tilt> <check>          attrs positions 0..4
 *   cand <slot> <k> <label> <conf> <x> <y> <w> <h>                    candidate slot k (0..29)
 *   rects <slot> <pos> <v>...             raw rects values from position pos on
 * Example:
 *   count 1
 *   header 0 10 20 200 100 150 75
 *   cand 0 0 17 0.9 10 10 40 40
 *   cand 0 5 3 0.8 20 55 30 30
 */
#ifndef QVX_SCRIPTED_ENGINE_H
#define QVX_SCRIPTED_ENGINE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVX_SE_API __attribute__((visibility("default")))

/* Entry points, for qvx_se_set_fault and qvx_se_calls. */
enum { QVX_SE_ENTRY_UPDATE = 0, QVX_SE_ENTRY_RECOG = 1, QVX_SE_ENTRY_CAR_ATTR = 2 };

/* What an entry point does after its normal work. */
enum {
    QVX_SE_FAULT_NONE = 0,
    QVX_SE_FAULT_THROW_STD = 1,   /* throws std::runtime_error */
    QVX_SE_FAULT_THROW_OTHER = 2, /* throws a type not derived from std::exception */
    QVX_SE_FAULT_SEGV = 3,        /* writes through a bad pointer (a real SIGSEGV) */
    QVX_SE_FAULT_BUS = 4,         /* raise(SIGBUS) */
    QVX_SE_FAULT_FPE = 5,         /* raise(SIGFPE) */
    QVX_SE_FAULT_ILL = 6,         /* executes an undefined instruction (a real SIGILL) */
    QVX_SE_FAULT_STACK = 7        /* unbounded recursion until the stack overflows (SIGSEGV) */
};

/* Recorded buffer arguments of jp_plate_recog, for qvx_se_recog_buffer. */
enum { QVX_SE_BUF_LABELS = 0, QVX_SE_BUF_CONFS = 1, QVX_SE_BUF_RECTS = 2, QVX_SE_BUF_ATTRS = 3 };

/* Recorded flags of jp_plate_recog, for qvx_se_recog_flag. */
enum {
    QVX_SE_FLAG_FROM_ALPR = 0,
    QVX_SE_FLAG_DETECT_ATTR = 1,
    QVX_SE_FLAG_DETECT_PLATE_COLOR = 2,
    QVX_SE_FLAG_VERIFY_BAD_PLATE = 3,
    QVX_SE_FLAG_IS_DEBUG = 4
};

/* update's return value for a script file that cannot be read or parsed. */
#define QVX_SE_SCRIPT_ERROR 9090

/* Which build this is: "full-cpu", "full-gpu", "no-car-attr", "no-recog" or "no-update". Static text. */
QVX_SE_API const char* qvx_se_variant(void);

/* --- Script --- */
/* Back to the default state; clears every record. */
QVX_SE_API void qvx_se_reset(void);
QVX_SE_API void qvx_se_set_update_result(int32_t rc);
QVX_SE_API void qvx_se_set_plate_count(int32_t count);
QVX_SE_API void qvx_se_set_car_attr_result(int32_t value);
/* entry: QVX_SE_ENTRY_*, fault: QVX_SE_FAULT_*. Returns 0, or -1 for an unknown entry or fault. */
QVX_SE_API int32_t qvx_se_set_fault(int32_t entry, int32_t fault);
/* Whole rows of plate slot 0..4; any pointer may be NULL to keep that row. rects has 204 values, labels and
 * confs 30, attrs 5. Returns 0, or -1 for a bad slot. */
QVX_SE_API int32_t qvx_se_set_plate(int32_t slot, const int32_t* rects, const int32_t* labels,
                                    const float* confs, const int32_t* attrs);
/* rects positions 0..5 of a plate slot. Returns 0, or -1 for a bad slot. */
QVX_SE_API int32_t qvx_se_set_header(int32_t slot, int32_t x, int32_t y, int32_t alignedWidth,
                                     int32_t alignedHeight, int32_t plateWidth, int32_t plateHeight);
/* attrs positions 0..4 of a plate slot. Returns 0, or -1 for a bad slot. */
QVX_SE_API int32_t qvx_se_set_attrs(int32_t slot, int32_t carModel, int32_t carColor, int32_t plateColor,
                                    int32_t tilt, int32_t plateCheck);
/* Candidate slot k (0..29) of a plate slot: label, conf and rects positions 6+4k..9+4k. Returns 0, or -1. */
QVX_SE_API int32_t qvx_se_set_candidate(int32_t slot, int32_t k, int32_t label, float conf, int32_t x,
                                        int32_t y, int32_t w, int32_t h);
/* Resets, then reads a script file as update does. Returns 0, or the 1-based number of the first bad line
 * (-1 when the file cannot be opened). */
QVX_SE_API int32_t qvx_se_load_script(const char* path);

/* --- Records (of the latest call of each entry unless said otherwise) --- */
/* Number of calls of an entry since the last reset; -1 for an unknown entry. */
QVX_SE_API int32_t qvx_se_calls(int32_t entry);
/* update's first (which 0) or second (which 1, modelDirPath) text, copied; "" when none was recorded. The
 * pointer stays valid until the next update or reset. */
QVX_SE_API const char* qvx_se_update_text(int32_t which);
QVX_SE_API int32_t qvx_se_update_num_models(void);
/* Model name i (copied, at most 16 names of at most 255 bytes); "" beyond them. */
QVX_SE_API const char* qvx_se_update_model_name(int32_t i);
QVX_SE_API int32_t qvx_se_update_flag(void);
/* Flag QVX_SE_FLAG_* as received (0 or 1); -1 for an unknown flag. */
QVX_SE_API int32_t qvx_se_recog_flag(int32_t flag);
/* savedPlatePath as received, read up to its NUL but never past 256 bytes. */
QVX_SE_API const char* qvx_se_recog_path(void);
/* Bytes before the NUL of savedPlatePath; 256 means no NUL within 256 bytes; -1 for a null pointer. */
QVX_SE_API int32_t qvx_se_recog_path_length(void);
/* Address of the array of row pointers received for buffer QVX_SE_BUF_*; 0 when unknown. */
QVX_SE_API uint64_t qvx_se_recog_buffer(int32_t which);
/* Image of the latest jp_plate_recog or detect_car_attr call: rows, cols, OpenCV type, the address of its
 * pixels and the sum of all its pixel bytes (8-bit depths; other depths sum element values). */
QVX_SE_API int32_t qvx_se_image_rows(void);
QVX_SE_API int32_t qvx_se_image_cols(void);
QVX_SE_API int32_t qvx_se_image_type(void);
QVX_SE_API uint64_t qvx_se_image_data(void);
QVX_SE_API double qvx_se_image_sum(void);

#ifdef __cplusplus
}
#endif

/* Every control function, for loaders that resolve them by name. */
#define QVX_SE_CONTROL_FUNCTIONS(X)                                                                          \
    X(qvx_se_variant) X(qvx_se_reset) X(qvx_se_set_update_result) X(qvx_se_set_plate_count)                \
    X(qvx_se_set_car_attr_result) X(qvx_se_set_fault) X(qvx_se_set_plate) X(qvx_se_set_header)             \
    X(qvx_se_set_attrs) X(qvx_se_set_candidate) X(qvx_se_load_script) X(qvx_se_calls)                      \
    X(qvx_se_update_text) X(qvx_se_update_num_models) X(qvx_se_update_model_name) X(qvx_se_update_flag)    \
    X(qvx_se_recog_flag) X(qvx_se_recog_path) X(qvx_se_recog_path_length) X(qvx_se_recog_buffer)           \
    X(qvx_se_image_rows) X(qvx_se_image_cols) X(qvx_se_image_type) X(qvx_se_image_data) X(qvx_se_image_sum)

#endif
