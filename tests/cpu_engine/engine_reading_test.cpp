// The shipped models on committed sample scenes (held-out fonts): plates found and read, the aligned plate
// saved on request, car colour and identical results from concurrent calls; plates that fill the picture
// (fixtures/, made by make_fixtures.py) found all the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "engine_handle.h"

namespace {

namespace fs = std::filesystem;

struct PlateRead {
    cv::Rect rect;
    int region = -1, kana = -1;
    std::string classNumber, serial; // serial zero-filled to four digits, as the core reports it
};

// The core drops a number glyph reported below this confidence.
constexpr float kCoreGlyphDrop = 0.3f;

// Whether number slot k of plate i holds a class-number glyph, the way the core's layout works: class-number
// glyphs stand in the upper part of the aligned plate, serial digits in the lower.
bool in_class_line(const EngineBuffers& b, int i, int k) {
    const int32_t* q = b.rects[i] + jp_candidate_rect_pos(k);
    return q[1] + q[3] / 2 < b.rects[i][kJPRectAlignedHeight] * 2 / 5;
}

// Reads a slot back: every number glyph, whatever its confidence.
PlateRead decode(const EngineBuffers& b, int i) {
    PlateRead p;
    const int32_t* r = b.rects[i];
    p.rect = {r[kJPRectPlateX], r[kJPRectPlateY], r[kJPRectPlateWidth], r[kJPRectPlateHeight]};
    p.region = b.labels[i][kJPRegionFirstSlot];
    p.kana = b.labels[i][kJPKanaFirstSlot];
    for (int k = kJPNumberFirstSlot; k < kJPLabelsPerPlate && b.labels[i][k] != kJPEmptyLabel; ++k) {
        (in_class_line(b, i, k) ? p.classNumber : p.serial) += japanNumChars[b.labels[i][k]];
    }
    p.serial.insert(0, p.serial.size() < 4 ? 4 - p.serial.size() : 0, '0');
    return p;
}

// The class number of plate i as the core keeps it: its glyphs of kCoreGlyphDrop and more.
std::string kept_class_number(const EngineBuffers& b, int i) {
    std::string kept;
    for (int k = kJPNumberFirstSlot; k < kJPLabelsPerPlate && b.labels[i][k] != kJPEmptyLabel; ++k) {
        if (in_class_line(b, i, k) && b.confs[i][k] >= kCoreGlyphDrop) kept += japanNumChars[b.labels[i][k]];
    }
    return kept;
}

double iou(const cv::Rect& a, const cv::Rect& b) {
    const double inter = (a & b).area();
    return inter / (a.area() + b.area() - inter);
}

// A picture of fixtures/ with its entry of truth.json; an empty image when either is missing.
struct Fixture {
    nlohmann::json truth;
    cv::Mat image;
};

Fixture fixture_named(const std::string& name) {
    const fs::path dir(QVX_FIXTURES_DIR);
    std::ifstream in(dir / "truth.json");
    if (!in) return {};
    for (const auto& f : nlohmann::json::parse(in)) {
        if (f["image"] == name) return {f, cv::imread((dir / name).string(), cv::IMREAD_COLOR)};
    }
    return {};
}

struct Scene {
    std::string path;
    nlohmann::json truth;
};

class CpuEngineSamples : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_NE(EngineHandle::get().recog, nullptr);
        ASSERT_EQ(update_models(QVX_ENGINE_MODELS, default_model_names()), 0);
    }
    void SetUp() override {
        const fs::path dir(QVX_SAMPLES_DIR);
        std::ifstream in(dir / "truth.json");
        if (!in) GTEST_SKIP() << "no sample scenes in " << dir;
        for (const auto& scene : nlohmann::json::parse(in)) {
            scenes.push_back({(dir / scene["image"].get<std::string>()).string(), scene});
        }
    }
    std::vector<Scene> scenes;
};

