/* Qorvax.Core C ABI: plate recognition from encoded image bytes or decoded frames, and vehicle passes voted
 * across frames, for any language that calls C.
 *
 * What holds for every function below unless its own comment says otherwise:
 * - Status. Each returns an int: QVX_OK, or a negative qvx_status. On failure qvx_last_error() holds a
 *   text for the calling thread, and out-parameters are left as they were.
 * - Texts are UTF-8 (this platform's narrow encoding) and NUL-terminated. The library only reads the texts,
 *   arrays and image bytes it is given, during the call; it keeps no pointer to them.
 * - Ownership. What the library hands out belongs to the caller, who frees it with the matching
 *   qvx_*_free: a qvx_results with qvx_results_free, a char* text with qvx_string_free. The texts a
 *   qvx_plate points to belong to the qvx_results it was read from and live as long as that list.
 * - Threads. The library starts no thread. Recognition, car-attribute, result and calibration calls may run
 *   on any number of threads at once, also beside qvx_set_down_prov_conf and the fault-count and refusal
 *   calls. qvx_initialize, qvx_initialize_from and qvx_modelize load the engine and its models: make them
 *   before other calls start, or while none runs, since an engine need not load models while it
 *   recognises. A qvx_results may be read from several threads; it is freed once, when nobody reads it.
 * - Engine faults. The library contains hardware faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL) raised inside
 *   the engine while it runs one of its calls: that call fails and the process goes on. For this it installs
 *   handlers for those signals the first time it calls the engine; a fault anywhere else goes on to the
 *   handler that was installed before.
 * - Growth. Status values and struct layouts never change once released: new statuses get new values,
 *   and structs grow only by fields appended at their end. A struct that can grow crosses the boundary
 *   with its size (qvx_recognition_options.struct_size, the plate_size of qvx_results_get_plate), so that a
 *   host built against an older or a newer header reads and writes only the fields that both sides know.
 * - Versions. QVX_ABI_VERSION counts changes of this interface that a host may notice. It is also the major
 *   version of the library (SONAME libqorvax_core.so.<QVX_ABI_VERSION>) and of its CMake and NuGet packages,
 *   so that a host asks for the major version it was written for. */
#ifndef QORVAX_QORVAX_H
#define QORVAX_QORVAX_H

#include <stddef.h>
#include <stdint.h>

#include "qorvax/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 2: recognition calls report engine and image failures by status (they returned QVX_OK with an empty
 * list in version 1); new are QVX_ERR_NO_ENGINE, QVX_ERR_ENGINE_FAULT, QVX_ERR_ENGINE_REFUSED, the fault
 * count and refusal calls, qvx_recognize with its options and qvx_results_get_plate. Every version 1
 * status, struct and function keeps its value, layout and signature. */
#define QVX_ABI_VERSION 2

typedef enum qvx_status {
    QVX_OK = 0,
    QVX_ERR_INVALID_ARGUMENT = -1, /* a null pointer or a negative count where one is not allowed */
    QVX_ERR_OUT_OF_RANGE = -2,     /* a count or index beyond what the call accepts */
    QVX_ERR_TEXT_TOO_LONG = -3,    /* a path over 255 bytes or a model name over 127 bytes */
    QVX_ERR_DECODE = -4,           /* image bytes that give no image: zero-length, or refused by the decoder */
    QVX_ERR_ENGINE = -5,           /* an engine failure that the library does not contain */
    QVX_ERR_NO_MEMORY = -6,
    QVX_ERR_INTERNAL = -7,
    QVX_ERR_NO_ENGINE = -8,        /* no engine to call: qvx_initialize and qvx_modelize have not succeeded,
                                      or the engine lacks the entry point the call needs */
    QVX_ERR_ENGINE_FAULT = -9,     /* the engine threw or a hardware fault (signal) ended it during the call;
                                      the library contained it and the process goes on */
    QVX_ERR_ENGINE_REFUSED = -10   /* the engine is refused after a contained hardware fault, as the host asked
                                      with qvx_set_refuse_engine_after_fault, until qvx_modelize succeeds */
} qvx_status;

