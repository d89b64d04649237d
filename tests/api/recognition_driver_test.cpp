// The recognition driver and its callers over the scripted engine: which flags reach the engine, the warm-up
// after loading models, refused texts, undecodable input, car attributes and the down-confidence list.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "api/api_errors.h"
#include "api/recognition_api.h"
#include "engine/fast_deploy_api.h"
#include "scripted_engine_loader.h"

namespace {

using namespace qorvax;

// Runs the C++ recognition API against scripted engine libraries and checks both directions: what
// reaches the engine, and what comes back to the caller. An engine test takes a ScriptedEngine
// handle, scripts the engine's answers through it, calls the API, then reads the recorded
// arguments and call counts from the same handle. Handles are kept for the whole process, so such
// a test begins with one of the two helpers that reset the script and records. The down-confidence
// test needs no engine and reads the API's shared list directly.
std::string engine_root(const std::string& variant) { return std::string(QORVAX_TEST_ENGINES_DIR) + "/" + variant; }

// Loads a scripted engine build through the API and resets its script and records.
ScriptedEngine& start_engine(const std::string& variant) {
    // One handle per variant is kept, and the returned reference stays good when another variant
    // is added later, since inserting into a std::map does not move its existing elements.
    static std::map<std::string, ScriptedEngine> engines;
    auto it = engines.find(variant);
    if (it == engines.end()) {
        it = engines.emplace(variant, ScriptedEngine(engine_root(variant) + "/" + kJPEngineCpuFile)).first;
    }
    it->second.qvx_se_reset();
    // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void; a
    // failed load is recorded and the test goes on.
    EXPECT_TRUE(InitializeFrom(engine_root(variant), false));
    return it->second;
}

// Engine loaded and models in place, records cleared after the warm-up.
ScriptedEngine& ready_engine() {
    ScriptedEngine& se = start_engine("full");
    const char* names[] = {"det.onnx"};
    EXPECT_EQ(Modelize("/models", 1, names), 0);
    // Modelize has just run its own recognition. Without this second reset, a test that expects
    // one recognition would count two.
    se.qvx_se_reset();
    return se;
}

// PNG is lossless, so size and type survive decoding. The default is not square, which makes
// swapped rows and columns show up.
std::vector<uint8_t> png_bytes(int rows = 40, int cols = 60) {
    std::vector<uint8_t> bytes;
    cv::imencode(".png", cv::Mat(rows, cols, CV_8UC3, cv::Scalar(10, 20, 30)), bytes);
    return bytes;
}

struct FlagRow {
    const char* name;
    // The entry points take different numbers of flags, so each row hides its own argument list
    // behind one common signature.
    std::function<JPPlateRecognitionResultList(const JPByteArray&)> call;
    // fromALPR, detectAttr, detectPlateColor, verifyBadPlate, isDebug as the engine receives them
    std::array<int32_t, 5> engineFlags;
};

void PrintTo(const FlagRow& row, std::ostream* os) { *os << row.name; }

// The mixed true and false values reveal flags that are swapped or dropped. In the first row,
// true, false, true arrives as 0,1,0,1,0: the caller's three flags fill the middle places. The
// with-time entry takes five booleans, yet the debug flag stays 0 even when all five are true;
// only the debug entry sets it.
const FlagRow kFlagRows[] = {
    {"JPPlateRecognition",
     [](const JPByteArray& b) { return JPPlateRecognition(b, "out/plate.jpg", true, false, true); },
     {0, 1, 0, 1, 0}},
    {"JPPlateRecognitionWithTime",
     [](const JPByteArray& b) { return JPPlateRecognitionWithTime(b, "out/plate.jpg", true, true, false, true, false); },
     {1, 0, 1, 0, 0}},
    {"JPPlateRecognitionWithTimeAllSet",
     [](const JPByteArray& b) { return JPPlateRecognitionWithTime(b, "out/plate.jpg", true, true, true, true, true); },
     {1, 1, 1, 1, 0}},
    {"DebugJPPlateRecognition",
     [](const JPByteArray& b) { return DebugJPPlateRecognition(b, "out/plate.jpg", true, true); },
     {0, 1, 1, 0, 1}},
};

class Api_DriverFlags : public testing::TestWithParam<FlagRow> {};

TEST_P(Api_DriverFlags, ReachTheEngineAsTheTableSays) {
    ScriptedEngine& se = ready_engine();
    const std::vector<uint8_t> bytes = png_bytes();
    // The returned list is ignored, as only the recorded arguments matter here. The span does not
    // own its data, so the vector has to outlive the call.
    GetParam().call(std::span<const uint8_t>(bytes));
    ASSERT_EQ(se.qvx_se_calls(QVX_SE_ENTRY_RECOG), 1);
    for (int32_t f = 0; f < 5; ++f) {
        EXPECT_EQ(se.qvx_se_recog_flag(f), GetParam().engineFlags[static_cast<std::size_t>(f)]) << "flag " << f;
    }
    EXPECT_STREQ(se.qvx_se_recog_path(), "out/plate.jpg");
    EXPECT_EQ(se.qvx_se_image_rows(), 40);
    EXPECT_EQ(se.qvx_se_image_cols(), 60);
    EXPECT_EQ(se.qvx_se_image_type(), CV_8UC3);
}

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Calls, Api_DriverFlags, testing::ValuesIn(kFlagRows),
                         [](const testing::TestParamInfo<FlagRow>& info) { return info.param.name; });

