// The shipped engine under the core, as a caller reads it: fixture scenes whose class numbers once came out
// wrong between the engine's glyphs and the core's line rules read as printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qorvax/qorvax.h"
#include "shipped_engine.h"

namespace {

namespace fs = std::filesystem;

struct ReadPlate {
    std::array<int32_t, 4> rect{};
    std::string classNumber, serial;
};

std::vector<ReadPlate> recognise(const fs::path& image) {
    std::ifstream in(image, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    qvx_results* results = nullptr;
    EXPECT_EQ(qvx_recognize(bytes.data(), static_cast<int64_t>(bytes.size()), "", nullptr, &results), QVX_OK)
        << qvx_last_error();
    std::vector<ReadPlate> plates;
    int32_t count = 0;
    EXPECT_EQ(qvx_results_count(results, &count), QVX_OK);
    for (int32_t i = 0; i < count; ++i) {
        qvx_plate p{};
        EXPECT_EQ(qvx_results_get_plate(results, i, &p, sizeof p), QVX_OK);
        plates.push_back({{p.rect[0], p.rect[1], p.rect[2], p.rect[3]}, p.area_plates[1], p.area_plates[3]});
    }
    qvx_results_free(results);
    return plates;
}

double iou(const std::array<int32_t, 4>& a, const std::array<int32_t, 4>& b) {
    const double w = std::min(a[0] + a[2], b[0] + b[2]) - std::max(a[0], b[0]);
    const double h = std::min(a[1] + a[3], b[1] + b[3]) - std::max(a[1], b[1]);
    const double inter = w > 0 && h > 0 ? w * h : 0.0;
    return inter / (double(a[2]) * a[3] + double(b[2]) * b[3] - inter);
}

struct SceneRow {
    const char* image;
    const char* classNumber; // of the scene's widest plate
};

void PrintTo(const SceneRow& row, std::ostream* os) { *os << row.image; }

class Library_FixtureScenes : public testing::TestWithParam<SceneRow> {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(start_shipped_engine(QVX_ENGINE_ROOT, QVX_ENGINE_MODELS)); }
};

// A stray piece of the region name's ink before the class number, named as a letter, once led it; a middle
// glyph of a condensed class number, its rectangle cut back from both neighbours, was once too narrow for the
// core to keep.
TEST_P(Library_FixtureScenes, ReadsTheWidestPlatesClassNumberAsPrinted) {
    const fs::path dir(QVX_FIXTURES_DIR);
    std::ifstream in(dir / "scenes_truth.json");
    ASSERT_TRUE(in) << dir;
    const auto truth = nlohmann::json::parse(in)[GetParam().image];
    ASSERT_FALSE(truth.empty());
    const auto widest = std::max_element(truth.begin(), truth.end(), [](const auto& a, const auto& b) {
        return a["rect"][2].template get<int>() < b["rect"][2].template get<int>();
    });
    ASSERT_EQ((*widest)["areas"][1].get<std::string>(), GetParam().classNumber);
    const std::array<int32_t, 4> rect = (*widest)["rect"].get<std::array<int32_t, 4>>();
    const std::vector<ReadPlate> plates = recognise(dir / GetParam().image);
    const auto read = std::find_if(plates.begin(), plates.end(), [&](const ReadPlate& p) { return iou(p.rect, rect) >= 0.5; });
    ASSERT_NE(read, plates.end()) << "the widest plate is missed";
    EXPECT_EQ(read->classNumber, GetParam().classNumber);
    EXPECT_EQ(read->serial, (*widest)["areas"][3].get<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Scenes, Library_FixtureScenes,
                         testing::Values(SceneRow{"stray_glyph_scene.jpg", "56"},
                                         SceneRow{"condensed_class_scene.jpg", "892"}),
                         [](const testing::TestParamInfo<SceneRow>& info) {
                             const std::string name = info.param.image;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