/* Length value meaning "no image array at all": recognition then runs on a 50x50 black image. */
#define QVX_NO_IMAGE ((int64_t)-1)

/* QVX_ABI_VERSION of the library actually loaded; compare it with the header's. Never fails. */
QVX_API int qvx_abi_version(void);

/* The text of the calling thread's latest failed call; "" after a call that succeeded. Never NULL. The
 * pointer is owned by the library and stays valid until the thread's next call into the library. */
QVX_API const char* qvx_last_error(void);

/* Loads the engine library: the CPU build (is_cuda 0) or the GPU build (is_cuda non-zero).
 * qvx_initialize looks beside the core library; qvx_initialize_from under engine_root, the folder holding
 * fastdeploy_cpu/ and fastdeploy_gpu/ (NULL: beside the core library, as qvx_initialize).
 * *out_loaded: 1 when the engine is loaded and usable for qvx_modelize, 0 when its file is missing or
 * lacks update (the status is still QVX_OK). QVX_ERR_INVALID_ARGUMENT: out_loaded NULL.
 * A repeated call loads the chosen build again; the models loaded before stay usable until qvx_modelize
 * runs again. Threads: see the file comment. */
QVX_API int qvx_initialize(int is_cuda, int* out_loaded);
QVX_API int qvx_initialize_from(const char* engine_root, int is_cuda, int* out_loaded);

/* Loads the models: model_dir and num_models names in model_names, handed to the engine's update.
 * *out_rc: 0 when the models are loaded (one warm-up recognition on a 50x50 black image has then run);
 * 200 when the engine lacks jp_plate_recog, 201 when it lacks detect_car_attr (recognition still works);
 * -1 before a successful qvx_initialize; -2 when a hardware fault ended update; any other value is the
 * engine's own failure code.
 * Refused before the engine is called: a model_dir over 255 bytes or a model name over 127 bytes
 * (QVX_ERR_TEXT_TOO_LONG), a negative count, a NULL text, a NULL model_names with a positive count or a
 * NULL out_rc (QVX_ERR_INVALID_ARGUMENT). QVX_ERR_ENGINE_FAULT: update threw (*out_rc untouched).
 * A successful update also lifts a refusal of the engine (qvx_set_refuse_engine_after_fault).
 * Threads: see the file comment. */
QVX_API int qvx_modelize(const char* model_dir, int32_t num_models, const char* const* model_names,
                         int32_t* out_rc);

/* One plate, calibrated. Texts are owned by the qvx_results it came from. This layout is that of ABI
 * version 1 and never changes; later fields are appended after character_rect. */
typedef struct qvx_plate {
    const char* plate_number;
    float conf;
    int32_t processing_time;
    int32_t aligned_plate_width;
    int32_t aligned_plate_height;
    int32_t car_model_label_id;
    int32_t car_color_label_id;
    int32_t plate_color_label_id;
    int32_t is_tilted;    /* 0 or 1 */
    int32_t is_bad_plate; /* 0 or 1 */
    const char* area_plates[4];  /* region, class number, kana, serial number */
    float area_confidences[4];
    int32_t rect[4];             /* x, y, width, height in the input image */
    const char* character_rect[4];
} qvx_plate;

/* Bytes of qvx_plate in ABI version 1 (64-bit platforms), all that qvx_results_get ever writes. */
#define QVX_PLATE_SIZE_V1 144

/* The plates of one recognition call; opaque, freed with qvx_results_free. */
typedef struct qvx_results qvx_results;

