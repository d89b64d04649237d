/* The C ABI from a C program: statuses and last-error texts, refused texts, gen and valid, and a whole
 * recognition over the scripted engine driven by a script file. Exit status 0 when every check passed. */
#define _POSIX_C_SOURCE 200809L

#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "qorvax/qorvax.h"

static int failures = 0;

#define CHECK(cond)                                                                                    \
    do {                                                                                               \
        if (!(cond)) {                                                                                 \
            fprintf(stderr, "%s:%d: check failed: %s (last error: %s)\n", __FILE__, __LINE__, #cond,   \
                    qvx_last_error());                                                                 \
            ++failures;                                                                                \
        }                                                                                              \
    } while (0)

#define CHECK_NEAR(a, b) CHECK(fabs((double)(a) - (double)(b)) < 5e-4)

static char work_dir[] = "/tmp/qvx-c-abi-XXXXXX";

static void write_file(const char* name, const char* text) {
    char path[512];
    FILE* f;
    snprintf(path, sizeof path, "%s/%s", work_dir, name);
    f = fopen(path, "w");
    if (f == NULL) {
        perror(path);
        exit(2);
    }
    fputs(text, f);
    fclose(f);
}

static void put_le(uint8_t* p, uint32_t v, int bytes) {
    int i;
    for (i = 0; i < bytes; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

/* A 24-bit BMP of width x height, all pixels (b, g, r); the caller frees it. */
static uint8_t* make_bmp(int width, int height, uint8_t b, uint8_t g, uint8_t r, int64_t* out_length) {
    const uint32_t row = (uint32_t)((width * 3 + 3) & ~3);
    const uint32_t size = 54 + row * (uint32_t)height;
    uint8_t* bmp = calloc(size, 1);
    int x, y;
    bmp[0] = 'B';
    bmp[1] = 'M';
    put_le(bmp + 2, size, 4);
    put_le(bmp + 10, 54, 4);
    put_le(bmp + 14, 40, 4);
    put_le(bmp + 18, (uint32_t)width, 4);
    put_le(bmp + 22, (uint32_t)height, 4);
    put_le(bmp + 26, 1, 2);
    put_le(bmp + 28, 24, 2);
    put_le(bmp + 34, row * (uint32_t)height, 4);
    for (y = 0; y < height; ++y) {
        for (x = 0; x < width; ++x) {
            uint8_t* px = bmp + 54 + row * (uint32_t)y + (uint32_t)x * 3;
            px[0] = b;
            px[1] = g;
            px[2] = r;
        }
    }
    *out_length = size;
    return bmp;
}

static void* fail_in_other_thread(void* arg) {
    int32_t count;
    (void)arg;
    if (qvx_results_count(NULL, &count) != QVX_ERR_INVALID_ARGUMENT || qvx_last_error()[0] == '\0') {
        return (void*)1;
    }
    return NULL;
}

static void test_errors_and_last_error(void) {
    static int32_t many[32768];
    int32_t count = 0;
    pthread_t thread;
    void* thread_result = (void*)1;

    CHECK(qvx_abi_version() == QVX_ABI_VERSION);
    CHECK(qvx_last_error() != NULL && qvx_last_error()[0] == '\0');

    CHECK(qvx_results_count(NULL, &count) == QVX_ERR_INVALID_ARGUMENT);
    CHECK(strstr(qvx_last_error(), "results") != NULL);
    CHECK(qvx_set_down_prov_conf(many, 32768) == QVX_ERR_OUT_OF_RANGE);
    CHECK(strstr(qvx_last_error(), "32767") != NULL);
    CHECK(qvx_set_down_prov_conf(NULL, 3) == QVX_ERR_INVALID_ARGUMENT);
    CHECK(qvx_set_down_prov_conf(many, -1) == QVX_ERR_INVALID_ARGUMENT);
    CHECK(qvx_set_down_prov_conf(many, 32767) == QVX_OK);
    CHECK(qvx_last_error()[0] == '\0');
    CHECK(qvx_set_down_prov_conf(NULL, 0) == QVX_OK);

    /* The last error belongs to the thread that failed. */
    CHECK(pthread_create(&thread, NULL, fail_in_other_thread, NULL) == 0);
    CHECK(pthread_join(thread, &thread_result) == 0);
    CHECK(thread_result == NULL);
    CHECK(qvx_last_error()[0] == '\0');

    qvx_results_free(NULL);
    qvx_string_free(NULL);
}

static void test_gen_and_valid(void) {
    const char* texts[4] = {"12", "500", "", "1234"};
    float c[4] = {0.9f, 0.95f, 0.9f, 0.95f};
    float conf = -1.0f;
    char* plate = NULL;

    CHECK(qvx_result_gen(texts, c, 0, &conf, &plate) == QVX_OK);
    CHECK(plate != NULL && strcmp(plate, "12500 1234") == 0);
    CHECK_NEAR(conf, 0.925f);
    qvx_string_free(plate);

    c[0] = 0.9f; c[1] = 0.95f; c[2] = 0.9f; c[3] = 0.95f;
    CHECK(qvx_result_gen(texts, c, 1, &conf, NULL) == QVX_OK);
    CHECK_NEAR(c[0], 0.885f);
    CHECK_NEAR(conf, 0.91f);

    c[0] = 0.9f; c[1] = 0.05f; c[2] = 0.9f; c[3] = 0.9f;
    conf = 0.7f;
    CHECK(qvx_result_valid(c, &conf) == QVX_OK);
    CHECK_NEAR(c[0], 0.3f);
    CHECK_NEAR(c[1], 0.05f);
    CHECK_NEAR(conf, 0.2375f);

    CHECK(qvx_result_gen(NULL, c, 0, &conf, NULL) == QVX_ERR_INVALID_ARGUMENT);
}

static void test_refused_texts(void) {
    char long_dir[300];
    char long_name[200];
    const char* names[1];
    int32_t rc = -99;
    qvx_results* results = (qvx_results*)1;
    int64_t length = 0;
    uint8_t* bmp = make_bmp(8, 8, 0, 0, 0, &length);

    memset(long_dir, 'd', 256);
    long_dir[256] = '\0';
    memset(long_name, 'n', 128);
    long_name[128] = '\0';
    names[0] = "a.onnx";

    CHECK(qvx_modelize(long_dir, 1, names, &rc) == QVX_ERR_TEXT_TOO_LONG);
    CHECK(strstr(qvx_last_error(), "255") != NULL);
    CHECK(rc == -99);
    names[0] = long_name;
    CHECK(qvx_modelize("/models", 1, names, &rc) == QVX_ERR_TEXT_TOO_LONG);
    CHECK(strstr(qvx_last_error(), "127") != NULL);
    CHECK(qvx_modelize("/models", -1, names, &rc) == QVX_ERR_INVALID_ARGUMENT);

    CHECK(qvx_jp_plate_recognition(bmp, length, long_dir, 0, 0, 0, &results) == QVX_ERR_TEXT_TOO_LONG);
    CHECK(results == NULL);
    free(bmp);
}

static const char* kPlateScript =
    "count 1\n"
    "header 0 10 20 240 120 300 150\n"
    "attrs 0 4 5 2 1 1\n"
    "cand 0 0 12 0.95 10 10 60 40\n"
    "cand 0 5 3 0.9 10 60 40 50\n"
    "car_attr 4\n";

static void test_recognition(void) {
    const char* names[1];
    int loaded = 0;
    int32_t rc = -1, count = -1, decoded = -1, ms = -1, label = -9, time_ms = -9;
    int64_t length = 0;
    uint8_t* bmp = make_bmp(64, 32, 30, 60, 90, &length);
    const char text[] = "not an image at all";
    qvx_results* results = NULL;
    qvx_plate plate;
    char joined[512];
    int k;

    CHECK(qvx_initialize_from(QORVAX_TEST_ENGINES_DIR "/full", 0, &loaded) == QVX_OK);
    CHECK(loaded == 1);
    write_file("plate.script", kPlateScript);
    names[0] = "plate.script";
    CHECK(qvx_modelize(work_dir, 1, names, &rc) == QVX_OK);
    CHECK(rc == 0);

    CHECK(qvx_jp_plate_recognition(bmp, length, "", 1, 1, 0, &results) == QVX_OK);
    CHECK(qvx_results_count(results, &count) == QVX_OK && count == 1);
    CHECK(qvx_results_decoded(results, &decoded) == QVX_OK && decoded == 1);
    CHECK(qvx_results_processing_time(results, &ms) == QVX_OK && ms >= 0);
    CHECK(qvx_results_get(results, 1, &plate) == QVX_ERR_OUT_OF_RANGE);
    CHECK(qvx_results_get(results, -1, &plate) == QVX_ERR_OUT_OF_RANGE);
    CHECK(qvx_results_get(results, 0, &plate) == QVX_OK);
    CHECK(plate.rect[0] == 10 && plate.rect[1] == 20 && plate.rect[2] == 300 && plate.rect[3] == 150);
    CHECK(plate.aligned_plate_width == 240 && plate.aligned_plate_height == 120);
    CHECK(plate.car_model_label_id == 4 && plate.car_color_label_id == 5 && plate.plate_color_label_id == 2);
    CHECK(plate.is_tilted == 1 && plate.is_bad_plate == 0);
    CHECK(plate.processing_time == 0);
    /* The plate number is the four area texts, a space standing for an empty one. */
    joined[0] = '\0';
    for (k = 0; k < 4; ++k) {
        CHECK(plate.area_plates[k] != NULL && plate.character_rect[k] != NULL);
        strcat(joined, plate.area_plates[k][0] != '\0' ? plate.area_plates[k] : " ");
    }
    CHECK(strcmp(plate.plate_number, joined) == 0);
    qvx_results_free(results);

    /* Bytes that are no image: an empty list, and the call still succeeds. */
    CHECK(qvx_jp_plate_recognition_with_time((const uint8_t*)text, (int64_t)strlen(text), "", 1, 0, 0, 0, 0,
                                             &results) == QVX_OK);
    CHECK(qvx_results_count(results, &count) == QVX_OK && count == 0);
    CHECK(qvx_results_decoded(results, &decoded) == QVX_OK && decoded == 0);
    CHECK(qvx_results_processing_time(results, &ms) == QVX_OK && ms == 0);
    qvx_results_free(results);

    /* No array at all: the black 50x50 image is recognised. */
    CHECK(qvx_debug_jp_plate_recognition(NULL, QVX_NO_IMAGE, "", 0, 0, &results) == QVX_OK);
    CHECK(qvx_results_decoded(results, &decoded) == QVX_OK && decoded == 1);
    CHECK(qvx_results_count(results, &count) == QVX_OK && count == 1);
    qvx_results_free(results);

    CHECK(qvx_image_decodes(bmp, length, &decoded) == QVX_OK && decoded == 1);
    CHECK(qvx_image_decodes((const uint8_t*)text, 5, &decoded) == QVX_OK && decoded == 0);
    CHECK(qvx_image_decodes(bmp, 0, &decoded) == QVX_OK && decoded == 0);

    CHECK(qvx_detect_car_attr(bmp, length, &label, &time_ms) == QVX_OK);
    CHECK(label == 4 && time_ms >= 0);
    CHECK(qvx_detect_car_attr(bmp, 0, &label, &time_ms) == QVX_ERR_DECODE);

    write_file("faulty.script", "fault car_attr throw_other\n");
    names[0] = "faulty.script";
    CHECK(qvx_modelize(work_dir, 1, names, &rc) == QVX_OK && rc == 0);
    CHECK(qvx_detect_car_attr(bmp, length, &label, &time_ms) == QVX_ERR_ENGINE);
    CHECK(qvx_last_error()[0] != '\0');
    free(bmp);
}

int main(void) {
    char path[512];
    if (mkdtemp(work_dir) == NULL) {
        perror("mkdtemp");
        return 2;
    }
    test_errors_and_last_error();
    test_gen_and_valid();
    test_refused_texts();
    test_recognition();

    snprintf(path, sizeof path, "%s/plate.script", work_dir);
    unlink(path);
    snprintf(path, sizeof path, "%s/faulty.script", work_dir);
    unlink(path);
    rmdir(work_dir);
    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    return 0;
}
