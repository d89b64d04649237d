#include "input_list.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>

namespace qorvax_tool {

namespace {

// Extensions that OpenCV's decoders read.
constexpr std::array<std::string_view, 15> kImageExtensions = {
    ".bmp", ".dib", ".jpg", ".jpeg", ".jpe", ".png", ".webp", ".tif", ".tiff",
    ".pbm", ".pgm", ".ppm", ".pnm", ".jp2", ".sr"};

bool is_image_file(const std::filesystem::directory_entry& entry) {
    std::error_code ec;
    if (!entry.is_regular_file(ec)) {
        return false;
    }
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return std::find(kImageExtensions.begin(), kImageExtensions.end(), ext) != kImageExtensions.end();
}

} // namespace

std::vector<std::string> list_inputs(const std::vector<std::string>& paths) {
    std::vector<std::string> inputs;
    for (const std::string& path : paths) {
        std::error_code ec;
        if (!std::filesystem::is_directory(path, ec)) {
            inputs.push_back(path);
            continue;
        }
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
            if (is_image_file(entry)) {
                found.push_back(entry.path());
            }
        }
        std::sort(found.begin(), found.end(),
                  [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
        for (const auto& p : found) {
            inputs.push_back(p.string());
        }
    }
    return inputs;
}

} // namespace qorvax_tool