/* The three recognition calls. bytes/length: the encoded image in any format OpenCV decodes; length
 * QVX_NO_IMAGE for no array. saved_plate_path: handed to the engine unchanged; "" when there is none.
 * The flags (0 or non-zero) are handed to the engine, except is_night, which changes plate assembly, and
 * verify_bad_plate, which also governs the bad-plate penalties; qvx_debug_jp_plate_recognition sets the
 * engine's debug flag and no bad-plate check.
 * Outcomes, each with its text in qvx_last_error() when it is not QVX_OK:
 *   QVX_OK                    the engine ran: *out holds its plates, none when it found no plate
 *   QVX_ERR_DECODE            the bytes give no image (zero-length, or not decodable); the engine is not called
 *   QVX_ERR_NO_ENGINE         no engine or no models loaded; the engine is not called
 *   QVX_ERR_ENGINE_FAULT      the engine threw, or a hardware fault ended it (counted, qvx_engine_fault_count)
 *   QVX_ERR_ENGINE_REFUSED    the engine is refused after a fault (qvx_set_refuse_engine_after_fault)
 *   QVX_ERR_INVALID_ARGUMENT  out or saved_plate_path NULL, a negative length other than QVX_NO_IMAGE, or
 *                             NULL bytes with a positive length
 *   QVX_ERR_TEXT_TOO_LONG     saved_plate_path over 255 bytes (refused, never cut)
 *   QVX_ERR_NO_MEMORY, QVX_ERR_INTERNAL  a failure of the library itself
 * *out is set to a list that the caller frees with qvx_results_free on QVX_OK, and to NULL otherwise
 * (when out itself is not NULL). Threads: any number at once. */
QVX_API int qvx_jp_plate_recognition(const uint8_t* bytes, int64_t length, const char* saved_plate_path,
                                     int detect_attr, int detect_plate_color, int verify_bad_plate,
                                     qvx_results** out);
QVX_API int qvx_jp_plate_recognition_with_time(const uint8_t* bytes, int64_t length,
                                               const char* saved_plate_path, int is_night, int from_alpr,
                                               int detect_attr, int detect_plate_color, int verify_bad_plate,
                                               qvx_results** out);
QVX_API int qvx_debug_jp_plate_recognition(const uint8_t* bytes, int64_t length, const char* saved_plate_path,
                                           int detect_attr, int detect_plate_color, qvx_results** out);

/* The flags of one recognition, for qvx_recognize. Set struct_size to sizeof(qvx_recognition_options)
 * (QVX_RECOGNITION_OPTIONS_INIT does); the library reads the fields that lie within struct_size and takes 0
 * for any later one, so that fields appended in later versions break no host. Each flag is 0 or non-zero. */
typedef struct qvx_recognition_options {
    uint32_t struct_size;
    int32_t is_night;
    int32_t from_alpr;
    int32_t detect_attr;
    int32_t detect_plate_color;
    int32_t verify_bad_plate;
    int32_t is_debug;
} qvx_recognition_options;

#define QVX_RECOGNITION_OPTIONS_INIT { (uint32_t)sizeof(qvx_recognition_options), 0, 0, 0, 0, 0, 0 }

/* One recognition with the flags in options (NULL: all 0); otherwise as the three calls above, with the
 * same outcomes. QVX_ERR_INVALID_ARGUMENT also for a struct_size below 4. Threads: any number at once. */
QVX_API int qvx_recognize(const uint8_t* bytes, int64_t length, const char* saved_plate_path,
                          const qvx_recognition_options* options, qvx_results** out);

/* Reading a list; results and every out-pointer must be non-NULL (else QVX_ERR_INVALID_ARGUMENT).
 * count: the number of plates, 0 to 5, in the order of the engine's plate slots.
 * processing_time: milliseconds of the engine call alone.
 * decoded: 1 for every list a recognition call hands out (bytes that give no image fail the call with
 * QVX_ERR_DECODE); kept for hosts of ABI version 1.
 * get: plate index (0 <= index < count, else QVX_ERR_OUT_OF_RANGE) as the version 1 qvx_plate
 * (QVX_PLATE_SIZE_V1 bytes, whatever this header's qvx_plate holds).
 * get_plate: the same into a qvx_plate of plate_size bytes (pass sizeof(qvx_plate); at least
 * QVX_PLATE_SIZE_V1, else QVX_ERR_INVALID_ARGUMENT): the fields that both the caller's struct and the
 * library know are written, fields only the caller knows are zeroed.
 * The plate's texts belong to the list. Threads: a list may be read by several threads at once. */
