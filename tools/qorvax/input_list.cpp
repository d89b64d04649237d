// Expands the command line's paths into the list of inputs, in the order they are reported.
#include "input_list.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace qorvax_tool {

namespace {

namespace fs = std::filesystem;

// Extensions that OpenCV's decoders read.
constexpr std::array<std::string_view, 15> kImageExtensions = {
    ".bmp", ".dib", ".jpg", ".jpeg", ".jpe", ".png", ".webp", ".tif", ".tiff",
    ".pbm", ".pgm", ".ppm", ".pnm", ".jp2", ".sr"};

bool is_image_file(const fs::directory_entry& entry) {
    std::error_code ec;
    if (!entry.is_regular_file(ec)) {
        return false;
    }
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return std::find(kImageExtensions.begin(), kImageExtensions.end(), ext) != kImageExtensions.end();
}

struct FolderScan {
    std::vector<Input> found;  // images, and the folders below that could not be read
    int images = 0;
    bool hasFolders = false;   // folders inside that were not read (no -r)
};

// Reads `folder` into `scan`; false when the folder itself cannot be read.
bool scan_folder(const fs::path& folder, bool recursive, FolderScan& scan, std::error_code& ec) {
    fs::directory_iterator it(folder, ec);
    if (ec) {
        return false;
    }
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code kind;
        if (entry.is_directory(kind) && !entry.is_symlink(kind)) {
            if (!recursive) {
                scan.hasFolders = true;
                continue;
            }
            std::error_code inner;
            if (!scan_folder(entry.path(), recursive, scan, inner)) {
                scan.found.push_back({entry.path().string(), "cannot read the folder: " + inner.message()});
            }
        } else if (is_image_file(entry)) {
            scan.found.push_back({entry.path().string(), std::nullopt});
            ++scan.images;
        }
    }
    return !ec; // a listing cut short is as unreadable as one never started
}

Input folder_failure(const std::string& path, const FolderScan& scan, bool recursive) {
    std::string error = recursive ? "no image files in the folder or the folders inside it" : "no image files in the folder";
    if (scan.hasFolders) {
        error += " (-r reads the folders inside it)";
    }
    return {path, error};
}

} // namespace

std::vector<Input> list_inputs(const std::vector<std::string>& paths, bool recursive) {
    if (std::count(paths.begin(), paths.end(), kStandardInput) > 1) {
        throw std::invalid_argument("'-' (standard input) can be given only once");
    }
    std::vector<Input> inputs;
    for (const std::string& path : paths) {
        std::error_code ec;
        if (path == kStandardInput || !fs::is_directory(path, ec)) {
            inputs.push_back({path, std::nullopt});
            continue;
        }
        FolderScan scan;
        if (!scan_folder(path, recursive, scan, ec)) {
            inputs.push_back({path, "cannot read the folder: " + ec.message()});
            continue;
        }
        if (scan.images == 0) {
            inputs.push_back(folder_failure(path, scan, recursive));
        }
        std::stable_sort(scan.found.begin(), scan.found.end(),
                         [](const Input& a, const Input& b) { return a.path < b.path; });
        inputs.insert(inputs.end(), scan.found.begin(), scan.found.end());
    }
    return inputs;
}

} // namespace qorvax_tool
