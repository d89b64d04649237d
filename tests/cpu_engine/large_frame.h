// Large frames composed from the fixtures of make_large_frame_fixtures.py: the plate-free scene enlarged to
// the frame's size and, when asked, the fixture cars (plates 60 and 80 px wide) pasted at their own size on
// the road. Shared by the engine tests and the benchmarks.
#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace large_frame {

struct PastedPlate {
    std::string name;
    cv::Rect rect; // in the frame
};

// Throws std::runtime_error when a fixture is missing.
inline cv::Mat compose(const std::string& fixtureDir, cv::Size size, bool withPlates,
                       std::vector<PastedPlate>* plates = nullptr) {
    const std::filesystem::path dir(fixtureDir);
    const cv::Mat scene = cv::imread((dir / "no_plate_scene.jpg").string(), cv::IMREAD_COLOR);
    if (scene.empty()) throw std::runtime_error("no no_plate_scene.jpg in " + fixtureDir);
    cv::Mat img;
    cv::resize(scene, img, size, 0, 0, cv::INTER_CUBIC);
    if (!withPlates) return img;
    std::ifstream in(dir / "large_frame_truth.json");
    if (!in) throw std::runtime_error("no large_frame_truth.json in " + fixtureDir);
    const cv::Point2f places[] = {{0.38f, 0.72f}, {0.7f, 0.58f}};
    size_t k = 0;
    for (const auto& car : nlohmann::json::parse(in)) {
        if (k == std::size(places)) break;
        const std::string name = car["image"].get<std::string>();
        const cv::Mat patch = cv::imread((dir / name).string(), cv::IMREAD_COLOR);
        if (patch.empty()) throw std::runtime_error("no " + name + " in " + fixtureDir);
        const cv::Point at(int(places[k].x * float(size.width)), int(places[k].y * float(size.height)));
        ++k;
        patch.copyTo(img(cv::Rect(at, patch.size())));
        const auto& r = car["rect"];
        if (plates) plates->push_back({name, cv::Rect(at.x + r[0].get<int>(), at.y + r[1].get<int>(), r[2], r[3])});
    }
    return img;
}

} // namespace large_frame
