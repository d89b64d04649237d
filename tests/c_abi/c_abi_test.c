/* The C ABI from a C program: statuses and last-error texts, refused texts, gen and valid, what each
 * recognition outcome returns, the refusal of a faulted engine, and a whole recognition over the scripted
 * engine driven by script files. Exit status 0 when every check passed. */
#define _POSIX_C_SOURCE 200809L

#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "qorvax/qorvax.h"

/* Uses the library as a C host would and reports through the exit status. Failed checks add to one
   counter and do not stop the run, so a single run shows them all; main turns the counter into
   status 1, while a failed setup gives 2. To choose how the engine behaves, a test writes a script
   file into a temporary folder and passes its name to qvx_modelize as a model, after initialising
   the scripted engine. Engine state is shared by the whole process, so the order of the tests in
   main matters. */
static int failures = 0;

/* The do-while wrapper makes the macro a single statement, so it can be the body of a loop without
   braces. The last error is read after the condition has run, so the message belongs to the call
   being checked. */
#define CHECK(cond)                                                                                    \
    do {                                                                                               \
        if (!(cond)) {                                                                                 \
            fprintf(stderr, "%s:%d: check failed: %s (last error: %s)\n", __FILE__, __LINE__, #cond,   \
                    qvx_last_error());                                                                 \
            ++failures;                                                                                \
        }                                                                                              \
    } while (0)

/* The scores are floats, and values such as 0.925 have no exact binary form; the tolerance is
   still far below the smallest change the tests look for, 0.015. */
#define CHECK_NEAR(a, b) CHECK(fabs((double)(a) - (double)(b)) < 5e-4)

/* mkdtemp replaces the X characters in place, so this must be a writable array and not a pointer
   to a literal. The path is usable only after main has made that call. */
static char work_dir[] = "/tmp/qvx-c-abi-XXXXXX";

/* Mode "w" replaces an existing file, which lets successive cases reuse one script name. The
   process ends if the file cannot be opened, since the checks that follow would run without their
   script. */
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

/* Writes the lowest byte first whatever the host's byte order, so 54 in four bytes becomes 54, 0,
   0, 0. Going byte by byte also allows unaligned targets such as offset 2. Keep bytes at 4 or
   less, because a shift by 32 is undefined for a 32-bit value. */
