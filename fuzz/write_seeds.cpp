// Writes the committed seed corpora: engine output made of the benchmarks' realistic rows, host texts at
// the buffer limits, and small images (cut from a sample scene when one is given) in several formats, with
// a JPEG whose header claims 838 megapixels.
// Usage: qorvax_fuzz_write_seeds <fuzz/corpus folder> [sample scene image]
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/realistic_engine_output.h"
#include "fuzz/engine_output_input.h"
#include "fuzz/jpeg_bomb.h"

namespace {

namespace fs = std::filesystem;

// Creates missing parent folders first, since an output stream makes the file but not its folder.
// An existing file is truncated, so a second run replaces the seeds instead of appending to them.
// The temporary stream closes at the end of its statement.
void write(const fs::path& file, const std::vector<uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// The count is passed on as given and is not derived from the number of plates, so a seed can
// claim more or fewer plates than it carries slots. Slots are added in the order of the list.
std::vector<uint8_t> engine_output(bool night, bool verify, int32_t count, const std::vector<int16_t>& down,
                                   const std::vector<RealisticPlateRows>& plates) {
    EngineOutputSeed seed(night, verify, count, down);
    for (const RealisticPlateRows& p : plates) seed.add_slot(p.rects, p.labels, p.confs, p.attrs);
    return seed.bytes;
}

void write_engine_output(const fs::path& dir) {
    const RealisticPlateRows twoLine = realistic_plate_rows(RealisticPlate::TwoLine);
    const RealisticPlateRows shortSerial = realistic_plate_rows(RealisticPlate::ShortSerial, 400);
    const RealisticPlateRows tall = realistic_plate_rows(RealisticPlate::TallRegion, 800);
    write(dir / "one_plate.bin", engine_output(false, false, 1, {}, {twoLine}));
    // The list of lowered regions holds 17 twice, so a duplicate entry is covered too.
    write(dir / "three_plates_night_verify_down.bin",
          engine_output(true, true, 3, {17, 23, 17}, {twoLine, shortSerial, tall}));
    // Claims 9 plates with five slots filled, which is more than the kJPPlateSlots (5) rows that a
    // recognition call has.
    write(dir / "count_9_five_slots.bin", engine_output(false, true, 9, {}, {tall, twoLine, shortSerial, twoLine, tall}));
    // A negative count beside a filled slot: the row data is there although the count announces no
    // plate.
    write(dir / "negative_count.bin", engine_output(false, false, -1, {}, {twoLine}));
}

// The texts target reads its operation from the last byte and its texts from the front, each text ended by
// a backslash and one more character.
std::vector<uint8_t> texts_input(const std::vector<std::string>& texts, std::vector<uint8_t> tail, uint8_t op) {
    // Builds texts, then tail, then op: {"12"}, {1}, 2 gives the six bytes '1' '2' '\' 'n' 1 2.
    // Texts are copied without escaping, so a text must not contain a backslash itself, or it
    // would end early for the reader.
    std::vector<uint8_t> bytes;
    for (const std::string& t : texts) {
        bytes.insert(bytes.end(), t.begin(), t.end());
        bytes.push_back('\\');
        bytes.push_back('n');
    }
    // The tail holds the raw bytes of the operation's other arguments. It must stay between the
    // texts and op, because op has to be the last byte.
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    bytes.push_back(op);
    return bytes;
}

void write_c_abi_texts(const fs::path& dir) {
    const std::string japanese = "\xe6\x9d\xb1\xe4\xba\xac/\xe5\x93\x81\xe5\xb7\x9d";  // UTF-8 place names
    // 0xff and 0xfe never occur in UTF-8, and 0xc3 needs a continuation byte but is followed by
    // 0x28, an ASCII parenthesis. The last three bytes form a valid character, so good text
    // follows bad.
    const std::string junk = "\xff\xfe\xc3\x28\xe2\x82\x80";                       // invalid UTF-8
    // "/m/" plus 252 characters is 255 bytes, the longest path accepted. The names are 127 bytes,
    // the longest accepted, and 128, one too many.
    write(dir / "modelize_limits.bin",
          texts_input({"/m/" + std::string(252, 'd'), std::string(127, 'n'), std::string(128, 'n')}, {2}, 0));
    write(dir / "modelize_utf8.bin", texts_input({"/models/" + japanese, japanese + ".onnx", junk}, {1}, 0));
    // This and the next seed sit on either side of the path limit: 255 bytes is accepted, 256 is
    // refused as too long.
    write(dir / "path_255.bin", texts_input({std::string(255, 'p')}, {0, 1, 0, 1}, 1));
    write(dir / "path_256.bin", texts_input({std::string(256, 'p')}, {1, 0, 0, 1}, 1));
    write(dir / "path_utf8.bin", texts_input({"/plates/" + japanese + junk}, {2, 1, 1, 1}, 1));
    write(dir / "gen_texts.bin", texts_input({"12", "500", japanese, junk}, {0, 0, 0x80, 0x3f, 1}, 2));
    // Without texts the input is only the six tail bytes and the operation byte.
    write(dir / "down_list.bin", texts_input({}, {17, 0, 3, 0, 0xff, 0x7f}, 3));
}

// Each file written here is one flags byte followed by the image bytes, so despite its extension
// it does not open as an image until that byte is removed.
void write_recognition(const fs::path& dir, const std::string& scene) {
    const std::vector<int> jpeg = {cv::IMWRITE_JPEG_QUALITY, 80};
    auto encode = [&](const char* name, const char* ext, const cv::Mat& img, const std::vector<int>& params,
                      uint8_t flags) {
        std::vector<uint8_t> bytes;
        cv::imencode(ext, img, bytes, params);
        // Inserted after encoding, because imencode replaces the whole content of the buffer.
        bytes.insert(bytes.begin(), flags);
        write(dir / name, bytes);
    };
    // Rows come first, so the image is 64 wide and 48 high. The colour is in BGR order: blue 40,
    // green 90, red 160.
    cv::Mat image(48, 64, CV_8UC3, cv::Scalar(40, 90, 160));
    encode("flat.png", ".png", image, {}, 0);
    encode("flat.bmp", ".bmp", image, {}, 1);
    // One small file in each other format OpenCV writes, so that every decoder is reached from the start.
    const cv::Mat radiance(24, 32, CV_32FC3, cv::Scalar(0.2f, 0.4f, 0.6f));
    encode("flat.webp", ".webp", image, {cv::IMWRITE_WEBP_QUALITY, 90}, 0);
    encode("flat.tiff", ".tiff", image, {}, 0);
    encode("flat.jp2", ".jp2", image, {}, 0);
    encode("flat.ppm", ".ppm", image, {}, 0);
    encode("flat.pam", ".pam", image, {}, 0);
    encode("flat.ras", ".ras", image, {}, 0);
    // The last three formats store floating-point pixels, hence the 32-bit float image instead of
    // the 8-bit one.
    encode("flat.hdr", ".hdr", radiance, {}, 0);
    encode("flat.pfm", ".pfm", radiance, {}, 0);
    encode("flat.exr", ".exr", radiance, {}, 0);
    if (!scene.empty()) {
        const cv::Mat full = cv::imread(scene, cv::IMREAD_COLOR);
        if (full.empty()) {
            std::cerr << "cannot read " << scene << "\n";
            return;
        }
        cv::Mat small;
        // The target size is fixed, so a scene that is not 16:9 is stretched. INTER_AREA averages
        // the source pixels, which keeps fine strokes from aliasing when shrinking.
        cv::resize(full, small, cv::Size(320, 180), 0, 0, cv::INTER_AREA);
        encode("scene_320x180.jpg", ".jpg", small, jpeg, 0);
        encode("scene_320x180_night_verify.jpg", ".jpg", small, jpeg, 1 | 16 | 32);
        // The lower middle of a generated scene, where its plates usually are, at full resolution.
        const cv::Rect crop(full.cols / 4, full.rows / 2, full.cols / 2, full.rows / 2);
        // For a 1920x1080 scene the crop starts at (480, 540) and measures 960x540. It is a view
        // into the full image, not a copy.
        encode("scene_crop.jpg", ".jpg", full(crop), {cv::IMWRITE_JPEG_QUALITY, 60}, 2);
        // Covers x 80 to 239 and y 90 to 179 of the 320x180 image, ending exactly at its bottom
        // edge. A rectangle reaching outside would make OpenCV throw, so change it together with
        // the resize.
        encode("scene_crop.png", ".png", small(cv::Rect(80, 90, 160, 90)), {}, 4 | 8);
    }
    std::vector<uint8_t> truncated;
    cv::imencode(".jpg", image, truncated);
    // Keeps the first half, so the JPEG signature survives and decoding starts before the data
    // runs out. The cut comes before the flags byte is added, so it is measured on the image
    // alone.
    truncated.resize(truncated.size() / 2);
    truncated.insert(truncated.begin(), uint8_t{0});
    write(dir / "truncated.jpg", truncated);
    // The leading 0 is the flags byte; the text after it matches no image signature.
    write(dir / "not_an_image.txt", {0, 'h', 'e', 'l', 'l', 'o'});
    std::vector<uint8_t> bomb = extraneous_bytes_jpeg_bomb();
    bomb.insert(bomb.begin(), uint8_t{0});
    write(dir / "jpeg_bomb_838_megapixels.jpg", bomb);
}

}  // namespace

// Each target gets its own subfolder of the corpus folder. The scene argument is optional: without
// it the scene-based files are left out and the others are still written.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: qorvax_fuzz_write_seeds <corpus folder> [sample scene image]\n";
        return 2;
    }
    const fs::path corpus = argv[1];
    write_engine_output(corpus / "engine_output");
    write_c_abi_texts(corpus / "c_abi_texts");
    write_recognition(corpus / "recognition", argc > 2 ? argv[2] : "");
    return 0;
}
