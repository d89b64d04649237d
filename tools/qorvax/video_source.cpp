#include "video_source.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

namespace qorvax_tool {

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 6> kStreamSchemes = {"rtsp", "rtsps", "http", "https", "udp", "tcp"};
// A stream that sends nothing for this long has stopped; opening may take as long.
constexpr int kStreamTimeoutMs = 10000;

class CaptureSource : public FrameSource {
public:
    CaptureSource(const std::string& target, bool live) : live_(live) {
        const std::vector<int> params = {cv::CAP_PROP_OPEN_TIMEOUT_MSEC, kStreamTimeoutMs,
                                         cv::CAP_PROP_READ_TIMEOUT_MSEC, kStreamTimeoutMs};
        // Only the FFmpeg backend: the input is never handed to another reader (nor to a shell).
        capture_.open(target, cv::CAP_FFMPEG, params);
        if (!capture_.isOpened()) {
            throw std::runtime_error("cannot open the video");
        }
        fps_ = capture_.get(cv::CAP_PROP_FPS);
        const double count = capture_.get(cv::CAP_PROP_FRAME_COUNT);
        if (!live && count > 0.0) {
            count_ = static_cast<std::size_t>(count);
        }
    }

    std::optional<VideoFrame> next() override {
        VideoFrame frame;
        if (!capture_.read(frame.image) || frame.image.empty()) {
            return std::nullopt;
        }
        frame.index = index_++;
        const double position = capture_.get(cv::CAP_PROP_POS_MSEC);
        // Streams without timestamps report 0: the frame rate stands in.
        frame.timestampMs = (position > 0.0 || frame.index == 0 || fps_ <= 0.0)
                                ? position
                                : static_cast<double>(frame.index) * 1000.0 / fps_;
        return frame;
    }

    std::optional<std::size_t> frame_count() const override { return count_; }
    bool live() const override { return live_; }
    std::optional<double> frame_rate() const override {
        return fps_ > 0.0 ? std::optional<double>(fps_) : std::nullopt;
    }

private:
    cv::VideoCapture capture_;
    bool live_;
    double fps_ = 0.0;
    std::optional<std::size_t> count_;
    int64_t index_ = 0;
};

bool picture_file(const fs::path& p) {
    static const std::array<std::string_view, 11> kExtensions = {".png", ".jpg", ".jpeg", ".bmp", ".tif", ".tiff",
                                                                 ".webp", ".pgm", ".ppm", ".jp2", ".pnm"};
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::find(kExtensions.begin(), kExtensions.end(), ext) != kExtensions.end();
}

class FolderSource : public FrameSource {
public:
    FolderSource(const fs::path& folder, double fps) : fps_(fps) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file(ec) && picture_file(it->path())) {
                files_.push_back(it->path());
            }
        }
        if (ec) {
            throw std::runtime_error("cannot read the folder: " + ec.message());
        }
        if (files_.empty()) {
            throw std::runtime_error("the folder holds no picture");
        }
        // File-name order: frame_0009.png before frame_0010.png.
        std::sort(files_.begin(), files_.end(),
                  [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    }

    std::optional<VideoFrame> next() override {
        while (position_ < files_.size()) {
            VideoFrame frame;
            frame.index = static_cast<int64_t>(position_);
            frame.timestampMs = static_cast<double>(position_) * 1000.0 / fps_;
            frame.image = cv::imread(files_[position_++].string(), cv::IMREAD_COLOR);
            // A picture that does not read is a frame without plates, so that the numbering stays that of the files.
            if (frame.image.empty()) {
                frame.image = cv::Mat();
            }
            return frame;
        }
        return std::nullopt;
    }

    std::optional<std::size_t> frame_count() const override { return files_.size(); }
    bool live() const override { return false; }
    std::optional<double> frame_rate() const override { return fps_; }

private:
    std::vector<fs::path> files_;
    std::size_t position_ = 0;
    double fps_;
};

} // namespace

std::optional<std::string> url_scheme(const std::string& input) {
    const std::size_t colon = input.find("://");
    if (colon == std::string::npos || colon == 0) {
        return std::nullopt;
    }
    std::string scheme = input.substr(0, colon);
    const bool wellFormed = std::isalpha(static_cast<unsigned char>(scheme[0])) &&
                            std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
                                return std::isalnum(c) || c == '+' || c == '-' || c == '.';
                            });
    if (!wellFormed) {
        return std::nullopt;
    }
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme;
}

std::string printable_input(const std::string& input) {
    if (!url_scheme(input)) {
        return input;
    }
    const std::size_t authority = input.find("://") + 3;
    const std::size_t end = std::min(input.find('/', authority), input.size());
    const std::size_t at = input.rfind('@', end == input.size() ? std::string::npos : end);
    if (at == std::string::npos || at < authority) {
        return input;
    }
    const std::size_t colon = input.find(':', authority);
    if (colon == std::string::npos || colon > at) {
        return input;
    }
    return input.substr(0, colon + 1) + "***" + input.substr(at);
}

bool stream_scheme_allowed(const std::string& scheme) {
    return std::find(kStreamSchemes.begin(), kStreamSchemes.end(), scheme) != kStreamSchemes.end();
}

std::unique_ptr<FrameSource> open_frame_source(const std::string& input, double folderFps) {
    if (const std::optional<std::string> scheme = url_scheme(input)) {
        if (!stream_scheme_allowed(*scheme)) {
            throw std::runtime_error("unsupported URL scheme '" + *scheme +
                                     "' (rtsp, rtsps, http, https, udp and tcp are read, or a file or folder path)");
        }
        return std::make_unique<CaptureSource>(input, true);
    }
    std::error_code ec;
    const fs::file_status status = fs::status(input, ec);
    if (fs::is_directory(status)) {
        return std::make_unique<FolderSource>(input, folderFps);
    }
    if (!fs::is_regular_file(status)) {
        throw std::runtime_error("no such file, folder or stream URL");
    }
    // An absolute path, so that FFmpeg reads it as a file and never as a protocol ("concat:", "pipe:").
    return std::make_unique<CaptureSource>(fs::absolute(input).string(), false);
}

} // namespace qorvax_tool