// Starts from start_engine and not ready_engine, so that the records hold exactly one Modelize
// call, warm-up included.
TEST(Api_Modelize, PassesModelsThenWarmsUpOnceOnBlackImage) {
    ScriptedEngine& se = start_engine("full");
    const char* names[] = {"a.onnx", "b.onnx"};
    ASSERT_EQ(Modelize("/srv/models", 2, names), 0);

    ASSERT_EQ(se.qvx_se_calls(QVX_SE_ENTRY_UPDATE), 1);
    EXPECT_STREQ(se.qvx_se_update_text(0), "");
    EXPECT_STREQ(se.qvx_se_update_text(1), "/srv/models");
    EXPECT_EQ(se.qvx_se_update_num_models(), 2);
    EXPECT_STREQ(se.qvx_se_update_model_name(0), "a.onnx");
    EXPECT_STREQ(se.qvx_se_update_model_name(1), "b.onnx");
    EXPECT_EQ(se.qvx_se_update_flag(), 0);

    ASSERT_EQ(se.qvx_se_calls(QVX_SE_ENTRY_RECOG), 1);
    EXPECT_EQ(se.qvx_se_image_rows(), 50);
    EXPECT_EQ(se.qvx_se_image_cols(), 50);
    EXPECT_EQ(se.qvx_se_image_type(), CV_8UC3);
    // A zero sum over unsigned 8-bit pixels is possible only if every pixel is black.
    EXPECT_EQ(se.qvx_se_image_sum(), 0.0);
    EXPECT_STREQ(se.qvx_se_recog_path(), "");
    for (int32_t f = 0; f < 5; ++f) {
        EXPECT_EQ(se.qvx_se_recog_flag(f), 0) << "flag " << f;
    }
}

struct ModelizeFailureRow {
    const char* variant;
    int32_t updateResult;
    int32_t expected;
};

void PrintTo(const ModelizeFailureRow& row, std::ostream* os) { *os << row.variant << " " << row.updateResult; }

class Api_ModelizeFailure : public testing::TestWithParam<ModelizeFailureRow> {};

TEST_P(Api_ModelizeFailure, ReturnsTheCodeWithoutWarmUp) {
    ScriptedEngine& se = start_engine(GetParam().variant);
    se.qvx_se_set_update_result(GetParam().updateResult);
    const char* names[] = {"a.onnx"};
    EXPECT_EQ(Modelize("/models", 1, names), GetParam().expected);
    EXPECT_EQ(se.qvx_se_calls(QVX_SE_ENTRY_RECOG), 0);
}

// In the first row the engine's own 7 is passed through unchanged. In the other two the update is
// scripted to return 0, so 200 and 201 come from the engine variant and not from the update
// result.
INSTANTIATE_TEST_SUITE_P(Codes, Api_ModelizeFailure,
                         testing::Values(ModelizeFailureRow{"full", 7, 7}, ModelizeFailureRow{"no_recog", 0, 200},
                                         ModelizeFailureRow{"no_car_attr", 0, 201}),
                         [](const testing::TestParamInfo<ModelizeFailureRow>& info) {
                             return std::string(info.param.variant) + "_" + std::to_string(info.param.expected);
                         });

