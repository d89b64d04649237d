// The engine call contract through the real binding and a real engine library: loading, statuses,
// argument and buffer order, flags, counts and exceptions.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/module_folder.h"
#include "engine_fixture.h"

namespace {

using Engine_Binding = EngineTest;

// Asks the library the binding itself holds, not the test's own handle, so the answer shows which
// build initialize_from opened. A library without the symbol gives an empty string. Call it only
// after a load: on glibc a null handle makes dlsym search the whole process.
const char* loaded_variant(const FastDeployAPI& api) {
    auto variant = reinterpret_cast<const char* (*)()>(dlsym(api.library.load(), "qvx_se_variant"));
    return variant ? variant() : "";
}

TEST_F(Engine_Binding, InitializeLoadsTheChosenBuild) {
    // The second argument picks the CPU or the GPU file under the same root. Loading again on the
    // same object replaces the earlier library.
    EXPECT_TRUE(api.initialize_from(engine_root("full"), false));
    EXPECT_STREQ(loaded_variant(api), "full-cpu");
    EXPECT_TRUE(api.initialize_from(engine_root("full"), true));
    EXPECT_STREQ(loaded_variant(api), "full-gpu");

    // A library is still held from the load above, so the null checks prove that a failed load
    // clears the old handle and update entry instead of leaving them stale.
    EXPECT_FALSE(api.initialize_from(engine_root("no_such_build"), false));
    EXPECT_EQ(api.library.load(), nullptr);
    EXPECT_EQ(api.updateFn.load(), nullptr);
    EXPECT_FALSE(api.initialize_from(engine_root("no_car_attr"), true));  // that build has no GPU file
    // Here the library opens but lacks the update entry. The call fails while the handle stays
    // set, so a non-null handle is no sign of a usable engine; modelize then answers as if no
    // engine were there.
    EXPECT_FALSE(api.initialize_from(engine_root("no_update"), false));
    EXPECT_NE(api.library.load(), nullptr);
    EXPECT_EQ(api.updateFn.load(), nullptr);
    EXPECT_EQ(modelize(api, "/m", {"a"}), kJPModelizeNoEngine);
}

TEST_F(Engine_Binding, EngineFolderIsTheFolderOfTheModuleHoldingTheAddress) {
    const std::string root = engine_root("full");
    // Any function address inside the engine library will do, since the folder is found from the
    // module that contains it.
    EXPECT_EQ(module_folder_of(reinterpret_cast<const void*>(se.qvx_se_reset)), root + "/fastdeploy_cpu");
    EXPECT_EQ(module_folder_of(nullptr), "");
}

TEST_F(Engine_Binding, ModelizePassesItsArgumentsAndResolvesTheEntries) {
    ASSERT_TRUE(api.initialize_from(engine_root("full"), false));
    EXPECT_EQ(modelize(api, "/models/jp", {"det.onnx", "ocr.onnx"}), 0);
    EXPECT_STREQ(se.qvx_se_update_text(0), "");
    EXPECT_STREQ(se.qvx_se_update_text(1), "/models/jp");
    EXPECT_EQ(se.qvx_se_update_num_models(), 2);
    EXPECT_STREQ(se.qvx_se_update_model_name(0), "det.onnx");
    EXPECT_STREQ(se.qvx_se_update_model_name(1), "ocr.onnx");
    EXPECT_EQ(se.qvx_se_update_flag(), 0);
    // A successful modelize is what fills these two entries; initialize_from alone does not make
    // recognition callable.
    EXPECT_NE(api.jpPlateRecogFn.load(), nullptr);
    EXPECT_NE(api.detectCarAttrFn.load(), nullptr);
}

// One engine build, the status modelize gives for it, and which of the two calls still work
// afterwards. A nonzero status need not mean that nothing works: 201 leaves recognition usable.
struct StatusCase {
    const char* variant;
    int32_t status;
    bool recognises;
    bool detectsCarAttr;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.variant; }

class Engine_ModelizeStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(Engine_ModelizeStatus, StatusAndWhatWorksAfterwards) {
    const StatusCase& c = GetParam();
    ScriptedEngine& se = scripted_engine(c.variant);
    // The call counters are compared with exact numbers below, so the reset has to come before any
    // scripting or call.
    se.qvx_se_reset();
    // With a count of 0 recognition returns false even when the engine was called, which would
    // look the same as a missing entry.
    se.qvx_se_set_plate_count(1);
    se.qvx_se_set_car_attr_result(4);
    FastDeployAPI api;
    ASSERT_TRUE(api.initialize_from(engine_root(c.variant), false));
    EXPECT_EQ(modelize(api, "/m", {"a"}), c.status);