QVX_API int qvx_results_count(const qvx_results* results, int32_t* out_count);
QVX_API int qvx_results_processing_time(const qvx_results* results, int32_t* out_ms);
QVX_API int qvx_results_decoded(const qvx_results* results, int32_t* out_decoded);
QVX_API int qvx_results_get(const qvx_results* results, int32_t index, qvx_plate* out_plate);
QVX_API int qvx_results_get_plate(const qvx_results* results, int32_t index, qvx_plate* out_plate,
                                  size_t plate_size);
/* Frees a list and the texts of its plates; NULL is ignored. Never fails. */
QVX_API void qvx_results_free(qvx_results* results);

/* Car attribute of the image: *out_label is the class, or -1 when there is none; 0 when the engine threw a
 * C++ standard exception, which the library contains. *out_processing_time: milliseconds of the engine call
 * (0 when it threw). The bytes go to the engine whatever they decode to (an undecodable image arrives
 * empty; QVX_NO_IMAGE as a 50x50 black image). Failures: zero-length input or input that OpenCV's decoder
 * rejects with an error QVX_ERR_DECODE; no engine or no models (or an engine without detect_car_attr)
 * QVX_ERR_NO_ENGINE; a hardware fault inside the engine QVX_ERR_ENGINE_FAULT; a refused engine
 * QVX_ERR_ENGINE_REFUSED; an engine failure that the library does not contain QVX_ERR_ENGINE; a NULL
 * out-pointer, a negative length other than QVX_NO_IMAGE or NULL bytes with a positive length
 * QVX_ERR_INVALID_ARGUMENT. On failure both outputs are left as they were. Threads: any number at once. */
QVX_API int qvx_detect_car_attr(const uint8_t* bytes, int64_t length, int32_t* out_label,
                                int32_t* out_processing_time);

/* Whether the bytes decode to an image with the library's own decoder: *out_decoded 1 or 0 (zero-length
 * input gives 0; QVX_NO_IMAGE gives 1). For hosts that check their input before a car-attribute call.
 * QVX_ERR_INVALID_ARGUMENT: out_decoded NULL, or a bad length as in recognition. Threads: any number. */
QVX_API int qvx_image_decodes(const uint8_t* bytes, int64_t length, int32_t* out_decoded);

/* Hardware faults (signals) inside the engine that the library contained, in any engine call (the warm-up
 * recognition of qvx_modelize included), since the process started; the count only grows.
 * QVX_ERR_INVALID_ARGUMENT: out_count NULL. Threads: any number at once. */
QVX_API int qvx_engine_fault_count(uint64_t* out_count);

/* refuse non-zero: from the next contained hardware fault on, the engine is refused: recognition and
 * car-attribute calls fail with QVX_ERR_ENGINE_REFUSED without calling it, until qvx_modelize loads the
 * models again (the engine's update returns 0). refuse 0 (the default): faults are counted only, and a
 * refusal in force is lifted. Never fails. Threads: any number at once; a call already inside the engine
 * when the refusal starts runs to its end. */
QVX_API int qvx_set_refuse_engine_after_fault(int refuse);
/* *out_refused 1 while the engine is refused, 0 otherwise. QVX_ERR_INVALID_ARGUMENT: out_refused NULL. */
QVX_API int qvx_engine_refused(int32_t* out_refused);

/* Regions whose confidence is lowered, for recognitions that start afterwards; each entry is cut to its
 * low 16 bits, read as signed. The ids are copied. 32768 entries or more are refused with
 * QVX_ERR_OUT_OF_RANGE and the previous list stays; a negative count, or NULL ids with a positive count,
 * QVX_ERR_INVALID_ARGUMENT. (NULL, 0) sets an empty list, which switches the penalty off. Threads: may run
 * beside recognition calls, each of which sees either the old list or the new one. */