// Every plate is found, no sign is taken for one, and the widest plate of each scene reads exactly in all
// four areas: at that size a misread is the engine's fault, not the scene's. The smaller plates are held to
// most read exactly (a broken decoding or layout reads almost none of them); their misreads are printed.
TEST_F(CpuEngineSamples, FindsEveryPlateAndReadsTheWidestExactly) {
    int plateCount = 0, exact = 0;
    for (const Scene& s : scenes) {
        const cv::Mat img = cv::imread(s.path, cv::IMREAD_COLOR);
        ASSERT_FALSE(img.empty()) << s.path;
        EngineBuffers b;
        const int32_t n = b.run(img);
        const auto& plates = s.truth["plates"];
        EXPECT_EQ(n, static_cast<int32_t>(plates.size())) << s.path;
        std::size_t widest = 0;
        for (std::size_t t = 1; t < plates.size(); ++t) {
            if (plates[t]["rect"][2].get<int>() > plates[widest]["rect"][2].get<int>()) widest = t;
        }
        for (std::size_t t = 0; t < plates.size(); ++t) {
            const auto& truth = plates[t];
            const auto& tr = truth["rect"];
            const cv::Rect truthRect(tr[0], tr[1], tr[2], tr[3]);
            int match = -1;
            for (int i = 0; i < n; ++i) {
                if (iou(decode(b, i).rect, truthRect) >= 0.5) match = i;
            }
            ASSERT_GE(match, 0) << s.path << " misses the plate at " << truthRect;
            const PlateRead p = decode(b, match);
            EXPECT_EQ(b.attrs[match][kJPAttrPlateColor], truth["color_index"].get<int>()) << s.path;
            if (t == widest) {
                SCOPED_TRACE(s.path + ", widest plate " + truth["areas"].dump());
                EXPECT_EQ(p.region, truth["region_index"].get<int>());
                EXPECT_EQ(p.classNumber, truth["class_number"].get<std::string>());
                EXPECT_EQ(p.kana, truth["kana_index"].get<int>());
                EXPECT_EQ(p.serial, truth["serial"].get<std::string>());
                continue;
            }
            ++plateCount;
            const bool read = p.region == truth["region_index"].get<int>() &&
                              p.classNumber == truth["class_number"].get<std::string>() &&
                              p.kana == truth["kana_index"].get<int>() && p.serial == truth["serial"].get<std::string>();
            exact += read ? 1 : 0;
            if (!read) std::cout << "misread in " << s.path << ": " << truth["areas"] << " as region " << p.region
                                 << " class " << p.classNumber << " kana " << p.kana << " serial " << p.serial << "\n";
        }
    }
    EXPECT_GE(exact * 3, plateCount * 2) << exact << " of " << plateCount << " smaller plates read exactly";
}

// The core widens a one's rectangle by 2.5 to find the serial's glyph pitch when it places the zeros of a
// leading-dot serial, so a one must be reported about as narrow as its ink, not as wide as the other digits.
TEST_F(CpuEngineSamples, ReportsADigitOneAsNarrowAsItsInk) {
    int ones = 0;
    for (const Scene& s : scenes) {
        const cv::Mat img = cv::imread(s.path, cv::IMREAD_COLOR);
        ASSERT_FALSE(img.empty()) << s.path;
        EngineBuffers b;
        const int32_t n = b.run(img);
        for (int i = 0; i < n; ++i) {
            const int alignedHeight = b.rects[i][kJPRectAlignedHeight];
            std::vector<int> oneWidths, otherWidths;
            for (int k = kJPNumberFirstSlot; k < kJPLabelsPerPlate && b.labels[i][k] != kJPEmptyLabel; ++k) {
                const int32_t* q = b.rects[i] + jp_candidate_rect_pos(k);
                if (q[1] + q[3] / 2 < alignedHeight * 2 / 5) continue; // class number
                (b.labels[i][k] == 1 ? oneWidths : otherWidths).push_back(q[2]);
            }
            if (otherWidths.empty()) continue;
            const int widest = *std::max_element(otherWidths.begin(), otherWidths.end());
            for (int w : oneWidths) {
                ++ones;
                EXPECT_GE(w, 1) << s.path;
                EXPECT_LE(w * 5, widest * 2 + 5) << s.path << ": a one " << w << " px wide beside digits up to " << widest;
            }
        }
    }
    EXPECT_GT(ones, 0) << "the samples read no serial digit one";
}