static void put_le(uint8_t* p, uint32_t v, int bytes) {
    int i;
    for (i = 0; i < bytes; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

/* A 24-bit BMP of width x height, all pixels (b, g, r); the caller frees it. */
static uint8_t* make_bmp(int width, int height, uint8_t b, uint8_t g, uint8_t r, int64_t* out_length) {
    /* BMP rows are padded to a multiple of four bytes: a width of 7 needs 21 bytes and takes 24,
       while a width of 8 needs exactly 24. */
    const uint32_t row = (uint32_t)((width * 3 + 3) & ~3);
    /* 54 is the 14-byte file header plus the 40-byte info header, so an 8 x 8 image takes 54 + 24
       * 8 = 246 bytes. */
    const uint32_t size = 54 + row * (uint32_t)height;
    /* Zeroed memory supplies the header fields not written below, among them the compression
       field, where 0 means uncompressed, and any row padding. */
    uint8_t* bmp = calloc(size, 1);
    int x, y;
    bmp[0] = 'B';
    bmp[1] = 'M';
    put_le(bmp + 2, size, 4);
    put_le(bmp + 10, 54, 4);
    put_le(bmp + 14, 40, 4);
    put_le(bmp + 18, (uint32_t)width, 4);
    /* A positive height means the rows are stored bottom up. That makes no difference here, as all
       pixels are equal. */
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

/* Answers through its return value, NULL for success, and not through CHECK, so the failure
   counter is touched by the main thread only. */
static void* fail_in_other_thread(void* arg) {
    int32_t count;
    (void)arg;
    if (qvx_results_count(NULL, &count) != QVX_ERR_INVALID_ARGUMENT || qvx_last_error()[0] == '\0') {
        return (void*)1;
    }
    return NULL;
}

static void test_errors_and_last_error(void) {
    /* Static, which keeps 128 KiB off the stack and fills the array with zeros. */
    static int32_t many[32768];
    int32_t count = 0;
    pthread_t thread;
    /* Starts as a failure value, so a thread that never ran cannot pass for one that succeeded. */
    void* thread_result = (void*)1;

    CHECK(qvx_abi_version() == QVX_ABI_VERSION);
    /* Holds only while no call on this thread has failed, so this check has to come before the
       deliberate failures below. */
    CHECK(qvx_last_error() != NULL && qvx_last_error()[0] == '\0');

    CHECK(qvx_results_count(NULL, &count) == QVX_ERR_INVALID_ARGUMENT);
    CHECK(strstr(qvx_last_error(), "results") != NULL);
    /* One more than the limit; the message has to name the limit itself, 32767. */
    CHECK(qvx_set_down_prov_conf(many, 32768) == QVX_ERR_OUT_OF_RANGE);
    CHECK(strstr(qvx_last_error(), "32767") != NULL);
    CHECK(qvx_set_down_prov_conf(NULL, 3) == QVX_ERR_INVALID_ARGUMENT);
    CHECK(qvx_set_down_prov_conf(many, -1) == QVX_ERR_INVALID_ARGUMENT);
    CHECK(qvx_set_down_prov_conf(many, 32767) == QVX_OK);
    /* A successful call clears the text left by the failures before it. */
    CHECK(qvx_last_error()[0] == '\0');
    /* NULL is fine when the length is 0, though the same pointer with length 3 was refused above. */
    CHECK(qvx_set_down_prov_conf(NULL, 0) == QVX_OK);

    /* The last error belongs to the thread that failed. */
    CHECK(pthread_create(&thread, NULL, fail_in_other_thread, NULL) == 0);
    CHECK(pthread_join(thread, &thread_result) == 0);
    CHECK(thread_result == NULL);
    CHECK(qvx_last_error()[0] == '\0');

    /* Both free functions must accept NULL; there is no status to check, only that the program
       carries on. */
    qvx_results_free(NULL);
    qvx_string_free(NULL);
}

static void test_gen_and_valid(void) {
    const char* texts[4] = {"12", "500", "", "1234"};
    float c[4] = {0.9f, 0.95f, 0.9f, 0.95f};
    float conf = -1.0f;
    char* plate = NULL;

    /* The texts are joined in order with a space for the empty third one, giving "12500 1234". The
       confidence is the mean of the scores: (0.9 + 0.95 + 0.9 + 0.95) / 4 = 0.925. */
    CHECK(qvx_result_gen(texts, c, 0, &conf, &plate) == QVX_OK);
    CHECK(plate != NULL && strcmp(plate, "12500 1234") == 0);
    CHECK_NEAR(conf, 0.925f);
    qvx_string_free(plate);

    /* The score array is written as well as read, so it is filled afresh before each call. */
    c[0] = 0.9f; c[1] = 0.95f; c[2] = 0.9f; c[3] = 0.95f;
    /* With the flag set the first score drops by 0.015 to 0.885, and 0.91 is the earlier mean less
       the same 0.015. The plate text is optional: NULL means the caller does not want it. */
    CHECK(qvx_result_gen(texts, c, 1, &conf, NULL) == QVX_OK);
    CHECK_NEAR(c[0], 0.885f);
    CHECK_NEAR(conf, 0.91f);

    /* One very low score pulls the others down: 0.05 stays, while the first 0.9 becomes 0.3. The
       expected 0.2375 is the mean of 0.3, 0.05, 0.3 and 0.3, so the incoming 0.7 does not survive. */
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
    /* A marker that must never be dereferenced; it lets the check further down prove that a
       refused call sets the handle to NULL. */
    qvx_results* results = (qvx_results*)1;
    int64_t length = 0;
    uint8_t* bmp = make_bmp(8, 8, 0, 0, 0, &length);

    /* 256 characters are one over the folder limit, and the 128 below are one over the limit for a
       name. */
    memset(long_dir, 'd', 256);
    long_dir[256] = '\0';
    memset(long_name, 'n', 128);
    long_name[128] = '\0';
    names[0] = "a.onnx";

    CHECK(qvx_modelize(long_dir, 1, names, &rc) == QVX_ERR_TEXT_TOO_LONG);
    CHECK(strstr(qvx_last_error(), "255") != NULL);
    /* A refused call leaves the engine's return code untouched, so callers must look at the status
       first. */
    CHECK(rc == -99);
    names[0] = long_name;
    CHECK(qvx_modelize("/models", 1, names, &rc) == QVX_ERR_TEXT_TOO_LONG);
    CHECK(strstr(qvx_last_error(), "127") != NULL);
    CHECK(qvx_modelize("/models", -1, names, &rc) == QVX_ERR_INVALID_ARGUMENT);

    /* The path for the saved plate is refused at the same length as the model folder. */
    CHECK(qvx_jp_plate_recognition(bmp, length, long_dir, 0, 0, 0, &results) == QVX_ERR_TEXT_TOO_LONG);
    CHECK(results == NULL);
    free(bmp);
}

/* The values come back in test_recognition: the header line gives the rectangle 10, 20, 300, 150
   and the aligned size 240 x 120, the attrs line the label ids 4, 5 and 2, and car_attr the label
   4. */
static const char* kPlateScript =
    "count 1\n"
    "header 0 10 20 240 120 300 150\n"
    "attrs 0 4 5 2 1 1\n"
    "cand 0 0 12 0.95 10 10 60 40\n"
    "cand 0 5 3 0.9 10 60 40 50\n"
    "car_attr 4\n";

/* One recognition outcome: the engine state a row sets up, the input, and what the call must report. */
enum engine_setup { ENGINE_NEVER_LOADED, ENGINE_FOLDER_MISSING, ENGINE_SCRIPTED };
/* An empty input keeps a real pointer with length 0, while the null one claims 10 bytes. They are
   separate kinds because they end in different statuses, a decode error and an invalid argument. */
enum input_kind { INPUT_IMAGE, INPUT_TEXT, INPUT_EMPTY, INPUT_NULL_BYTES, INPUT_NEGATIVE_LENGTH, INPUT_NULL_PATH,
                  INPUT_NULL_OUT };

struct outcome_case {
    const char* name;
    enum engine_setup setup;
    const char* script; /* for ENGINE_SCRIPTED */
    enum input_kind input;
    int status;
    int32_t plates;         /* on QVX_OK */
    const char* error_has;  /* part of the last error; "" when it must be empty */
    uint64_t faults_added;  /* contained hardware faults the call adds */
};

/* Exceptions and hardware faults share one status; only the hardware ones raise the fault counter.
   A negative plate count is no error and gives an empty list. */
static const struct outcome_case kOutcomeCases[] = {
    /* The first two rows need a binding that never loaded an engine: they run first in the process. */
    {"engine_never_loaded", ENGINE_NEVER_LOADED, NULL, INPUT_IMAGE, QVX_ERR_NO_ENGINE, 0, "modelize", 0},
    {"engine_folder_missing", ENGINE_FOLDER_MISSING, NULL, INPUT_IMAGE, QVX_ERR_NO_ENGINE, 0, "modelize", 0},
    {"no_plates", ENGINE_SCRIPTED, "count 0\n", INPUT_IMAGE, QVX_OK, 0, "", 0},
    {"negative_count", ENGINE_SCRIPTED, "count -3\n", INPUT_IMAGE, QVX_OK, 0, "", 0},
    {"one_plate", ENGINE_SCRIPTED, "count 1\ncand 0 0 12 0.95 10 10 60 40\n", INPUT_IMAGE, QVX_OK, 1, "", 0},
    {"engine_throws_std", ENGINE_SCRIPTED, "count 1\nfault recog throw_std\n", INPUT_IMAGE, QVX_ERR_ENGINE_FAULT, 0,
     "scripted engine failure", 0},
    {"engine_throws_other", ENGINE_SCRIPTED, "fault recog throw_other\n", INPUT_IMAGE, QVX_ERR_ENGINE_FAULT, 0,
     "not derived from std::exception", 0},
    {"engine_segv", ENGINE_SCRIPTED, "count 1\nfault recog segv\n", INPUT_IMAGE, QVX_ERR_ENGINE_FAULT, 0, "SEGV", 1},
    {"engine_illegal_instruction", ENGINE_SCRIPTED, "fault recog ill\n", INPUT_IMAGE, QVX_ERR_ENGINE_FAULT, 0, "ILL",
     1},
    /* The engine would fault if it were called: these must fail before it. */
    {"not_an_image", ENGINE_SCRIPTED, "fault recog segv\n", INPUT_TEXT, QVX_ERR_DECODE, 0, "decode", 0},
    {"zero_length", ENGINE_SCRIPTED, "fault recog segv\n", INPUT_EMPTY, QVX_ERR_DECODE, 0, "empty", 0},
    {"null_bytes_with_length", ENGINE_SCRIPTED, "fault recog segv\n", INPUT_NULL_BYTES, QVX_ERR_INVALID_ARGUMENT, 0,
     "null", 0},
    {"negative_length", ENGINE_SCRIPTED, "fault recog segv\n", INPUT_NEGATIVE_LENGTH, QVX_ERR_INVALID_ARGUMENT, 0,
     "negative", 0},
    {"null_path", ENGINE_SCRIPTED, "fault recog segv\n", INPUT_NULL_PATH, QVX_ERR_INVALID_ARGUMENT, 0,
     "saved_plate_path", 0},
    {"null_out", ENGINE_SCRIPTED, "fault recog segv\n", INPUT_NULL_OUT, QVX_ERR_INVALID_ARGUMENT, 0, "out", 0},
};

/* Loads `script` as the engine's model, which also runs the warm-up recognition on it. */
static void load_script(const char* script) {
    const char* names[1] = {"outcome.script"};
    int32_t rc = -1;
    write_file("outcome.script", script);
    /* Must succeed even for a script that makes recognition fault: trouble in the warm-up does not
       fail the load. */
    CHECK(qvx_modelize(work_dir, 1, names, &rc) == QVX_OK && rc == 0);
}

/* The counter runs on for the whole process, so callers compare two readings and never rely on an
   absolute value. */
static uint64_t fault_count(void) {
    uint64_t count = 0;
    CHECK(qvx_engine_fault_count(&count) == QVX_OK);
    return count;
}

static int recognise_input(enum input_kind input, const uint8_t* image, int64_t image_length, qvx_results** out) {
    static const char text[] = "not an image at all";
    switch (input) {
    case INPUT_TEXT:
        return qvx_jp_plate_recognition((const uint8_t*)text, (int64_t)strlen(text), "", 0, 0, 0, out);
    case INPUT_EMPTY:
        return qvx_jp_plate_recognition(image, 0, "", 0, 0, 0, out);
    case INPUT_NULL_BYTES:
        return qvx_jp_plate_recognition(NULL, 10, "", 0, 0, 0, out);
    case INPUT_NEGATIVE_LENGTH:
        return qvx_jp_plate_recognition(image, -2, "", 0, 0, 0, out);
    case INPUT_NULL_PATH:
        return qvx_jp_plate_recognition(image, image_length, NULL, 0, 0, 0, out);
    case INPUT_NULL_OUT:
        /* The caller's handle is not passed at all here, so it keeps whatever value it had. */
        return qvx_jp_plate_recognition(image, image_length, "", 0, 0, 0, NULL);
    /* Leaves the switch for the plain call at the end, which also gives the function a return
       value on every path. */
    case INPUT_IMAGE:
        break;
    }
    return qvx_jp_plate_recognition(image, image_length, "", 0, 0, 0, out);
}

static void test_recognition_outcomes(void) {
    int64_t length = 0;
    uint8_t* bmp = make_bmp(32, 24, 10, 20, 30, &length);
    size_t i;
    for (i = 0; i < sizeof kOutcomeCases / sizeof kOutcomeCases[0]; ++i) {
        const struct outcome_case* c = &kOutcomeCases[i];
        qvx_results* results = (qvx_results*)&length; /* must be overwritten */
        int loaded = -1;
        int status;
        int32_t count = -1;
        uint64_t faults_before;
        if (c->setup == ENGINE_FOLDER_MISSING) {
            /* A missing folder is not a failed call: the status is QVX_OK and only the loaded flag
               tells. */
            CHECK(qvx_initialize_from("/nonexistent/engines", 0, &loaded) == QVX_OK && loaded == 0);
        } else if (c->setup == ENGINE_SCRIPTED) {
            CHECK(qvx_initialize_from(QORVAX_TEST_ENGINES_DIR "/full", 0, &loaded) == QVX_OK && loaded == 1);
            load_script(c->script);
        }
        /* Read after the script is loaded, because a script with a recognition fault already meets
           the warm-up. An earlier reading would charge that fault to rows such as not_an_image,
           which expect 0. */
        faults_before = fault_count();
        status = recognise_input(c->input, bmp, length, &results);
        /* Prints the row name instead of using CHECK, whose text would be the same for every row. */
        if (status != c->status) {
            fprintf(stderr, "%s: status %d, expected %d (%s)\n", c->name, status, c->status, qvx_last_error());
            ++failures;
        }
        /* Needs its own branch, since strstr finds an empty string in any text and would accept a
           stale error. */
        if (c->error_has[0] == '\0') {
            CHECK(qvx_last_error()[0] == '\0');
        } else if (strstr(qvx_last_error(), c->error_has) == NULL) {
            fprintf(stderr, "%s: last error \"%s\" lacks \"%s\"\n", c->name, qvx_last_error(), c->error_has);
            ++failures;
        }
        /* In the null-out row the handle still holds the marker value, so it must be neither read
           nor freed. */
        if (c->input != INPUT_NULL_OUT) {
            if (status == QVX_OK) {
                CHECK(qvx_results_count(results, &count) == QVX_OK && count == c->plates);
                qvx_results_free(results);
            } else {
                /* Every failure with a usable out pointer must leave NULL there, so a host never
                   frees a stale handle. */
                CHECK(results == NULL);
            }
        }
        if (fault_count() - faults_before != c->faults_added) {
            fprintf(stderr, "%s: %llu faults added, expected %llu\n", c->name,
                    (unsigned long long)(fault_count() - faults_before), (unsigned long long)c->faults_added);
            ++failures;
        }
    }
    free(bmp);
}

/* A host that asked for it gets the engine refused after a contained fault, until the models load again. */
static void test_refusal_after_fault(void) {
    int64_t length = 0;
    uint8_t* bmp = make_bmp(32, 24, 10, 20, 30, &length);
    qvx_results* results = NULL;
    int32_t refused = -1, label = -9, ms = -9, count = -1;
    uint64_t faults;
    int loaded = 0;

    CHECK(qvx_initialize_from(QORVAX_TEST_ENGINES_DIR "/full", 0, &loaded) == QVX_OK && loaded == 1);
    load_script("fault recog segv\ncar_attr 3\n");
    /* Switched on after the load, and the engine must still count as usable although its script
       faults in recognition. */
    CHECK(qvx_set_refuse_engine_after_fault(1) == QVX_OK);
    CHECK(qvx_engine_refused(&refused) == QVX_OK && refused == 0);

    faults = fault_count();
    CHECK(qvx_jp_plate_recognition(bmp, length, "", 0, 0, 0, &results) == QVX_ERR_ENGINE_FAULT);
    CHECK(fault_count() == faults + 1);
    CHECK(qvx_engine_refused(&refused) == QVX_OK && refused == 1);
    /* Refused without calling the engine: the scripted fault would have added to the count. */
    CHECK(qvx_jp_plate_recognition(bmp, length, "", 0, 0, 0, &results) == QVX_ERR_ENGINE_REFUSED);
    CHECK(results == NULL && strstr(qvx_last_error(), "modelize") != NULL);
    /* The refusal covers the whole engine: a fault in recognition also blocks car attributes, and
       the outputs keep their -9. */
    CHECK(qvx_detect_car_attr(bmp, length, &label, &ms) == QVX_ERR_ENGINE_REFUSED);
    CHECK(label == -9 && ms == -9);
    CHECK(fault_count() == faults + 1);

    /* Loading the models again lifts the refusal. */
    load_script("count 0\n");
    /* The new script has no fault, so the next recognition runs normally and returns an empty
       list. */
    CHECK(qvx_engine_refused(&refused) == QVX_OK && refused == 0);
    CHECK(qvx_jp_plate_recognition(bmp, length, "", 0, 0, 0, &results) == QVX_OK);
    CHECK(qvx_results_count(results, &count) == QVX_OK && count == 0);
    qvx_results_free(results);

    /* So does switching the option off; with it off a fault is counted only. */
    load_script("fault car_attr segv\n");
    /* The option is still on from above, so a fault in car attributes starts a refusal just as one
       in recognition did. */
    CHECK(qvx_detect_car_attr(bmp, length, &label, &ms) == QVX_ERR_ENGINE_FAULT);
    CHECK(qvx_engine_refused(&refused) == QVX_OK && refused == 1);
    CHECK(qvx_set_refuse_engine_after_fault(0) == QVX_OK);
    CHECK(qvx_engine_refused(&refused) == QVX_OK && refused == 0);
    /* The engine is really called again, which is why this reports a fault and not a refusal. */
    CHECK(qvx_detect_car_attr(bmp, length, &label, &ms) == QVX_ERR_ENGINE_FAULT);
    CHECK(qvx_engine_refused(&refused) == QVX_OK && refused == 0);
    /* Three in all: one in recognition and two in car attributes. The refused calls added nothing. */
    CHECK(fault_count() == faults + 3);

    CHECK(qvx_engine_fault_count(NULL) == QVX_ERR_INVALID_ARGUMENT);
    CHECK(qvx_engine_refused(NULL) == QVX_ERR_INVALID_ARGUMENT);
    free(bmp);
}

/* The growable structs: options read only as far as the host's struct_size reaches, and plates written
 * only as far as the host's plate_size reaches. */
static void test_sized_structs(void) {
    int64_t length = 0;
    uint8_t* bmp = make_bmp(32, 24, 10, 20, 30, &length);
    qvx_recognition_options options = QVX_RECOGNITION_OPTIONS_INIT;
    qvx_results* results = NULL;
    qvx_plate v1;
    /* Stands for a plate struct from a later header, 16 bytes longer than the one the library
       knows. */
    unsigned char newer[sizeof(qvx_plate) + 16];
    int32_t rc = -1;
    const char* names[1] = {"bad.script"};
    size_t i;
    struct {
        uint32_t struct_size;
        int use_options;
        int32_t is_bad_plate;
    } rows[] = {
        {(uint32_t)sizeof(qvx_recognition_options), 1, 1},
        /* A host whose struct ends before verify_bad_plate: the flag there is not read. */
        {(uint32_t)offsetof(qvx_recognition_options, verify_bad_plate), 1, 0},
        {0, 0, 0},
    };

    /* A bad plate, reported as one only when the call verifies it. */
    write_file("bad.script", "count 1\nattrs 0 4 5 2 0 0\ncand 0 0 12 0.95 10 10 60 40\n");
    CHECK(qvx_modelize(work_dir, 1, names, &rc) == QVX_OK && rc == 0);
    /* Set for all rows, so the 0 expected in the second row can only come from the shorter
       struct_size. The third row passes NULL options and gets the default, no verification. */
    options.verify_bad_plate = 1;
    for (i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        qvx_plate plate;
        int32_t count = -1;
        options.struct_size = rows[i].struct_size;
        CHECK(qvx_recognize(bmp, length, "", rows[i].use_options ? &options : NULL, &results) == QVX_OK);
        CHECK(qvx_results_count(results, &count) == QVX_OK && count == 1);
        CHECK(qvx_results_get(results, 0, &plate) == QVX_OK);
        if (plate.is_bad_plate != rows[i].is_bad_plate) {
            fprintf(stderr, "options row %u: is_bad_plate %d\n", (unsigned)i, (int)plate.is_bad_plate);
            ++failures;
        }
        qvx_results_free(results);
    }
    /* A size this small is refused and not treated as an options struct without fields. */
    options.struct_size = 2;
    results = (qvx_results*)&length;
    CHECK(qvx_recognize(bmp, length, "", &options, &results) == QVX_ERR_INVALID_ARGUMENT);
    CHECK(results == NULL && strstr(qvx_last_error(), "struct_size") != NULL);

    /* A plate for a newer header: the fields both know, then zeros. */
    CHECK(qvx_recognize(bmp, length, "", NULL, &results) == QVX_OK);
    /* The non-zero fill makes bytes that the library leaves alone visible; the tail has to be
       zeroed by the call itself. */
    memset(newer, 0xab, sizeof newer);
    CHECK(qvx_results_get(results, 0, &v1) == QVX_OK);
    CHECK(qvx_results_get_plate(results, 0, (qvx_plate*)newer, sizeof newer) == QVX_OK);
    CHECK(memcmp(newer, &v1, QVX_PLATE_SIZE_V1) == 0);
    for (i = QVX_PLATE_SIZE_V1; i < sizeof newer; ++i) CHECK(newer[i] == 0);
    /* Anything shorter than the first version of the struct is refused and not filled in part. */
    CHECK(qvx_results_get_plate(results, 0, &v1, QVX_PLATE_SIZE_V1 - 8) == QVX_ERR_INVALID_ARGUMENT);
    CHECK(qvx_results_get_plate(results, 1, &v1, sizeof v1) == QVX_ERR_OUT_OF_RANGE);
    qvx_results_free(results);

    /* An update that throws is an engine fault, not an internal one. */
    write_file("bad.script", "fault update throw_std\n");
    rc = -99;
    /* Unlike a fault in the warm-up, an exception in the update does fail the load, and rc keeps
       its -99. */
    CHECK(qvx_modelize(work_dir, 1, names, &rc) == QVX_ERR_ENGINE_FAULT);
    CHECK(rc == -99 && strstr(qvx_last_error(), "scripted engine failure") != NULL);
    free(bmp);
}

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
    /* With one plate, index 1 is the first past the end; the next line tries the other side, -1. */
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
    /* Rebuilds the number from its parts and compares it with the whole, so the test does not
       depend on which characters the scripted candidates stand for. */
    for (k = 0; k < 4; ++k) {
        CHECK(plate.area_plates[k] != NULL && plate.character_rect[k] != NULL);
        strcat(joined, plate.area_plates[k][0] != '\0' ? plate.area_plates[k] : " ");
    }
    CHECK(strcmp(plate.plate_number, joined) == 0);
    qvx_results_free(results);

    /* Bytes that are no image fail the call; no list is handed out. */
    CHECK(qvx_jp_plate_recognition_with_time((const uint8_t*)text, (int64_t)strlen(text), "", 1, 0, 0, 0, 0,
                                             &results) == QVX_ERR_DECODE);
    CHECK(results == NULL);

    /* No array at all: the black 50x50 image is recognised. */
    CHECK(qvx_debug_jp_plate_recognition(NULL, QVX_NO_IMAGE, "", 0, 0, &results) == QVX_OK);
    CHECK(qvx_results_decoded(results, &decoded) == QVX_OK && decoded == 1);
    CHECK(qvx_results_count(results, &count) == QVX_OK && count == 1);
    qvx_results_free(results);

    CHECK(qvx_image_decodes(bmp, length, &decoded) == QVX_OK && decoded == 1);
    /* Here undecodable or empty bytes are an answer and not an error: the status stays QVX_OK and
       decoded becomes 0, while recognition fails on the same text. */
    CHECK(qvx_image_decodes((const uint8_t*)text, 5, &decoded) == QVX_OK && decoded == 0);
    CHECK(qvx_image_decodes(bmp, 0, &decoded) == QVX_OK && decoded == 0);

    CHECK(qvx_detect_car_attr(bmp, length, &label, &time_ms) == QVX_OK);
    CHECK(label == 4 && time_ms >= 0);
    CHECK(qvx_detect_car_attr(bmp, 0, &label, &time_ms) == QVX_ERR_DECODE);

    write_file("faulty.script", "fault car_attr throw_other\n");
    names[0] = "faulty.script";
    /* Only the car-attribute entry is scripted to throw, so the load and its warm-up recognition
       go through. */
    CHECK(qvx_modelize(work_dir, 1, names, &rc) == QVX_OK && rc == 0);
    /* The status differs from recognition, where an exception of this kind gives
       QVX_ERR_ENGINE_FAULT. */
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
    /* Runs first because it expects an empty last error before anything has failed. */
    test_errors_and_last_error();
    /* Before any other test loads an engine: its first rows need a binding that never loaded one. */
    test_recognition_outcomes();
    test_refusal_after_fault();
    test_sized_structs();
    test_gen_and_valid();
    test_refused_texts();
    test_recognition();

    /* rmdir removes only an empty folder, so each script name used by a test needs its own unlink
       here. */
    snprintf(path, sizeof path, "%s/plate.script", work_dir);
    unlink(path);
    snprintf(path, sizeof path, "%s/faulty.script", work_dir);
    unlink(path);
    snprintf(path, sizeof path, "%s/outcome.script", work_dir);
    unlink(path);
    snprintf(path, sizeof path, "%s/bad.script", work_dir);
    unlink(path);
    rmdir(work_dir);
    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    return 0;
}