QVX_API int qvx_set_down_prov_conf(const int32_t* province_ids, int64_t count);

/* The result's own operations on its values, so that every language computes them alike. Both only work
 * on their arguments: any number at once.
 * gen: rebuilds the plate text and *out_conf from the four area texts (a NULL text counts as an empty
 * one), area_confidences (adjusted in place) and is_tilted. *out_plate_number, when out_plate_number is not
 * NULL, is a new text that the caller frees with qvx_string_free. QVX_ERR_INVALID_ARGUMENT: area_plates,
 * area_confidences or out_conf NULL.
 * valid: when one of area_confidences is below 0.1, lowers all four and recomputes *inout_conf; otherwise
 * changes nothing. QVX_ERR_INVALID_ARGUMENT: a NULL pointer. */
QVX_API int qvx_result_gen(const char* const area_plates[4], float area_confidences[4], int is_tilted,
                           float* out_conf, char** out_plate_number);
QVX_API int qvx_result_valid(float area_confidences[4], float* inout_conf);
/* Frees a text from qvx_result_gen; NULL is ignored. Never fails. */
QVX_API void qvx_string_free(char* text);

/* ---- Decoded frames ---------------------------------------------------------------------------------- */

/* Pixel layouts of a decoded frame. BGR24: 3 bytes a pixel, blue first (the engine's own layout, read in
 * place without a copy). BGRA32: 4 bytes, blue first, alpha ignored. GRAY8: 1 byte. NV12: a full-size
 * 8-bit Y plane followed, at height rows, by a half-size plane of interleaved U,V pairs with the same
 * stride; width and height even. Every other layout is converted once to BGR24. */
typedef enum qvx_pixel_format {
    QVX_PIXEL_BGR24 = 1,
    QVX_PIXEL_BGRA32 = 2,
    QVX_PIXEL_GRAY8 = 3,
    QVX_PIXEL_NV12 = 4
} qvx_pixel_format;

/* One decoded frame, described by the host; the library reads it during the call only. Set struct_size to
 * sizeof(qvx_frame) (QVX_FRAME_INIT does); every field up to length must lie within struct_size.
 * stride: bytes from the start of one row to the start of the next, at least width times the bytes of a
 * pixel (for NV12, of the Y plane; the UV plane has the same stride). length: the bytes readable at pixels;
 * it must hold every row: stride * (rows - 1) + the bytes of one row, with rows = height (NV12: height * 3 / 2). */
typedef struct qvx_frame {
    uint32_t struct_size;
    int32_t pixel_format; /* a qvx_pixel_format */
    int32_t width;
    int32_t height;
    int64_t stride;
    const uint8_t* pixels;
    int64_t length;
} qvx_frame;

#define QVX_FRAME_INIT { (uint32_t)sizeof(qvx_frame), QVX_PIXEL_BGR24, 0, 0, 0, NULL, 0 }

/* One recognition of a decoded frame: the same engine call, post-processing, options (NULL: all 0) and
 * outcomes as qvx_recognize on encoded bytes that decode to the same BGR pixels, except that there is no
 * decoding (no QVX_ERR_DECODE). QVX_ERR_INVALID_ARGUMENT, with its reason in qvx_last_error(): frame, pixels,
 * saved_plate_path or out NULL; a struct_size too small for the fields up to length; an unknown pixel format;
 * a width or height of 0 or less (NV12: odd); a stride below one row; a length that does not hold every row
 * (the library never reads outside the frame); a frame whose size in bytes overflows 64 bits, or a side
 * beyond what an OpenCV matrix holds. *out as in qvx_recognize. Threads: any number at once. */
QVX_API int qvx_recognize_frame(const qvx_frame* frame, const char* saved_plate_path,
                                const qvx_recognition_options* options, qvx_results** out);

/* ---- Vehicle passes: one voted reading per plate seen across frames ------------------------------------ */

