/* Qorvax.Core C ABI: plate recognition from encoded image bytes, for any language that calls C.
 *
 * Every call returns an int status (QVX_OK or a negative qvx_status); on failure qvx_last_error()
 * gives a text for the calling thread. Texts are UTF-8, NUL-terminated. Objects handed out by the
 * library are freed by the caller with the matching qvx_*_free. */
#ifndef QORVAX_QORVAX_H
#define QORVAX_QORVAX_H

#include <stddef.h>
#include <stdint.h>

#include "qorvax/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 2: recognition calls report engine and image failures by status (they returned QVX_OK with an empty
 * list in version 1); QVX_ERR_NO_ENGINE, QVX_ERR_ENGINE_FAULT, QVX_ERR_ENGINE_REFUSED and the fault count
 * and refusal calls are new. Every version 1 status keeps its value. */
#define QVX_ABI_VERSION 2

typedef enum qvx_status {
    QVX_OK = 0,
    QVX_ERR_INVALID_ARGUMENT = -1, /* a null pointer or a negative count where one is not allowed */
    QVX_ERR_OUT_OF_RANGE = -2,     /* a count or index beyond what the call accepts */
    QVX_ERR_TEXT_TOO_LONG = -3,    /* a path over 255 bytes or a model name over 127 bytes */
    QVX_ERR_DECODE = -4,           /* image bytes that give no image: zero-length, or refused by the decoder */
    QVX_ERR_ENGINE = -5,           /* an engine failure that the binding does not contain */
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

QVX_API int qvx_abi_version(void);
/* The last error text of the calling thread; never NULL ("" when there is none). */
QVX_API const char* qvx_last_error(void);

/* Loads the CPU (is_cuda 0) or GPU engine found beside the core library, or under engine_root
 * (the folder holding fastdeploy_cpu/ and fastdeploy_gpu/; NULL means beside the core library).
 * *out_loaded is 1 when the engine is usable. */
QVX_API int qvx_initialize(int is_cuda, int* out_loaded);
QVX_API int qvx_initialize_from(const char* engine_root, int is_cuda, int* out_loaded);

/* Loads models; *out_rc is 0, 200, 201 or the engine's own code. On 0 one warm-up recognition runs.
 * Refused before the engine is called: a model_dir over 255 bytes or a model name over 127 bytes
 * (QVX_ERR_TEXT_TOO_LONG), a negative count or a NULL text (QVX_ERR_INVALID_ARGUMENT). */
QVX_API int qvx_modelize(const char* model_dir, int32_t num_models, const char* const* model_names,
                         int32_t* out_rc);

/* One plate, calibrated. Texts are owned by the qvx_results they came from. */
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

typedef struct qvx_results qvx_results;

/* The three recognition calls. bytes/length: the encoded image; length QVX_NO_IMAGE for no array.
 * saved_plate_path: handed to the engine unchanged; "" when there is none.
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
 * *out is set to a list that the caller frees with qvx_results_free on QVX_OK, and to NULL otherwise.
 * Thread safety: any number of recognition calls may run at once on different threads. */
QVX_API int qvx_jp_plate_recognition(const uint8_t* bytes, int64_t length, const char* saved_plate_path,
                                     int detect_attr, int detect_plate_color, int verify_bad_plate,
                                     qvx_results** out);
QVX_API int qvx_jp_plate_recognition_with_time(const uint8_t* bytes, int64_t length,
                                               const char* saved_plate_path, int is_night, int from_alpr,
                                               int detect_attr, int detect_plate_color, int verify_bad_plate,
                                               qvx_results** out);
QVX_API int qvx_debug_jp_plate_recognition(const uint8_t* bytes, int64_t length, const char* saved_plate_path,
                                           int detect_attr, int detect_plate_color, qvx_results** out);

QVX_API int qvx_results_count(const qvx_results* results, int32_t* out_count);
QVX_API int qvx_results_processing_time(const qvx_results* results, int32_t* out_ms);
/* 1 for every list a recognition call hands out (bytes that give no image fail the call with
 * QVX_ERR_DECODE); kept for hosts of ABI version 1. */
QVX_API int qvx_results_decoded(const qvx_results* results, int32_t* out_decoded);
QVX_API int qvx_results_get(const qvx_results* results, int32_t index, qvx_plate* out_plate);
QVX_API void qvx_results_free(qvx_results* results);

/* Car attribute of the image: *out_label is the class, or -1 when there is none; 0 when the engine threw a
 * C++ standard exception, which the library contains. The bytes go to the engine whatever they decode to;
 * zero-length input or input that OpenCV's decoder rejects with an error gives QVX_ERR_DECODE, no engine
 * or no models (or an engine without detect_car_attr) QVX_ERR_NO_ENGINE, a hardware fault inside the
 * engine QVX_ERR_ENGINE_FAULT, a refused engine QVX_ERR_ENGINE_REFUSED and an engine failure that the
 * library does not contain QVX_ERR_ENGINE. */
QVX_API int qvx_detect_car_attr(const uint8_t* bytes, int64_t length, int32_t* out_label,
                                int32_t* out_processing_time);

/* Whether the bytes decode to an image with the library's own decoder: *out_decoded 1 or 0 (zero-length
 * input gives 0). Added in ABI version 1 for hosts that check their input before a car-attribute call. */
QVX_API int qvx_image_decodes(const uint8_t* bytes, int64_t length, int32_t* out_decoded);

/* Hardware faults (signals) inside the engine that the library contained, in any engine call, since the
 * process started; the count only grows. */
QVX_API int qvx_engine_fault_count(uint64_t* out_count);

/* refuse 1: from the next contained hardware fault on, the engine is refused: recognition and car-attribute
 * calls fail with QVX_ERR_ENGINE_REFUSED without calling it, until qvx_modelize loads the models again
 * (the engine's update returns 0). refuse 0 (the default): faults are counted only, and a refusal in force
 * is lifted. */
QVX_API int qvx_set_refuse_engine_after_fault(int refuse);
/* *out_refused 1 while the engine is refused, 0 otherwise. */
QVX_API int qvx_engine_refused(int32_t* out_refused);

/* Regions whose confidence is lowered; each entry is cut to its low 16 bits. 32768 entries or more
 * are refused with QVX_ERR_OUT_OF_RANGE and the previous list stays. (NULL, 0) sets an empty list. */
QVX_API int qvx_set_down_prov_conf(const int32_t* province_ids, int64_t count);

/* The result's own operations on its values, so that every language computes them alike.
 * gen: rebuilds the plate text (freed with qvx_string_free; out_plate_number may be NULL) and conf,
 * adjusting area_confidences; a NULL area text counts as an empty one.
 * valid: lowers the area confidences and recomputes *inout_conf when one is below 0.1. */
QVX_API int qvx_result_gen(const char* const area_plates[4], float area_confidences[4], int is_tilted,
                           float* out_conf, char** out_plate_number);
QVX_API int qvx_result_valid(float area_confidences[4], float* inout_conf);
QVX_API void qvx_string_free(char* text);

#ifdef __cplusplus
}
#endif

#endif
