#include "annotate.h"

#include <filesystem>
#include <sstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "input_list.h"

namespace qorvax_tool {

namespace {

// "x,y,w,h|x,y,w,h|" or "x,y,w,h": every complete quadruple in the text.
std::vector<cv::Rect> parse_rects(const std::string& text) {
    std::vector<cv::Rect> rects;
    std::stringstream all(text);
    std::string item;
    while (std::getline(all, item, '|')) {
        int v[4];
        char c1 = 0, c2 = 0, c3 = 0;
        std::stringstream one(item);
        if (one >> v[0] >> c1 >> v[1] >> c2 >> v[2] >> c3 >> v[3] && c1 == ',' && c2 == ',' && c3 == ',' &&
            v[2] > 0 && v[3] > 0) {
            rects.emplace_back(v[0], v[1], v[2], v[3]);
        }
    }
    return rects;
}

// Glyph rectangles lie in the aligned plate image; map them onto the plate's rectangle in the input.
cv::Rect to_image(const cv::Rect& glyph, const ToolPlate& p) {
    const double sx = p.alignedPlateWidth > 0 ? double(p.rect[2]) / p.alignedPlateWidth : 1.0;
    const double sy = p.alignedPlateHeight > 0 ? double(p.rect[3]) / p.alignedPlateHeight : 1.0;
    return cv::Rect(cvRound(p.rect[0] + glyph.x * sx), cvRound(p.rect[1] + glyph.y * sy),
                    cvRound(glyph.width * sx), cvRound(glyph.height * sy));
}

} // namespace

std::optional<std::string> write_annotated(const std::vector<uint8_t>& bytes, const ImageOutcome& outcome,
                                           const std::string& dir) {
    cv::Mat image = cv::imdecode(bytes, cv::IMREAD_COLOR);
    if (image.empty()) {
        return "cannot decode " + outcome.image + " for annotation";
    }
    for (const ToolPlate& p : outcome.plates) {
        const cv::Rect plate(p.rect[0], p.rect[1], p.rect[2], p.rect[3]);
        cv::rectangle(image, plate, cv::Scalar(0, 200, 0), 2);
        for (const std::string& text : p.characterRect) {
            for (const cv::Rect& glyph : parse_rects(text)) {
                cv::rectangle(image, to_image(glyph, p), cv::Scalar(0, 160, 255), 1);
            }
        }
        // Hershey fonts draw ASCII only, so the plate number (class indexes and digits) is what is written.
        cv::putText(image, p.plateNumber, cv::Point(plate.x, std::max(plate.y - 6, 12)), cv::FONT_HERSHEY_SIMPLEX,
                    0.5, cv::Scalar(0, 0, 255), 1, cv::LINE_AA);
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // An image from standard input has no name of its own: it is written as a PNG.
    const std::filesystem::path name =
        outcome.image == kStandardInput ? "stdin.png" : std::filesystem::path(outcome.image).filename();
    const std::filesystem::path target = std::filesystem::path(dir) / name;
    try {
        if (cv::imwrite(target.string(), image)) {
            return std::nullopt;
        }
    } catch (const cv::Exception&) {
    }
    return "cannot write the annotated image " + target.string();
}

} // namespace qorvax_tool