// Checks both sides of each limit: 255 characters pass and 256 fail for the folder, 127 pass and
// 128 fail for a model name.
TEST(Api_Modelize, TextsThatDoNotFitAreRefusedBeforeTheEngine) {
    ScriptedEngine& se = start_engine("full");
    const std::string dir255(255, 'd');
    const std::string dir256(256, 'd');
    const std::string name127(127, 'n');
    const std::string name128(128, 'n');
    const char* fits[] = {name127.c_str()};
    // The bad entry stands second here and in the next array, so a check that looked only at the
    // first name would miss it.
    const char* tooLong[] = {"ok.onnx", name128.c_str()};
    const char* withNull[] = {"ok.onnx", nullptr};

    EXPECT_THROW(Modelize(dir256.c_str(), 1, fits), JPTextTooLongError);
    EXPECT_THROW(Modelize(dir255.c_str(), 2, tooLong), JPTextTooLongError);
    EXPECT_THROW(Modelize(dir255.c_str(), 2, withNull), std::invalid_argument);
    EXPECT_THROW(Modelize(dir255.c_str(), -1, fits), std::invalid_argument);
    EXPECT_THROW(Modelize(nullptr, 1, fits), std::invalid_argument);
    // One count covers all five refusals above: none of them may get as far as the engine's
    // update.
    EXPECT_EQ(se.qvx_se_calls(QVX_SE_ENTRY_UPDATE), 0);

    // Texts exactly at the limit arrive whole, with no character cut off.
    ASSERT_EQ(Modelize(dir255.c_str(), 1, fits), 0);
    EXPECT_EQ(se.qvx_se_update_text(1), dir255);
    EXPECT_EQ(se.qvx_se_update_model_name(0), name127);
}

TEST(Api_Driver, InputThatGivesNoImageNeverReachesTheEngine) {
    ScriptedEngine& se = ready_engine();
    // With one plate scripted, a call that did reach the engine would also show up as a non-empty
    // list.
    se.qvx_se_set_plate_count(1);
    const std::string text = "plain text, not an image";
    const std::vector<uint8_t> textBytes(text.begin(), text.end());
    const std::vector<uint8_t> empty;
    const std::vector<uint8_t> png = png_bytes();

    for (const auto* bytes : {&textBytes, &empty}) {
        // Starts as the opposite of the expected value, so the check passes only if the call
        // writes it.
        bool decoded = true;
        const JPPlateRecognitionResultList list =
            JPPlateRecognition(std::span<const uint8_t>(*bytes), "", false, false, false, &decoded);
        EXPECT_TRUE(list.results.empty());
        EXPECT_EQ(list.processingTime, 0);
        EXPECT_FALSE(decoded);
    }
    // A null path fails the call after decoding, also before the engine.
    bool decoded = false;
    EXPECT_TRUE(JPPlateRecognition(std::span<const uint8_t>(png), nullptr, false, false, false, &decoded).results.empty());
    EXPECT_TRUE(decoded);
    EXPECT_EQ(se.qvx_se_calls(QVX_SE_ENTRY_RECOG), 0);
}

TEST(Api_Driver, EveryReportedPlateBecomesACalibratedResult) {
    ScriptedEngine& se = ready_engine();
    se.qvx_se_set_plate_count(2);
    const std::vector<uint8_t> png = png_bytes();
    const JPPlateRecognitionResultList list = JPPlateRecognition(std::span<const uint8_t>(png), "", false, false, false);
    ASSERT_EQ(list.results.size(), 2u);
    // Empty slots assemble into empty records, which the chain takes below the floor.
    for (const JPPlateRecognitionResult& r : list.results) {
        // Each of the four empty area texts contributes one space.
        EXPECT_EQ(r.PlateNumber, "    ");
        EXPECT_FLOAT_EQ(r.conf, 0.05f);
        // An area confidence can end below zero, so callers must not assume a range of 0 to 1.
        EXPECT_NEAR(r.areaConfidences[0], -0.07f, 1e-5);
        EXPECT_NEAR(r.areaConfidences[2], 0.05f, 1e-5);
    }
}

TEST(Api_Driver, BadPlateReportedOnlyWhenVerificationAsked) {
    ScriptedEngine& se = ready_engine();
    se.qvx_se_set_plate_count(1);
    // Slot 0 gets the label ids 1, 2 and 3 that are checked below; with the last two values 0 the
    // plate counts as bad once verification is asked for.
    se.qvx_se_set_attrs(0, 1, 2, 3, 0, 0);
    const std::vector<uint8_t> png = png_bytes();
    const std::span<const uint8_t> bytes(png);

    // The script stays the same over the three calls, so any difference in is_bad_plate comes from
    // the call. The debug entry has no argument for verification and behaves as if it were off.
    const JPPlateRecognitionResultList verified = JPPlateRecognition(bytes, "", false, false, true);
    const JPPlateRecognitionResultList plain = JPPlateRecognition(bytes, "", false, false, false);
    const JPPlateRecognitionResultList debug = DebugJPPlateRecognition(bytes, "", false, false);
    ASSERT_EQ(verified.results.size(), 1u);
    ASSERT_EQ(plain.results.size(), 1u);
    ASSERT_EQ(debug.results.size(), 1u);
    EXPECT_TRUE(verified.results[0].is_bad_plate);
    EXPECT_FALSE(plain.results[0].is_bad_plate);
    EXPECT_FALSE(debug.results[0].is_bad_plate);
    // The label ids are handed on although this call left both detection flags false.
    EXPECT_EQ(verified.results[0].carModelLabelId, 1);
    EXPECT_EQ(verified.results[0].carColorLabelId, 2);
    EXPECT_EQ(verified.results[0].plateColorLabelId, 3);
}