// A plate larger than any the detector learnt to find at its usual scale (a close-up filling most of the
// photo), a plate crop with hardly any margin around it, a small blurred camera crop with margins above and
// below its plate, an enlarged one in which the detector also outlines part of the plate, and crops of plates
// seen from the side, are each found as one plate.
TEST_F(CpuEngineSamples, FindsPlatesThatFillThePicture) {
    const fs::path dir(QVX_FIXTURES_DIR);
    std::ifstream in(dir / "truth.json");
    ASSERT_TRUE(in) << dir;
    for (const auto& fixture : nlohmann::json::parse(in)) {
        const std::string name = fixture["image"].get<std::string>();
        const cv::Mat img = cv::imread((dir / name).string(), cv::IMREAD_COLOR);
        ASSERT_FALSE(img.empty()) << name;
        const auto& tr = fixture["rect"];
        const cv::Rect truthRect(tr[0], tr[1], tr[2], tr[3]);
        EngineBuffers b;
        ASSERT_EQ(b.run(img), 1) << name;
        const PlateRead p = decode(b, 0);
        EXPECT_GE(iou(p.rect, truthRect), 0.5) << name << ": found at " << p.rect << ", the plate is at " << truthRect;
        std::cout << name << " (" << fixture["areas"] << ") read as class " << p.classNumber << " serial " << p.serial << "\n";
    }
}

// A crop of a plate seen from the side, higher in the picture than wide, in which no look at the picture as it
// is finds a plate: widened, it is found and read, and its outline and plate size are those of the picture,
// not of the widened copy.
TEST_F(CpuEngineSamples, ReadsAPlateSeenFromTheSide) {
    const Fixture fixture = fixture_named("narrow_side_view_crop.png");
    ASSERT_FALSE(fixture.image.empty());
    EngineBuffers b;
    ASSERT_EQ(b.run(fixture.image), 1);
    const PlateRead p = decode(b, 0);
    EXPECT_EQ(p.serial, fixture.truth["areas"][3].get<std::string>());
    const auto& tr = fixture.truth["rect"];
    EXPECT_GE(iou(p.rect, cv::Rect(tr[0], tr[1], tr[2], tr[3])), 0.7) << p.rect;
    const double alignedAspect = double(b.rects[0][kJPRectAlignedWidth]) / b.rects[0][kJPRectAlignedHeight];
    EXPECT_LT(alignedAspect, 1.6) << b.rects[0][kJPRectAlignedWidth] << "x" << b.rects[0][kJPRectAlignedHeight];
}

// The looks that read a copy of the picture (a faint crop stretched in contrast, a squarish one widened) leave
// the caller's pixels as they were: a host may hand the engine its own frame buffer. Faint noise in the shape of
// a plate crop yields no plate, so every look runs; the fixtures are read through those looks.
TEST_F(CpuEngineSamples, LooksAtCopiesLeaveThePictureAsItWas) {
    cv::Mat faintCrop(100, 200, CV_8UC3), faintSquare(120, 120, CV_8UC3);
    cv::randu(faintCrop, 90, 160);
    cv::randu(faintSquare, 90, 160);
    const std::vector<std::pair<std::string, cv::Mat>> pictures = {
        {"faint noise, 2:1", faintCrop},
        {"faint noise, square", faintSquare},
        {"faint_crop.png", fixture_named("faint_crop.png").image},
        {"narrow_side_view_crop.png", fixture_named("narrow_side_view_crop.png").image},
    };
    for (const auto& [what, original] : pictures) {
        SCOPED_TRACE(what);
        ASSERT_FALSE(original.empty());
        const cv::Mat picture = original.clone();
        EngineBuffers b;
        b.run(picture);
        EXPECT_EQ(cv::norm(picture, original, cv::NORM_INF), 0.0);
    }
}

// A blurred crop whose first reading takes one class-number glyph for another, while the readings of a wider
// and a narrower outline agree on the right one; the plate is turned by more than the tilt threshold (5
// degrees), and the reading that replaces the first still says so.
TEST_F(CpuEngineSamples, ReadsAnUnsurePlateAsItsOtherOutlinesAgree) {
    const Fixture fixture = fixture_named("unsure_crop.png");
    ASSERT_FALSE(fixture.image.empty());
    EngineBuffers b;
    ASSERT_EQ(b.run(fixture.image), 1);
    const PlateRead p = decode(b, 0);
    EXPECT_EQ(p.classNumber, fixture.truth["areas"][1].get<std::string>());
    EXPECT_EQ(p.serial, fixture.truth["areas"][3].get<std::string>());
    ASSERT_GT(std::abs(fixture.truth["angle"].get<double>()), 7.0);
    EXPECT_EQ(b.attrs[0][kJPAttrTilted], 1);
}