    cv::Mat image(2, 2, CV_8UC3, cv::Scalar::all(0));
    std::vector<JPPlateRecognitionResultStruct> results;
    // A measured time is never negative, so -7 still standing after the call means that the
    // binding did not write the time.
    int32_t time = -7;
    EXPECT_EQ(api.jp_plate_recog(image, "", false, false, false, false, false, false, time, results), c.recognises);
    EXPECT_EQ(se.qvx_se_calls(QVX_SE_ENTRY_RECOG), c.recognises ? 1 : 0);
    EXPECT_EQ(time != -7, c.recognises);
    time = -7;
    EXPECT_EQ(api.detect_car_attr(image, time), c.detectsCarAttr ? 4 : kJPCarAttrNoEngine);
    EXPECT_EQ(se.qvx_se_calls(QVX_SE_ENTRY_CAR_ATTR), c.detectsCarAttr ? 1 : 0);
    EXPECT_EQ(time != -7, c.detectsCarAttr);
}

INSTANTIATE_TEST_SUITE_P(Builds, Engine_ModelizeStatus,
                         testing::Values(StatusCase{"full", 0, true, true}, StatusCase{"no_car_attr", 201, true, false},
                                         StatusCase{"no_recog", 200, false, false}));

TEST_F(Engine_Binding, EngineFailureCodeIsReturnedAndLeavesEntriesUnresolved) {
    se.qvx_se_set_update_result(7);
    // One plate is scripted so that the false result below can come only from the unresolved
    // entry, not from an empty picture.
    se.qvx_se_set_plate_count(1);
    ASSERT_TRUE(api.initialize_from(engine_root("full"), false));
    EXPECT_EQ(modelize(api, "/m", {"a"}), 7);
    EXPECT_FALSE(recognise());
    EXPECT_EQ(processingTime, -12345);
    EXPECT_EQ(se.qvx_se_calls(QVX_SE_ENTRY_RECOG), 0);
}

TEST_F(Engine_Binding, NothingIsCalledBeforeTheEngineIsLoaded) {
    EXPECT_EQ(modelize(api, "/m", {"a"}), kJPModelizeNoEngine);
    EXPECT_FALSE(recognise());
    EXPECT_EQ(api.detect_car_attr(image, processingTime), kJPCarAttrNoEngine);
    EXPECT_EQ(processingTime, -12345);
}

// The failed load clears the library handle and the update entry, but the recognition entry
// resolved earlier is still called. The old engine's code must therefore stay mapped; a change
// that unloads it here must drop the resolved entries too.
TEST_F(Engine_Binding, ResolvedEntriesSurviveAFailedReload) {
    load_full_engine();
    script_single_region(17, 0.9f);
    EXPECT_FALSE(api.initialize_from(engine_root("no_such_build"), false));
    EXPECT_TRUE(recognise());
    EXPECT_EQ(results.size(), 1u);
}

// Each buffer carries its own kind of value, so a buffer handed over in the wrong position shows up as a
// wrong or missing area (or, for rects and attrs, as a write past a row under ASan).
TEST_F(Engine_Binding, BuffersAndImageReachTheEngineInContractOrder) {
    load_full_engine();
    se.qvx_se_set_plate_count(1);
    // All values differ, so swapped positions show: 10 must come out as rect.x, 200 as
    // alignedPlateWidth and 150 as rect.width.
    se.qvx_se_set_header(0, 10, 20, 200, 100, 150, 75);
    se.qvx_se_set_candidate(0, 0, 17, 0.9f, 20, 21, 30, 31);
    // Candidate 5 lands in area 2, the hiragana, while candidate 0 lands in area 0, the region.
    se.qvx_se_set_candidate(0, 5, 4, 0.8f, 40, 30, 32, 33);
    // The last two values, 1 and 0, must both come out as true: tilted is taken as it is, while
    // the bad-plate value is inverted, so 0 means a bad plate.
    se.qvx_se_set_attrs(0, 3, 5, 2, 1, 0);
    ASSERT_TRUE(recognise({}, "out/plate.jpg"));
    ASSERT_EQ(results.size(), 1u);
    const JPPlateRecognitionResultStruct& r = results[0];
    EXPECT_STREQ(r.areaPlates[0], "17");
    EXPECT_FLOAT_EQ(r.areaConfidences[0], 0.9f);
    EXPECT_EQ(r.provinceRect.y, 21);
    EXPECT_EQ(r.provinceRect.height, 31);
    EXPECT_STREQ(r.areaPlates[2], "4");
    EXPECT_FLOAT_EQ(r.areaConfidences[2], 0.8f);
    EXPECT_EQ(r.hiraganaRect.width, 32);
    EXPECT_EQ(r.rect.x, 10);
    EXPECT_EQ(r.rect.width, 150);
    EXPECT_EQ(r.alignedPlateWidth, 200);
    EXPECT_EQ(r.carModelLabelId, 3);
    EXPECT_EQ(r.carColorLabelId, 5);
    EXPECT_EQ(r.plateColorLabelId, 2);
    EXPECT_TRUE(r.is_tilted);
    EXPECT_TRUE(r.is_bad_plate);

    EXPECT_STREQ(se.qvx_se_recog_path(), "out/plate.jpg");
    EXPECT_EQ(se.qvx_se_image_rows(), 3);
    EXPECT_EQ(se.qvx_se_image_cols(), 4);
    EXPECT_EQ(se.qvx_se_image_type(), CV_8UC3);
    // The fixture's image is 3 by 4 pixels with channel values 1, 2 and 3, so the sum is 12 * 6 =
    // 72.
    EXPECT_EQ(se.qvx_se_image_sum(), 12.0 * (1 + 2 + 3));
    EXPECT_EQ(se.qvx_se_image_data(), reinterpret_cast<uintptr_t>(image.data)) << "pixels are shared, not copied";
    for (int buffer : {QVX_SE_BUF_LABELS, QVX_SE_BUF_CONFS, QVX_SE_BUF_RECTS, QVX_SE_BUF_ATTRS})
        EXPECT_NE(se.qvx_se_recog_buffer(buffer), 0u);
    EXPECT_GE(processingTime, 0);
    EXPECT_LT(processingTime, 1000);
}

// Each flag alone reaches the engine in its own position; the night flag never does, yet assembly sees it
// (a single region candidate of 0.69 is lowered to 0.09 at night only).
TEST_F(Engine_Binding, FlagsReachTheEngineInOrderAndNightReachesAssemblyOnly) {
    load_full_engine();
    script_single_region(17, 0.69f);
    struct FlagCase {
        RecogFlags flags;
        int engineFlag;  // -1: none
        float regionConf;
    };
    const FlagCase cases[] = {
        {{.isNight = true}, -1, 0.09f},
        {{.fromALPR = true}, QVX_SE_FLAG_FROM_ALPR, 0.69f},
        {{.detectAttr = true}, QVX_SE_FLAG_DETECT_ATTR, 0.69f},
        {{.detectPlateColor = true}, QVX_SE_FLAG_DETECT_PLATE_COLOR, 0.69f},
        {{.verifyBadPlate = true}, QVX_SE_FLAG_VERIFY_BAD_PLATE, 0.69f},
        {{.isDebug = true}, QVX_SE_FLAG_IS_DEBUG, 0.69f},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.engineFlag);
        results.clear();
        ASSERT_TRUE(recognise(c.flags));
        // Every flag is checked in each case, not just the one set, so two swapped flags fail
        // twice. In the night case engineFlag is -1, which matches no position, and all of them
        // must be 0.
        for (int flag = QVX_SE_FLAG_FROM_ALPR; flag <= QVX_SE_FLAG_IS_DEBUG; ++flag)
            EXPECT_EQ(se.qvx_se_recog_flag(flag), flag == c.engineFlag ? 1 : 0) << "flag " << flag;
        ASSERT_EQ(results.size(), 1u);
        EXPECT_NEAR(results[0].areaConfidences[0], c.regionConf, 1e-6);
    }
}

