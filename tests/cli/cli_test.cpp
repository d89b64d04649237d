// The qorvax tool as a script sees it: JSON lines that match the library's own values, input order under
// --jobs, folders read with and without -r, standard input, label names and display text, help, version and
// exit statuses.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "qorvax/qorvax.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// One plate whose region (12), class number (333), kana (3) and serial number (2015) all assemble.
constexpr const char* kPlateScript = R"(count 1
header 0 10 20 240 120 300 150
attrs 0 4 5 2 0 1
cand 0 0 12 0.95 10 10 60 40
cand 0 5 3 0.9 10 60 30 40
cand 0 10 3 0.9 80 10 20 40
cand 0 11 3 0.9 100 10 20 40
cand 0 12 3 0.9 120 10 20 40
cand 0 13 2 0.9 60 60 30 50
cand 0 14 0 0.9 90 60 30 50
cand 0 15 1 0.9 120 60 30 50
cand 0 16 5 0.9 150 60 30 50
car_attr 4
)";

// Holds what one run of the tool left behind. The texts are copies, because the capture files
// behind them are overwritten by the next run.
struct ToolRun {
    // -1 lies outside the 0 to 255 that an exit status can take, so a run that never ended
    // normally cannot match an expected status.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads in binary, so image bytes come through unchanged. A file that cannot be opened gives an
// empty string, not an error.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// statement can start the tool. An existing file is replaced.
void write_all(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// "00.png", "01.png", ...
std::string image_name(int i) {
    char name[16];
    // Two digits make the order by name equal the order by number. Without the padding "10.png"
    // would sort before "2.png", and the folder test, which expects image i on line i, would fail.
    std::snprintf(name, sizeof name, "%02d.png", i);
    return name;
}

// Every line has to be a complete JSON value: json::parse throws on a blank or broken line, which
// fails the calling test. Empty output gives an empty vector, so callers assert the size before
// they index.
std::vector<json> json_lines(const std::string& out) {
    std::vector<json> lines;
    std::stringstream s(out);
    std::string line;
    while (std::getline(s, line)) {
        lines.push_back(json::parse(line));
    }
    return lines;
}

// Fixture folder shared by the tests of one suite. The suites derived from this class inherit the
// static setup, so each one builds its own folder, points dir at it and removes it at the end.
// Tests must leave the shared files as they found them, or use new names.
class Cli_Tool : public testing::Test {
protected:
    static fs::path dir;

    static void SetUpTestSuite() {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/qvx-cli-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        write_all(dir / "plate.script", kPlateScript);
        fs::create_directories(dir / "images");
        fs::create_directories(dir / "labels");
        // Sizes differ so that concurrent decoding finishes out of order.
        for (int i = 0; i < 12; ++i) {
            // The sides run from 40 to 640 pixels and do not grow with the index: images 0, 1, 2
            // and 3 get 40, 280, 520 and 100, since 37, 74 and 111 leave 4, 8 and 1 when divided
            // by 11.
            const int side = 40 + ((i * 37) % 11) * 60;
            cv::imwrite((dir / "images" / image_name(i)).string(), cv::Mat(side, side, CV_8UC3, cv::Scalar(i * 20, 80, 40)));
        }
        // The folder test expects exactly 12 lines, so listing this file would show up as a
        // thirteenth.
        write_all(dir / "images" / "notes.txt", "not listed: no image extension");
        // Kept outside images/, so the folder test does not meet a failing input.
        write_all(dir / "fake.png", "text that only looks like an image by name");
        std::string regions;
        for (int i = 0; i < 12; ++i) {
            // r0 to r11 fill rows 0 to 11 of the table, which puts 品川 at row 12, the region that
            // the scripted plate carries. Adding or removing a filler row would shift the expected
            // name.
            regions += 'r';
            regions += std::to_string(i);
            regions += '\n';
        }
        write_all(dir / "labels" / "regions.txt", regions + "品川\n");
        // む is at row 3 when counted from 0, matching the plate's kana 3.
        write_all(dir / "labels" / "kana.txt", "あ\nい\nう\nむ\n");
        // Nested folders: images at three depths, an empty folder, and a folder holding only a folder.
        const cv::Mat small(40, 40, CV_8UC3, cv::Scalar(90, 80, 40));
        fs::create_directories(dir / "tree" / "a" / "deep");
        fs::create_directories(dir / "tree" / "empty");
        fs::create_directories(dir / "only-folders" / "inner");
        // Path order here is y.png, z.png, b.png, because a/ sorts before b.png and deep/ before
        // z.png. Sorting by bare file name would give b, y, z, so the recursive test can tell the
        // two orders apart.
        for (const char* image : {"tree/b.png", "tree/a/z.png", "tree/a/deep/y.png", "only-folders/inner/x.png"}) {
            cv::imwrite((dir / image).string(), small);
        }
        write_all(dir / "tree" / "a" / "notes.txt", "not an image by name");
    }

    static void TearDownTestSuite() { fs::remove_all(dir); }

    // Starts with a space and ends without one, so it can follow an option directly, but callers
    // must add a space before the input path. The model folder is the fixture folder itself, where
    // plate.script lies.
    static std::string engine_args() {
        return std::string(" --engine-root ") + QORVAX_TEST_ENGINES_DIR + "/full --model-dir " + dir.string() +
               " --model plate.script";
    }

    static ToolRun run(const std::string& args) { return run_as("", args); }

    // `prefix` runs the tool under another command (another user); stdout and stderr are captured to files.
    static ToolRun run_as(const std::string& prefix, const std::string& args) {
        // Both capture files have fixed names, so two runs in the same fixture folder must follow
        // one another. They lie outside the folders that the tests pass as input.
        const fs::path out = dir / "stdout.txt";
        const fs::path err = dir / "stderr.txt";
        // The line goes through the shell without quoting. That lets args carry a redirection such
        // as "- <image", and it means that paths must hold no spaces or shell characters. A
        // non-empty prefix has to bring its own trailing space.
        const std::string command =
            prefix + QORVAX_TOOL_PATH + " " + args + " >" + out.string() + " 2>" + err.string();
        const int status = std::system(command.c_str());
        ToolRun r;
        // std::system returns a wait status, not an exit code, so it has to be unpacked. The shell
        // passes on the exit status of the tool.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = read_all(out);
        r.err = read_all(err);
        return r;
    }

    // The library's own result for the same engine script, image and flags, through the C ABI.
    static std::vector<qvx_plate> library_plates(const std::vector<uint8_t>& bytes, qvx_results*& results) {
        int loaded = 0;
        // Starts at a value other than 0, so the check below also fails if the call never writes
        // it.
        int32_t rc = -1;
        const std::string modelDir = dir.string();
        const char* names[] = {"plate.script"};
        // The engine is loaded first, then the models, then the image is read. These are EXPECT
        // checks because ASSERT returns without a value, which a function returning a vector does
        // not allow.
        EXPECT_EQ(qvx_initialize_from(QORVAX_TEST_ENGINES_DIR "/full", 0, &loaded), QVX_OK);
        EXPECT_EQ(qvx_modelize(modelDir.c_str(), 1, names, &rc), QVX_OK);
        EXPECT_EQ(rc, 0);
        // The flags here must stay in step with the command line of the calling test, or the
        // compared values come from different requests. The results handle goes back to the
        // caller, who has to free it.
        EXPECT_EQ(qvx_jp_plate_recognition_with_time(bytes.data(), int64_t(bytes.size()), "", 0, 0, 0, 0, 1, &results),
                  QVX_OK);
        int32_t count = 0;
        qvx_results_count(results, &count);
        std::vector<qvx_plate> plates(static_cast<std::size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            qvx_results_get(results, i, &plates[static_cast<std::size_t>(i)]);
        }
        return plates;
    }
};

// A static data member that is not inline needs this one definition outside the class.
fs::path Cli_Tool::dir;

// JSON numbers are read as double, and narrowing brings back the library's float, so tests can
// compare exactly. For example 0.9 read as double differs from 0.9f, which is about 0.899999976,
// but the two are equal once both are float.
float as_float(const json& v) { return static_cast<float>(v.get<double>()); }

// The text of a float as the tool must print it: the shortest decimal that reads back to the same float.
std::string shortest(float v) {
    // to_chars writes no terminating zero, so the string is built from the start of the buffer and
    // the returned end. 0.9f gives "0.9", not "0.899999976".
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

// Reads the same image file once through the tool and once through the library in this process,
// then compares field by field. Both use the same engine script, so a difference comes from how
// the tool passes or prints values.
TEST_F(Cli_Tool, JsonCarriesExactlyTheLibraryValues) {
    const fs::path image = dir / "images" / "00.png";
    const ToolRun r = run("recognize --verify-bad-plate --format json" + engine_args() + " " + image.string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<json> lines = json_lines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    const json& line = lines[0];
    // ordered_json keeps the keys in the order of the text, so begin() is the first key printed.
    // The default json type would sort them and hide a wrong order.
    EXPECT_EQ(line.begin().key(), "schemaVersion") << "read before anything else";
    EXPECT_EQ(line["schemaVersion"], 1);
    EXPECT_EQ(line["image"], image.string());
    EXPECT_FALSE(line.contains("error"));

    // The library gets the encoded file bytes, not decoded pixels.
    const std::string raw = read_all(image);
    qvx_results* results = nullptr;
    const std::vector<qvx_plate> expected = library_plates(std::vector<uint8_t>(raw.begin(), raw.end()), results);
    ASSERT_EQ(line["results"].size(), expected.size());
    // Without this check two empty lists would count as equal, and the indexing below would go out
    // of range.
    ASSERT_EQ(expected.size(), 1u);
    const json& got = line["results"][0];
    const qvx_plate& want = expected[0];

    // Compared as a list, so a missing, extra or moved key fails, not only a wrong value.
    const std::vector<std::string> keys = {"PlateNumber", "conf", "processingTime", "alignedPlateWidth",
        "alignedPlateHeight", "carModelLabelId", "carColorLabelId", "plateColorLabelId", "is_tilted", "is_bad_plate",
        "areaPlates", "areaConfidences", "rect", "characterRect"};
    std::vector<std::string> gotKeys;
    for (const auto& item : got.items()) gotKeys.push_back(item.key());
    EXPECT_EQ(gotKeys, keys) << "no label tables in the model folder: no name fields";

    EXPECT_EQ(got["PlateNumber"], want.plate_number);
    EXPECT_EQ(as_float(got["conf"]), want.conf);
    EXPECT_EQ(got["processingTime"], want.processing_time);
    EXPECT_EQ(got["alignedPlateWidth"], want.aligned_plate_width);
    EXPECT_EQ(got["alignedPlateHeight"], want.aligned_plate_height);
    EXPECT_EQ(got["carModelLabelId"], want.car_model_label_id);
    EXPECT_EQ(got["carColorLabelId"], want.car_color_label_id);
    EXPECT_EQ(got["plateColorLabelId"], want.plate_color_label_id);
    // The C struct holds a number and the JSON a boolean, and the JSON library does not treat true
    // and 1 as equal, hence the comparison with 0.
    EXPECT_EQ(got["is_tilted"], want.is_tilted != 0);
    EXPECT_EQ(got["is_bad_plate"], want.is_bad_plate != 0);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(got["areaPlates"][k], want.area_plates[k]);
        EXPECT_EQ(as_float(got["areaConfidences"][k]), want.area_confidences[k]);
        EXPECT_EQ(got["rect"][k], want.rect[k]);
        EXPECT_EQ(got["characterRect"][k], want.character_rect[k]);
        // as_float would also accept 0.949999988 for 0.95f, so only this search in the raw text
        // shows that the short form was printed.
        EXPECT_NE(r.out.find(shortest(want.area_confidences[k])), std::string::npos);
    }
    // The key before and the comma after pin the whole number. Searching for the digits alone
    // would also match the beginning of a longer one.
    EXPECT_NE(r.out.find("\"conf\":" + shortest(want.conf) + ","), std::string::npos);
    // Freed only after the last use of want, which was filled from these results.
    qvx_results_free(results);
}

TEST_F(Cli_Tool, LabelTablesGiveNamesAndDisplayText) {
    const fs::path image = dir / "images" / "01.png";
    const ToolRun r = run("recognize --format json --labels " + (dir / "labels").string() + engine_args() + " " +
                          image.string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Copied by value, because the vector returned by json_lines is gone at the end of this
    // statement.
    const json plate = json_lines(r.out).at(0)["results"].at(0);
    EXPECT_EQ(plate["regionName"], "品川");
    EXPECT_EQ(plate["kanaName"], "む");
    // The serial number 2015 is shown as 20-15, after the region, the class number and the kana.
    EXPECT_EQ(plate["display"], "品川 333 む 20-15");

    // No --format here, so this also checks that text is the default.
    const ToolRun text = run("recognize --labels " + (dir / "labels").string() + engine_args() + " " + image.string());
    char conf[16];
    // Builds the expected three decimals from the JSON value of the earlier run, so the two
    // formats are checked against each other and no confidence is written into the test.
    std::snprintf(conf, sizeof conf, "%.3f", static_cast<double>(as_float(plate["conf"])));
    EXPECT_NE(text.out.find("品川 333 む 20-15  conf " + std::string(conf) + "  rect "), std::string::npos)
        << text.out << "the confidence to 3 decimals: " << conf;
}

TEST_F(Cli_Tool, FolderInputKeepsSortedOrderWhateverTheJobs) {
    const ToolRun r = run("recognize --jobs 4 --format json" + engine_args() + " " + (dir / "images").string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<json> lines = json_lines(r.out);
    ASSERT_EQ(lines.size(), 12u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Line i must name image i even though four jobs work on pictures of different sizes. An
        // unsorted listing or printing in order of completion would break this.
        EXPECT_EQ(fs::path(lines[i]["image"].get<std::string>()).filename(), image_name(int(i)));
        EXPECT_EQ(lines[i]["results"].size(), 1u);
    }
}

// The good image comes last on purpose: its result shows that two failures before it neither stop
// the run nor shift the order of the lines. The exit status is still 1.
TEST_F(Cli_Tool, FailedInputsAreNamedAndTheRestProcessed) {
    const std::string args = "recognize --jobs 2 --format json" + engine_args() + " " + (dir / "fake.png").string() +
                             " " + (dir / "missing.png").string() + " " + (dir / "images" / "02.png").string();
    const ToolRun r = run(args);
    EXPECT_EQ(r.exitCode, 1);
    const std::vector<json> lines = json_lines(r.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["error"], "not an image");
    EXPECT_TRUE(lines[0]["results"].empty());
    // Only the presence of an error is checked for the missing file; its wording is left open.
    EXPECT_TRUE(lines[1].contains("error"));
    EXPECT_FALSE(lines[2].contains("error"));
    EXPECT_EQ(lines[2]["results"].size(), 1u);
    EXPECT_NE(r.err.find("fake.png"), std::string::npos);
    EXPECT_NE(r.err.find("missing.png"), std::string::npos);
}

// An engine that fails on an image is an error for that image, in every output format, never "no plate".
class Cli_EngineFault : public Cli_Tool, public testing::WithParamInterface<const char*> {};

TEST_P(Cli_EngineFault, IsAnErrorForThatImage) {
    // Rewritten for each parameter, so the tool reads the fault of the current case.
    write_all(dir / "fault.script", std::string("count 1\nfault recog ") + GetParam() + "\n");
    // engine_args() names plate.script, so the options are spelled out here. This string ends with
    // a space, and the image path follows directly.
    const std::string engine = std::string(" --engine-root ") + QORVAX_TEST_ENGINES_DIR + "/full --model-dir " +
                               dir.string() + " --model fault.script ";
    const fs::path image = dir / "images" / "05.png";

    const ToolRun asJson = run("recognize --format json" + engine + image.string());
    EXPECT_EQ(asJson.exitCode, 1);
    const std::vector<json> lines = json_lines(asJson.out);
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests for a prefix. The rest of
    // the message may vary.
    EXPECT_EQ(lines[0]["error"].get<std::string>().rfind("engine fault: ", 0), 0u) << lines[0]["error"];
    EXPECT_TRUE(lines[0]["results"].empty());
    EXPECT_NE(asJson.err.find(image.string() + ": engine fault"), std::string::npos) << asJson.err;

    const ToolRun text = run("recognize" + engine + image.string());
    EXPECT_EQ(text.exitCode, 1);
    // The text format has no error field, so a failed image must not be passed off as one without
    // a plate.
    EXPECT_EQ(text.out.find("no plate"), std::string::npos) << text.out;
    EXPECT_NE(text.err.find("engine fault"), std::string::npos) << text.err;
}

// Each value becomes the last word of the fault line in the script.
INSTANTIATE_TEST_SUITE_P(Faults, Cli_EngineFault, testing::Values("throw_std", "segv"));

// The 4 comes from the car_attr line of the plate script. The second input is no image, hence exit
// status 1 although the first one succeeds.
TEST_F(Cli_Tool, CarAttrPrintsTheEngineLabel) {
    const ToolRun r = run("car-attr --format json" + engine_args() + " " + (dir / "images" / "03.png").string() + " " +
                          (dir / "fake.png").string());
    EXPECT_EQ(r.exitCode, 1);
    const std::vector<json> lines = json_lines(r.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["labelIndex"], 4);
    EXPECT_EQ(lines[1]["error"], "not an image");
    for (const json& line : lines) EXPECT_EQ(line["schemaVersion"], 1);
}

// An image on standard input reads as the same file named on the command line, and is reported as "-".
TEST_F(Cli_Tool, StandardInputReadsLikeTheFile) {
    const fs::path image = dir / "images" / "06.png";
    const ToolRun named = run("recognize --format json" + engine_args() + " " + image.string());
    // The shell handles the redirection, so the tool sees only "-" as its input.
    const ToolRun piped = run("recognize --format json" + engine_args() + " - <" + image.string());
    ASSERT_EQ(named.exitCode, 0) << named.err;
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    json fromFile = json_lines(named.out).at(0), fromStdin = json_lines(piped.out).at(0);
    EXPECT_EQ(fromStdin["image"], "-");
    ASSERT_EQ(fromStdin["results"].size(), 1u);
    // The name differs by design and the times differ between runs, so both are removed before the
    // comparison; everything else must be equal. Erasing a key that is absent does nothing. The
    // loop goes over pointers so that it changes the two originals and not copies.
    for (json* line : {&fromFile, &fromStdin}) {
        line->erase("image");
        line->erase("processingTime");
        for (json& plate : (*line)["results"]) plate.erase("processingTime");
    }
    EXPECT_EQ(fromStdin, fromFile);
}

// -r reads the folders inside a folder, in path order, and an empty folder inside is no failure; without it
// only the images directly inside are read.
TEST_F(Cli_Tool, RecursiveFolderReadsNestedImagesInPathOrder) {
    // The long and the short flag must give the same list. The empty row passes no flag, and then
    // only b.png is expected.
    const struct {
        const char* flag;
        std::vector<std::string> images;
    } cases[] = {{" -r", {"tree/a/deep/y.png", "tree/a/z.png", "tree/b.png"}},
                 {" --recursive", {"tree/a/deep/y.png", "tree/a/z.png", "tree/b.png"}},
                 {"", {"tree/b.png"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        const ToolRun r = run("recognize --jobs 3 --format json" + std::string(c.flag) + engine_args() + " " +
                              (dir / "tree").string());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> got;
        for (const json& line : json_lines(r.out)) {
            // Removes the temporary folder's name, which changes with every run, and leaves for
            // example "tree/b.png".
            got.push_back(fs::path(line["image"].get<std::string>()).lexically_relative(dir).string());
            EXPECT_FALSE(line.contains("error")) << line;
        }
        EXPECT_EQ(got, c.images);
    }
}

// A folder that cannot be read is a failed input in its place, and the next input is still read.
TEST_F(Cli_Tool, UnreadableFolderIsAFailedInput) {
    const fs::path locked = dir / "locked";
    fs::create_directories(locked);
    cv::imwrite((locked / "hidden.png").string(), cv::Mat(40, 40, CV_8UC3, cv::Scalar(1, 2, 3)));
    // Mode 0 takes away the right to list the folder and to enter it.
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    // Permissions do not stop root: read as an unprivileged user then, the fixture's files open to it.
    std::string asUser;
    if (::geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "root without setpriv";
        // mkdtemp creates the folder for its owner only, so the other user could not reach the
        // model script or the images without this.
        ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
        // The trailing space separates this prefix from the tool's path. The outer shell opens the
        // capture files before it starts setpriv, so the unprivileged user needs no right to write
        // in the fixture folder.
        asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    const ToolRun r = run_as(asUser, "recognize --format json" + engine_args() + " " + locked.string() + " " +
                                         (dir / "images" / "07.png").string());
    ::chmod(locked.c_str(), 0755);
    // The mode has been put back by now, before an ASSERT can leave the test, so the teardown can
    // delete hidden.png.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::vector<json> lines = json_lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0]["image"], locked.string());
    EXPECT_EQ(lines[0]["error"].get<std::string>().rfind("cannot read the folder", 0), 0u) << lines[0];
    EXPECT_TRUE(lines[0]["results"].empty());
    EXPECT_EQ(lines[1]["results"].size(), 1u);
    EXPECT_NE(r.err.find(locked.string() + ": cannot read the folder"), std::string::npos) << r.err;
}

// Help as a user reads it: the formats by name (no enum values), the new options and what each exit status
// means, on the tool and on each command.
TEST_F(Cli_Tool, HelpNamesTheFormatsAndTheExitStatuses) {
    for (const char* args : {"--help", "recognize --help", "car-attr --help"}) {
        SCOPED_TRACE(args);
        const ToolRun r = run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The leading newline requires each status to begin its own line in the help.
        for (const char* text : {"Exit status:", "\n  0  every input processed", "\n  1  some input failed",
                                 "\n  2  usage error"}) {
            EXPECT_NE(r.out.find(text), std::string::npos) << text << " in\n" << r.out;
        }
        // The formats and the input options belong to the commands, so they are looked for only
        // there; the tool's own help must offer --version instead.
        if (std::string(args) != "--help") {
            for (const char* text : {"--format json|text ", "-r,--recursive", "- for one image on standard input"}) {
                EXPECT_NE(r.out.find(text), std::string::npos) << text << " in\n" << r.out;
            }
            // Marks of an enum mapping printed into the help, which would show numbers where the
            // user needs names.
            for (const char* internal : {"ENUM", "->", "{1,0}"}) {
                EXPECT_EQ(r.out.find(internal), std::string::npos) << internal << " in\n" << r.out;
            }
        } else {
            EXPECT_NE(r.out.find("--version"), std::string::npos) << r.out;
        }
    }
}

// One command line with its expected outcome. An empty stderrHas or stdoutHas is found in every
// text, so it checks nothing.
struct ExitRow {
    // Becomes part of the test's name, so it must be unique and use only letters, digits and
    // underscores.
    const char* name;
    // The rows are built before the fixture folder exists, so its paths can only be filled in when
    // the test runs.
    std::string args; // after the tool's name; {engine}, {image} and {dir}: the scripted engine options, an
                      // image, the fixture folder
    int exitCode;
    const char* stderrHas;
    std::string stdoutHas = "";
};

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    // The search goes on after the inserted text, so a replacement that contains the searched text
    // is not replaced again. The searched text must not be empty, as that would match without end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

class Cli_ExitStatus : public Cli_Tool, public testing::WithParamInterface<ExitRow> {};

TEST_P(Cli_ExitStatus, MatchesTheOutcome) {
    std::string args = GetParam().args;
    replace_all(args, "{engine}", engine_args());
    replace_all(args, "{image}", (dir / "images" / "04.png").string());
    replace_all(args, "{dir}", dir.string());
    const ToolRun r = run(args);
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err;
    EXPECT_NE(r.err.find(GetParam().stderrHas), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(GetParam().stdoutHas), std::string::npos) << r.out;
}

// Status 2 stands for a run that cannot start, through bad options or an engine or model that does
// not load, and 1 for an input that failed. An empty folder next to a good image therefore still
// gives 1. The value -3,12 is attached with an equals sign because it begins with a dash.
const ExitRow kExitRows[] = {
    {"all_processed", "recognize {engine} {image}", 0, ""},
    {"no_path", "recognize {engine}", 2, "PATH"},
    {"unknown_format", "recognize --format xml {engine} {image}", 2, "--format"},
    {"bad_down_prov", "recognize --down-prov 12,x {engine} {image}", 2, "'x'"},
    {"down_prov_accepted", "recognize --down-prov=-3,12 {engine} {image}", 0, ""},
    {"debug_with_verify", "recognize --debug --verify-bad-plate {engine} {image}", 2, "excludes"},
    {"engine_missing", "recognize --engine-root /nonexistent/engines {image}", 2, "cannot load the CPU engine"},
    {"models_fail_with_code", "recognize --engine-root " QORVAX_TEST_ENGINES_DIR "/full --model-dir /nonexistent --model x.script {image}",
     2, "9090"},
    {"engine_lacks_recognition", "recognize --engine-root " QORVAX_TEST_ENGINES_DIR "/no_recog --model-dir /tmp --model a.onnx {image}",
     2, "200"},
    {"save_plate_too_long", "recognize --save-plate " + std::string(300, 'p') + " {engine} {image}", 2, "255"},
    {"version", "--version", 0, "", "qorvax " QORVAX_VERSION " (C ABI " + std::to_string(QVX_ABI_VERSION) + ")\n"},
    {"format_by_enum_value", "recognize --format 1 {engine} {image}", 2, "--format"},
    {"stdin_image", "recognize {engine} - <{image}", 0, "", "-: "},
    {"stdin_annotated", "recognize --annotate {dir}/annotated {engine} - <{image}", 0, "", "-: "},
    {"stdin_not_an_image", "recognize {engine} - <{dir}/fake.png", 1, "-: not an image"},
    {"stdin_empty", "recognize {engine} - </dev/null", 1, "-: not an image"},
    {"stdin_twice", "recognize {engine} - - <{image}", 2, "only once"},
    {"empty_folder", "recognize {engine} {dir}/tree/empty {image}", 1, "tree/empty: no image files in the folder"},
    {"empty_folder_recursive", "recognize -r {engine} {dir}/tree/empty", 1, "no image files in the folder or the folders inside it"},
    {"folders_without_r", "recognize {engine} {dir}/only-folders", 1, "(-r reads the folders inside it)"},
    {"folders_with_r", "recognize -r {engine} {dir}/only-folders", 0, "", "inner/x.png: "},
    {"car_attr_empty_folder", "car-attr {engine} {dir}/tree/empty", 1, "no image files"},
    {"car_attr_stdin", "car-attr {engine} - <{image}", 0, "", "-: car attribute 4"},
};

// Uses the row's name in place of an index, so a failing case can be found and run by name.
INSTANTIATE_TEST_SUITE_P(Rows, Cli_ExitStatus, testing::ValuesIn(kExitRows),
                         [](const testing::TestParamInfo<ExitRow>& info) { return info.param.name; });

// GoogleTest finds this through the namespace of ExitRow and prints the name in failure messages;
// otherwise it would dump the bytes of the struct.
void PrintTo(const ExitRow& row, std::ostream* os) { *os << row.name; }

} // namespace