// Crops whose class number the engine once read a glyph short; each keeps its glyphs and reads as printed.
TEST_F(CpuEngineSamples, ReadsClassNumbersOnceReadShort) {
    const struct {
        const char* fixture;
        const char* why;
    } cases[] = {
        {"faint_class_glyph_crop.png", "a blurred crop whose second glyph stands out clearly on the reader's map "
                                       "while its class is unsure: its confidence stays where the core keeps it"},
        {"crowded_class_crop.png", "a small kei plate whose crowded first glyph shows no centre on the reader's "
                                   "map: the class-number columns find it"},
        {"side_view_crop.png", "a plate seen from the side, outlined too wide: after one re-warp from the "
                               "reader's corners it read 58 for 516, re-warped until it fits it reads right"},
        {"unsure_class_glyphs_crop.png", "a 52 px plate whose small class-number glyphs the classifier names "
                                         "unsurely (343 read 38): the class-number columns vote in naming them"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + ", " + c.why);
        const Fixture fixture = fixture_named(c.fixture);
        ASSERT_FALSE(fixture.image.empty());
        EngineBuffers b;
        ASSERT_EQ(b.run(fixture.image), 1);
        EXPECT_EQ(kept_class_number(b, 0), fixture.truth["areas"][1].get<std::string>());
    }
}