// The count the engine returns, the result recognition gives for it, and how many records are
// built.
struct CountCase {
    int32_t count;
    bool result;
    std::size_t records;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << "count" << c.count; }

// EngineTest is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second testing::Test base.
class Engine_PlateCount : public EngineTest, public testing::WithParamInterface<CountCase> {};

TEST_P(Engine_PlateCount, RecordsComeFromTheFirstSlotsOnly) {
    load_full_engine();
    // Every slot is filled whatever the count, each with its own label (slot 2 gives "32"), so a
    // record taken from a slot too many or from the wrong one is noticed.
    for (int slot = 0; slot < kJPPlateSlots; ++slot) {
        se.qvx_se_set_header(slot, 0, 0, 200, 100, 200, 100);
        se.qvx_se_set_candidate(slot, 0, 30 + slot, 0.9f, 20, 20, 30, 30);
    }
    se.qvx_se_set_plate_count(GetParam().count);
    EXPECT_EQ(recognise(), GetParam().result);
    // The time is written whenever the engine call returns, even for count 0, where recognition
    // itself reports false.
    EXPECT_NE(processingTime, -12345);
    ASSERT_EQ(results.size(), GetParam().records);
    for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i].areaPlates[0], std::to_string(30 + i));
}

// Only 0 reports false. A count of -1 is true with no records, and 9 is cut to 5 records, so
// callers cannot take true to mean that there is a plate.
INSTANTIATE_TEST_SUITE_P(Counts, Engine_PlateCount,
                         testing::Values(CountCase{0, false, 0}, CountCase{-1, true, 0}, CountCase{2, true, 2},
                                         CountCase{9, true, 5}));