/* The settings of a tracker; struct_size as in the other structs, and 0 in a field (or a field beyond
 * struct_size) takes its default.
 * close_after_frames: a pass closes once this many frames went by without its plate (default 10).
 * min_overlap: the least overlap (intersection over union, 0 to 1) of a plate's rectangle with where the
 *   pass's plate is expected, from its last rectangle and its motion, for the plate to join it (default 0.1).
 * max_reading_distance: the largest share (0 to 1) of differing characters between a plate's class and
 *   serial numbers and the pass's voted ones for it to join (default 0.5); only numbers that both read with
 *   a confidence of 0.3 or more are compared.
 * min_frames: a pass seen in fewer frames is dropped when it closes (default 1). */
typedef struct qvx_tracker_settings {
    uint32_t struct_size;
    int32_t close_after_frames;
    float min_overlap;
    float max_reading_distance;
    int32_t min_frames;
} qvx_tracker_settings;

#define QVX_TRACKER_SETTINGS_INIT { (uint32_t)sizeof(qvx_tracker_settings), 0, 0.0f, 0.0f, 0 }

/* One closed vehicle pass. Texts belong to the list it was read from. */
typedef struct qvx_pass {
    uint32_t struct_size;          /* the bytes written: min(pass_size, sizeof(qvx_pass)) */
    int32_t frame_count;           /* frames in which the plate was seen */
    const char* plate_number;      /* the voted areas joined as in a single reading */
    float conf;                    /* the mean of the four voted area confidences */
    int32_t agreeing_frames;       /* frames whose reading equals the voted one in all four areas */
    const char* area_plates[4];    /* voted region, class number, kana, serial number */
    float area_confidences[4];     /* per area: the confidence-weighted share of the winning characters times
                                      the mean confidence of the frames that agree on the area */
    int64_t first_frame;
    int64_t last_frame;
    double first_timestamp_ms;
    double last_timestamp_ms;
    int64_t best_frame;            /* the frame of the most confident single reading */
    int32_t best_rect[4];          /* its plate rectangle: x, y, width, height */
    float best_conf;
    int32_t reserved;
} qvx_pass;

typedef struct qvx_tracker qvx_tracker;
typedef struct qvx_passes qvx_passes;

/* A new tracker with settings (NULL: every default); freed with qvx_tracker_free. QVX_ERR_INVALID_ARGUMENT:
 * out NULL, a struct_size below 4, a negative gap or frame count, or an overlap or distance outside 0 to 1.
 * A tracker is used by one thread at a time. */
QVX_API int qvx_tracker_create(const qvx_tracker_settings* settings, qvx_tracker** out);
/* Frees a tracker and the passes it still holds; NULL is ignored. */
QVX_API void qvx_tracker_free(qvx_tracker* tracker);

/* Feeds the plates of one frame (results may be NULL for a frame with no recognition, which still counts
 * for the gap). frame_index must grow from call to call (QVX_ERR_OUT_OF_RANGE otherwise); timestamp_ms is
 * kept for the passes. Passes whose gap is reached close and wait for qvx_tracker_take_closed. */
QVX_API int qvx_tracker_feed(qvx_tracker* tracker, int64_t frame_index, double timestamp_ms,
                             const qvx_results* results);
/* Closes every open pass, at the end of the input. */
QVX_API int qvx_tracker_flush(qvx_tracker* tracker);
/* Hands out the closed passes, in the order they closed, and forgets them; *out is a list (possibly empty)
 * freed with qvx_passes_free. */
QVX_API int qvx_tracker_take_closed(qvx_tracker* tracker, qvx_passes** out);

/* Reading a list of passes as with qvx_results: count, then each pass into a qvx_pass of pass_size bytes
 * (at least 8; the fields both sides know are written, later ones zeroed). */
QVX_API int qvx_passes_count(const qvx_passes* passes, int32_t* out_count);
QVX_API int qvx_passes_get(const qvx_passes* passes, int32_t index, qvx_pass* out_pass, size_t pass_size);
QVX_API void qvx_passes_free(qvx_passes* passes);

#ifdef __cplusplus
}
#endif

#endif