// Lettering plates whose two class-number digits stand apart, as plates print two digits. The reader's map,
// which learnt class numbers condensed, finds a third glyph; the class-number columns see only two, and the
// glyph they do not see is dropped.
TEST_F(CpuEngineSamples, ReadsTwoSpreadClassDigitsAsTwo) {
    const struct {
        const char* fixture;
        const char* why;
    } cases[] = {
        {"spread_class_crop.png", "the gap between the digits taken for a hidden middle glyph (76 read 716)"},
        {"wide_spread_class_crop.png", "a wide 3 showing a second, weak centre on the map (31 read 3L1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + ", " + c.why);
        const Fixture fixture = fixture_named(c.fixture);
        ASSERT_FALSE(fixture.image.empty());
        ASSERT_EQ(fixture.truth["areas"][1].get<std::string>().size(), 2u);
        EngineBuffers b;
        ASSERT_EQ(b.run(fixture.image), 1);
        EXPECT_EQ(kept_class_number(b, 0), fixture.truth["areas"][1].get<std::string>());
    }
}

// A crop enlarged from a plate of about 80 px, its せ blurred by the camera: the kana classifier that learnt desktop
// fonts is unsure of it and prefers ま; joined with the member that learnt video cameras' pictures, the kana
// classifier names it right.
TEST_F(CpuEngineSamples, NamesAnUnsureKanaWithTheJoinedMember) {
    const Fixture fixture = fixture_named("unsure_kana_crop.png");
    ASSERT_FALSE(fixture.image.empty());
    EngineBuffers b;
    ASSERT_EQ(b.run(fixture.image), 1);
    EXPECT_EQ(decode(b, 0).kana, fixture.truth["kana_index"].get<int>());
}

// A street scene whose widest plate shows a piece of its region name's ink where the class number begins: the
// classifier takes it for a letter, which no class number begins with. Named as a digit, it is weak enough
// for the core to drop (below 0.3), and the class number reads as printed.
TEST_F(CpuEngineSamples, BeginsNoClassNumberWithALetterOrZero) {
    const fs::path dir(QVX_FIXTURES_DIR);
    std::ifstream in(dir / "scenes_truth.json");
    ASSERT_TRUE(in) << dir;
    const auto plates = nlohmann::json::parse(in)["stray_glyph_scene.jpg"];
    const cv::Mat img = cv::imread((dir / "stray_glyph_scene.jpg").string(), cv::IMREAD_COLOR);
    EngineBuffers b;
    const int32_t n = b.run(img);
    ASSERT_EQ(n, static_cast<int32_t>(plates.size()));
    const auto& widest = plates[1];
    ASSERT_GT(widest["rect"][2].get<int>(), plates[0]["rect"][2].get<int>());
    const cv::Rect truthRect(widest["rect"][0], widest["rect"][1], widest["rect"][2], widest["rect"][3]);
    bool found = false;
    for (int i = 0; i < n; ++i) {
        const PlateRead p = decode(b, i);
        if (!p.classNumber.empty()) {
            const char first = p.classNumber.front();
            EXPECT_TRUE(first >= '1' && first <= '9') << "a class number begins with " << first;
        }
        if (iou(p.rect, truthRect) < 0.5) continue;
        found = true;
        EXPECT_EQ(kept_class_number(b, i), widest["areas"][1].get<std::string>());
    }
    EXPECT_TRUE(found) << "the widest plate is missed";
}

TEST_F(CpuEngineSamples, SavesTheAlignedPlateAndSurvivesAnUnwritablePath) {
    const cv::Mat img = cv::imread(scenes.front().path, cv::IMREAD_COLOR);
    const fs::path saved = fs::temp_directory_path() / ("qvx_aligned_" + std::to_string(::getpid()) + ".png");
    EngineBuffers b;
    const int32_t n = b.run(img, saved.c_str());
    ASSERT_GT(n, 0);
    const cv::Mat aligned = cv::imread(saved.string(), cv::IMREAD_COLOR);
    fs::remove(saved);
    ASSERT_FALSE(aligned.empty());
    EXPECT_EQ(aligned.cols, b.rects[0][kJPRectAlignedWidth]);
    EXPECT_EQ(aligned.rows, b.rects[0][kJPRectAlignedHeight]);

    EngineBuffers unwritable, badExtension;
    EXPECT_EQ(unwritable.run(img, "/nonexistent-dir/plate.png"), n);
    EXPECT_EQ(badExtension.run(img, (fs::temp_directory_path() / "plate.unknown-format").c_str()), n);
}

TEST_F(CpuEngineSamples, CarColourOfThePlatedVehicle) {
    const cv::Mat img = cv::imread(scenes.front().path, cv::IMREAD_COLOR);
    const int32_t colour = EngineHandle::get().carAttr(img);
    EXPECT_GE(colour, 0);
    EXPECT_LT(colour, 11);

    // A plate on a body of one colour: the vote around the plate names that colour (car_colors.txt order).
    const cv::Mat plate = cv::imread((fs::path(QVX_FIXTURES_DIR) / "plate_crop.jpg").string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(plate.empty());
    const struct {
        const char* name;
        cv::Scalar bgr;
        int32_t index;
    } bodies[] = {{"red", {40, 40, 200}, 4}, {"blue", {190, 80, 30}, 5}, {"black", {20, 20, 20}, 1}, {"silver", {150, 150, 150}, 2}};
    for (const auto& body : bodies) {
        cv::Mat car(720, 1280, CV_8UC3, body.bgr);
        plate.copyTo(car(cv::Rect(515, 400, plate.cols, plate.rows)));
        EXPECT_EQ(EngineHandle::get().carAttr(car), body.index) << body.name;
    }
}

TEST_F(CpuEngineSamples, ConcurrentCallsGiveIdenticalResults) {
    std::vector<cv::Mat> images;
    std::vector<EngineBuffers> reference(scenes.size());
    std::vector<int32_t> counts;
    for (size_t i = 0; i < scenes.size(); ++i) {
        images.push_back(cv::imread(scenes[i].path, cv::IMREAD_COLOR));
        counts.push_back(reference[i].run(images.back()));
    }
    constexpr int kThreads = 4;
    constexpr int kRounds = 1;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                for (size_t i = 0; i < images.size(); ++i) {
                    const size_t k = (i + t) % images.size();
                    EngineBuffers b;
                    const int32_t n = b.run(images[k]);
                    bool same = n == counts[k];
                    for (int p = 0; same && p < n; ++p) {
                        same = b.labelRows[p] == reference[k].labelRows[p] && b.confRows[p] == reference[k].confRows[p] &&
                               b.rectRows[p] == reference[k].rectRows[p] && b.attrRows[p] == reference[k].attrRows[p];
                    }
                    mismatches[t] += same ? 0 : 1;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

} // namespace