TEST_F(Engine_Binding, EngineExceptionsFailTheRecognition) {
    load_full_engine();
    script_single_region(17, 0.9f);
    // Recognition catches both kinds of exception, unlike detect_car_attr, which lets the
    // non-standard kind through.
    for (int fault : {QVX_SE_FAULT_THROW_STD, QVX_SE_FAULT_THROW_OTHER}) {
        se.qvx_se_set_fault(QVX_SE_ENTRY_RECOG, fault);
        EXPECT_FALSE(recognise()) << fault;
        EXPECT_TRUE(results.empty());
        EXPECT_EQ(processingTime, -12345) << "the engine call did not return";
    }
}

TEST_F(Engine_Binding, CarAttrCatchesStandardExceptionsOnly) {
    load_full_engine();
    se.qvx_se_set_car_attr_result(6);
    EXPECT_EQ(api.detect_car_attr(image, processingTime), 6);
    EXPECT_GE(processingTime, 0);
    EXPECT_EQ(se.qvx_se_image_data(), reinterpret_cast<uintptr_t>(image.data));

    // The successful call above wrote a time, so the marker is set again before checking that a
    // throwing call leaves it alone.
    processingTime = -12345;
    se.qvx_se_set_fault(QVX_SE_ENTRY_CAR_ATTR, QVX_SE_FAULT_THROW_STD);
    // A standard exception becomes 0, which differs from the kJPCarAttrNoEngine answer given when
    // the entry is missing.
    EXPECT_EQ(api.detect_car_attr(image, processingTime), 0);
    EXPECT_EQ(processingTime, -12345);
    se.qvx_se_set_fault(QVX_SE_ENTRY_CAR_ATTR, QVX_SE_FAULT_THROW_OTHER);
    // An exception not derived from std::exception passes through the binding, so the caller has
    // to be ready for it.
    EXPECT_ANY_THROW(api.detect_car_attr(image, processingTime));
    EXPECT_EQ(processingTime, -12345);
}

// A separate process (the command-line tool) scripts the engine through a file named as a model.
TEST_F(Engine_Binding, ScriptFileNamedAsAModelDrivesEveryRecognition) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qorvax-script-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The stream is a temporary that is flushed and closed at the end of the statement, so the
    // script is complete on disk before modelize makes the engine read it.
    std::ofstream(dir / "plate.script") << "# one plate\ncount 1\nheader 0 5 6 200 100 150 75\n"
                                           "cand 0 0 17 0.9 20 20 30 30  # region\nattrs 0 1 2 3 1 1\n";
    std::ofstream(dir / "bad.script") << "count 1\nplate nonsense\n";
    ASSERT_TRUE(api.initialize_from(engine_root("full"), false));
    // A script that cannot be parsed shows up as modelize's status. The next line then succeeds on
    // the same object, so a failed modelize can be repeated without loading again.
    EXPECT_EQ(modelize(api, dir.string(), {"det.onnx", "bad.script"}), QVX_SE_SCRIPT_ERROR);
    EXPECT_EQ(modelize(api, dir.string(), {"det.onnx", "plate.script"}), 0);
    // The second round shows that the script stays in force and is not used up by the first
    // recognition.
    for (int call = 0; call < 2; ++call) {
        results.clear();
        ASSERT_TRUE(recognise());
        ASSERT_EQ(results.size(), 1u);
        EXPECT_STREQ(results[0].areaPlates[0], "17");
        EXPECT_EQ(results[0].rect.x, 5);
        EXPECT_EQ(results[0].plateColorLabelId, 3);
        EXPECT_TRUE(results[0].is_tilted);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
