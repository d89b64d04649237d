/* The C side of python/bench_overhead.py: what a C program pays for one image (the recognition call, then
 * reading every plate and copying its texts, then freeing the list), and a timed stand-in for the two
 * recognition calls that the benchmark puts in place of the real ones under Reader.recognize, so that the
 * time inside the C call is measured in C, with the same clock as the Python side (CLOCK_MONOTONIC). */
#include <stdint.h>
#include <string.h>
#include <time.h>

#include "qorvax/qorvax.h"

static _Thread_local int64_t last_call_ns;
/* Where bench_c_image leaves the bytes of text it copied, so that the compiler keeps the copying. */
static volatile size_t text_bytes_read;

static int64_t now_ns(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

int bench_timed_recognize(const uint8_t* bytes, int64_t length, const char* saved_plate_path,
                          const qvx_recognition_options* options, qvx_results** out)
{
    const int64_t start = now_ns();
    const int status = qvx_recognize(bytes, length, saved_plate_path, options, out);
    last_call_ns = now_ns() - start;
    return status;
}

int bench_timed_recognize_frame(const qvx_frame* frame, const char* saved_plate_path,
                                const qvx_recognition_options* options, qvx_results** out)
{
    const int64_t start = now_ns();
    const int status = qvx_recognize_frame(frame, saved_plate_path, options, out);
    last_call_ns = now_ns() - start;
    return status;
}

/* Nanoseconds of this thread's last timed recognition call. */
int64_t bench_last_call_ns(void) { return last_call_ns; }

static size_t copy_text(const char* text, char* into, size_t at)
{
    const size_t length = text ? strlen(text) : 0;
    if (length > 0 && at + length < 4096) memcpy(into + at, text, length);
    return at + length;
}

/* One image as a C program reads it: frame (when not NULL) or bytes. Returns the plate count, or the
 * failing status. *out_call_ns: the recognition call alone; *out_total_ns: the call, reading and freeing. */
int bench_c_image(const uint8_t* bytes, int64_t length, const qvx_frame* frame,
                  const qvx_recognition_options* options, int64_t* out_call_ns, int64_t* out_total_ns)
{
    static _Thread_local char texts[4096];
    const int64_t start = now_ns();
    qvx_results* results = NULL;
    const int status = frame ? qvx_recognize_frame(frame, "", options, &results)
                             : qvx_recognize(bytes, length, "", options, &results);
    const int64_t returned = now_ns();
    if (status != QVX_OK) return status;
    int32_t count = 0;
    int32_t milliseconds = 0;
    qvx_results_count(results, &count);
    qvx_results_processing_time(results, &milliseconds);
    size_t at = 0;
    for (int32_t index = 0; index < count; ++index) {
        qvx_plate plate;
        qvx_results_get_plate(results, index, &plate, sizeof plate);
        at = copy_text(plate.plate_number, texts, at);
        for (int area = 0; area < 4; ++area) {
            at = copy_text(plate.area_plates[area], texts, at);
            at = copy_text(plate.character_rect[area], texts, at);
        }
    }
    qvx_results_free(results);
    *out_total_ns = now_ns() - start;
    *out_call_ns = returned - start;
    text_bytes_read = at + (size_t)milliseconds;
    return count;
}