TEST(Api_DetectCarAttr, LabelFromEngineResult) {
    ScriptedEngine& se = ready_engine();
    const std::vector<uint8_t> png = png_bytes();
    const std::span<const uint8_t> bytes(png);

    se.qvx_se_set_car_attr_result(4);
    EXPECT_EQ(DetectCarAttr(bytes).labelIndex, 4);
    // Negative engine results are not passed on as they are: -3 becomes -1.
    se.qvx_se_set_car_attr_result(-3);
    EXPECT_EQ(DetectCarAttr(bytes).labelIndex, -1);
    se.qvx_se_set_car_attr_result(6);
    // The scripted 6 must not leak out. A standard exception ends in a zeroed result, while one of
    // another type, scripted further down, reaches the caller as JPEngineError.
    se.qvx_se_set_fault(QVX_SE_ENTRY_CAR_ATTR, QVX_SE_FAULT_THROW_STD);
    const DetectCarAttrResultList contained = DetectCarAttr(bytes);
    EXPECT_EQ(contained.labelIndex, 0);
    EXPECT_EQ(contained.processingTime, 0);
    se.qvx_se_set_fault(QVX_SE_ENTRY_CAR_ATTR, QVX_SE_FAULT_THROW_OTHER);
    EXPECT_THROW(DetectCarAttr(bytes), JPEngineError);
}

TEST(Api_DetectCarAttr, UndecodedImageStillGoesToEngineButZeroLengthThrows) {
    ScriptedEngine& se = ready_engine();
    se.qvx_se_set_car_attr_result(2);
    const std::string text = "not an image";
    const std::vector<uint8_t> textBytes(text.begin(), text.end());
    EXPECT_EQ(DetectCarAttr(std::span<const uint8_t>(textBytes)).labelIndex, 2);
    // Zero columns show that the engine was handed an empty image, unlike plate recognition, which
    // stops before the engine.
    EXPECT_EQ(se.qvx_se_image_cols(), 0);

    const std::vector<uint8_t> empty;
    EXPECT_THROW(DetectCarAttr(std::span<const uint8_t>(empty)), JPDecodeError);
    // Only the text input was passed on; the zero-length one threw first.
    EXPECT_EQ(se.qvx_se_calls(QVX_SE_ENTRY_CAR_ATTR), 1);
}

// Loads the shared list once and copies its ids. A null list reads as empty, so the result cannot
// tell "no list" from "a list without ids".
std::vector<int16_t> current_down_prov() {
    const auto list = fastDeployApi->downProv.load();
    return list ? list->ids : std::vector<int16_t>{};
}

TEST(Api_SetDownProvConf, CutsToLowSixteenBitsAndRefusesLongLists) {
    // 65548 keeps only its low 16 bits and becomes 12, and 32768 has just the top bit of 16 set,
    // so it becomes -32768. The second 12 stays in the list: duplicates are not removed.
    const std::vector<int32_t> ids = {12, -3, 65536 + 12, 32768};
    SetDownProvConf(ids);
    EXPECT_EQ(current_down_prov(), (std::vector<int16_t>{12, -3, 12, -32768}));

    const std::vector<int32_t> tooMany(32768, 5);
    EXPECT_THROW(SetDownProvConf(tooMany), std::out_of_range);
    // The refused call leaves the earlier four ids in place.
    EXPECT_EQ(current_down_prov().size(), 4u);

    const std::vector<int32_t> most(32767, 5);
    SetDownProvConf(most);
    EXPECT_EQ(current_down_prov().size(), 32767u);
    // An empty list is accepted and replaces the long one, which also leaves no ids behind for
    // tests that run later in the process.
    SetDownProvConf({});
    EXPECT_TRUE(current_down_prov().empty());
}

} // namespace
