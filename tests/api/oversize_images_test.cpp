// Images whose headers claim more pixels than the library decodes, in every format OpenCV reads here: each is
// refused before its pixels are allocated, and the cap falls exactly on the decoder's own idea of the size.
// JPEG 2000 files that claim more tiles than OpenJPEG should set up are refused before OpenJPEG reads them.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "api/api_errors.h"
#include "api/decoder_pixel_cap.h"
#include "api/image_decode.h"
#include "fuzz/jpeg_bomb.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qorvax::ConvertByteArrayToMat;

constexpr uint32_t kHugeSide = 20000; // 400 megapixels, four times the cap and within OpenCV's own

Bytes encoded(const char* ext, const cv::Mat& image, const std::vector<int>& params = {}) {
    Bytes bytes;
    EXPECT_TRUE(cv::imencode(ext, image, bytes, params)) << ext;
    return bytes;
}

Bytes text(std::string_view header, std::size_t payload) {
    Bytes bytes(header.begin(), header.end());
    bytes.resize(bytes.size() + payload, 0x40);
    return bytes;
}

std::size_t find(const Bytes& bytes, std::string_view pattern, std::size_t from = 0) {
    const auto at = std::search(bytes.begin() + static_cast<long>(from), bytes.end(), pattern.begin(), pattern.end(),
                                [](uint8_t b, char c) { return b == static_cast<uint8_t>(c); });
    if (at == bytes.end()) throw std::runtime_error("no " + std::string(pattern) + " in the encoded file");
    return static_cast<std::size_t>(at - bytes.begin());
}

void put_be(Bytes& bytes, std::size_t at, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = uint8_t(value >> (8 * (width - 1 - i)));
}

void put_le(Bytes& bytes, std::size_t at, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

cv::Mat colour(int side) { return cv::Mat(side, side, CV_8UC3, cv::Scalar(30, 120, 210)); }
cv::Mat radiance(int side) { return cv::Mat(side, side, CV_32FC3, cv::Scalar(0.25f, 0.5f, 0.75f)); }

// One format: a small file of it, and the same file with a header claiming far more pixels than the cap
// (kHugeSide x kHugeSide where the format can say it).
struct FormatCase {
    const char* name;
    std::function<Bytes()> small; // decodes to 32 x 32
    std::function<void(Bytes&)> enlarge;
};

Bytes pnm(const char* magic) {
    return text(std::string(magic) + "\n32 32\n255\n", 32 * 32 * 3);
}

void enlarge_pnm(Bytes& b) {
    const std::size_t at = find(b, "32 32");
    const std::string huge = std::to_string(kHugeSide) + " " + std::to_string(kHugeSide);
    b.erase(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + 5));
    b.insert(b.begin() + static_cast<long>(at), huge.begin(), huge.end());
}

void replace_text(Bytes& b, std::string_view from, std::string_view to) {
    const std::size_t at = find(b, from);
    b.erase(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + from.size()));
    b.insert(b.begin() + static_cast<long>(at), to.begin(), to.end());
}

void enlarge_tiff(Bytes& b) {
    ASSERT_EQ(b[0], 'I'); // OpenCV writes little-endian TIFF
    const uint32_t ifd = b[4] | b[5] << 8 | b[6] << 16 | uint32_t(b[7]) << 24;
    const int entries = b[ifd] | b[ifd + 1] << 8;
    for (int i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + 12 * std::size_t(i);
        const int tag = b[entry] | b[entry + 1] << 8;
        if (tag == 256 || tag == 257) { // ImageWidth, ImageLength, rewritten as LONG values
            put_le(b, entry + 2, 4, 2);
            put_le(b, entry + 4, 1, 4);
            put_le(b, entry + 8, kHugeSide, 4);
        }
    }
}

void enlarge_jpeg2000_codestream(Bytes& b) {
    const std::size_t siz = find(b, "\xFF\x51"); // Xsiz, Ysiz, then the tile size, all 32-bit
    put_be(b, siz + 6, kHugeSide, 4);
    put_be(b, siz + 10, kHugeSide, 4);
    put_be(b, siz + 22, kHugeSide, 4);
    put_be(b, siz + 26, kHugeSide, 4);
}

Bytes jp2(int side) { return encoded(".jp2", colour(side)); }

Bytes j2k_codestream(int side) {
    const Bytes file = jp2(side);
    const std::size_t box = find(file, "jp2c");
    return Bytes(file.begin() + static_cast<long>(box + 4), file.end());
}

// OpenEXR needs an offset for every chunk of scan lines before it reads a header, so a tall claim is refused
// by OpenEXR itself; a wide one is not. The claim: 2^20 x 128 (134 megapixels), the offset table lengthened to
// its 8 chunks of 16 lines, all pointing at the last real one.
void enlarge_exr(Bytes& b) {
    constexpr uint32_t kWidth = 1u << 20, kHeight = 128, kLinesPerChunk = 16; // OpenCV writes ZIP chunks
    const std::size_t window = find(b, "dataWindow") + sizeof("dataWindow\0box2i") + 4;
    put_le(b, window + 8, kWidth - 1, 4); // xMax, yMax
    put_le(b, window + 12, kHeight - 1, 4);
    std::size_t at = 8; // attributes: name, type, 32-bit size, value; an empty name ends the header
    while (b[at] != 0) {
        const std::size_t name = std::strlen(reinterpret_cast<const char*>(&b[at])) + 1;
        const std::size_t type = std::strlen(reinterpret_cast<const char*>(&b[at + name])) + 1;
        const std::size_t size = b[at + name + type] | b[at + name + type + 1] << 8;
        at += name + type + 4 + size;
    }
    const std::size_t table = at + 1;
    const std::size_t written = 2, wanted = kHeight / kLinesPerChunk, added = 8 * (wanted - written);
    std::vector<uint64_t> offsets(wanted);
    std::memcpy(offsets.data(), &b[table], 8 * written);
    for (std::size_t i = 0; i < wanted; ++i) offsets[i] = offsets[std::min(i, written - 1)] + added;
    b.insert(b.begin() + static_cast<long>(table + 8 * written), added, uint8_t{0});
    std::memcpy(&b[table], offsets.data(), 8 * wanted);
}

// A DICOM file (explicit little-endian), 8-bit monochrome, read by OpenCV through GDCM.
void add_u16(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }

void add_element(Bytes& b, uint32_t group, uint32_t element, const char* vr, const Bytes& value) {
    add_u16(b, group), add_u16(b, element);
    b.push_back(uint8_t(vr[0])), b.push_back(uint8_t(vr[1]));
    if (std::string_view(vr) == "OB") {
        add_u16(b, 0), add_u16(b, uint32_t(value.size())), add_u16(b, uint32_t(value.size() >> 16));
    } else {
        add_u16(b, uint32_t(value.size()));
    }
    b.insert(b.end(), value.begin(), value.end());
}

Bytes u16_value(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
Bytes text_value(std::string_view s) { // padded to even length
    Bytes b(s.begin(), s.end());
    if (b.size() % 2) b.push_back(0);
    return b;
}

Bytes dicom(uint32_t rows, uint32_t cols, std::size_t pixelBytes = 0) {
    Bytes file(128, 0);
    for (char c : std::string_view("DICM")) file.push_back(uint8_t(c));
    constexpr std::string_view kSecondaryCapture = "1.2.840.10008.5.1.4.1.1.7";
    Bytes meta;
    add_element(meta, 0x0002, 0x0002, "UI", text_value(kSecondaryCapture));
    add_element(meta, 0x0002, 0x0010, "UI", text_value("1.2.840.10008.1.2.1")); // explicit VR little endian
    add_element(file, 0x0002, 0x0000, "UL", {uint8_t(meta.size()), uint8_t(meta.size() >> 8), 0, 0});
    file.insert(file.end(), meta.begin(), meta.end());
    add_element(file, 0x0008, 0x0016, "UI", text_value(kSecondaryCapture));
    add_element(file, 0x0028, 0x0002, "US", u16_value(1));
    add_element(file, 0x0028, 0x0004, "CS", text_value("MONOCHROME2"));
    add_element(file, 0x0028, 0x0010, "US", u16_value(rows));
    add_element(file, 0x0028, 0x0011, "US", u16_value(cols));
    add_element(file, 0x0028, 0x0100, "US", u16_value(8));
    add_element(file, 0x0028, 0x0101, "US", u16_value(8));
    add_element(file, 0x0028, 0x0102, "US", u16_value(7));
    add_element(file, 0x0028, 0x0103, "US", u16_value(0));
    add_element(file, 0x7FE0, 0x0010, "OB", Bytes(pixelBytes ? pixelBytes : std::size_t(rows) * cols, 0x80));
    return file;
}

// A NITF 2.1 file with one uncompressed 8-bit monochrome image, which OpenCV reads through GDAL. Fields are
// fixed-width text: left-justified and space-padded, numbers zero-padded.
std::string field(std::string_view value, std::size_t width) {
    std::string s(value);
    s.resize(width, ' ');
    return s;
}

std::string number(uint64_t value, std::size_t width) {
    const std::string digits = std::to_string(value);
    return std::string(width - digits.size(), '0') + digits;
}

Bytes nitf(uint32_t rows, uint32_t cols, std::size_t pixelBytes = 0) {
    constexpr std::size_t kSecurityFields = 167; // classification "U", then blank control fields
    const std::string security = field("U", kSecurityFields);
    const std::size_t pixels = pixelBytes ? pixelBytes : std::size_t(rows) * cols;
    // Beyond 8192 pixels a side, one block spans the image and its size is written as 0.
    const auto block = [](uint32_t side) { return side > 8192 ? 0u : side; };
    const std::string image = "IM" + field("QORVAX", 10) + number(0, 14) + field("", 17) + field("", 80) + security +
                              "0" + field("", 42) + number(rows, 8) + number(cols, 8) + "INT" + field("MONO", 8) +
                              field("VIS", 8) + "08" + "R" + " " + "0" + "NC" + "1" + field("M", 2) + field("", 6) +
                              "N" + field("", 3) + "0" + "0" + "B" + "0001" + "0001" + number(block(cols), 4) +
                              number(block(rows), 4) + "08" + "001" + "000" + number(0, 10) + "1.0 " + "00000" +
                              "00000";
    const std::string counts = number(0, 3) + number(0, 3) + number(0, 3) + number(0, 3) + number(0, 3) +
                               number(0, 5) + number(0, 5); // no other segments, no extensions
    constexpr std::size_t kHeaderLength = 363 + 16 + 25;
    const std::string header = "NITF02.10" + std::string("03") + "BF01" + field("", 10) + number(0, 14) +
                               field("", 80) + security + number(0, 5) + number(0, 5) + "0" + std::string(3, '\0') +
                               field("", 24) + field("", 18) +
                               number(kHeaderLength + image.size() + pixels, 12) + number(kHeaderLength, 6) + "001" +
                               number(image.size(), 6) + number(pixels, 10) + counts;
    EXPECT_EQ(header.size(), kHeaderLength);
    Bytes file(header.begin(), header.end());
    file.insert(file.end(), image.begin(), image.end());
    file.resize(file.size() + pixels, 0x60);
    return file;
}

std::vector<FormatCase> format_cases() {
    return {
        {"JPEG", [] { return encoded(".jpg", colour(32)); },
         [](Bytes& b) {
             const std::size_t sof = find(b, "\xFF\xC0");
             put_be(b, sof + 5, kHugeSide, 2);
             put_be(b, sof + 7, kHugeSide, 2);
         }},
        {"PNG", [] { return encoded(".png", colour(32)); },
         [](Bytes& b) {
             put_be(b, 16, kHugeSide, 4);
             put_be(b, 20, kHugeSide, 4);
             put_be(b, 29, uint32_t(crc32(0, b.data() + 12, 17)), 4); // the IHDR checksum libpng verifies
         }},
        {"WebP", [] { return encoded(".webp", colour(32), {cv::IMWRITE_WEBP_QUALITY, 90}); },
         [](Bytes& b) {
             const std::size_t frame = find(b, "\x9D\x01\x2A"); // VP8 key frame: 14-bit width and height
             put_le(b, frame + 3, 0x3FFF, 2);
             put_le(b, frame + 5, 0x3FFF, 2);
         }},
        {"WebP lossless", [] { return encoded(".webp", colour(32), {cv::IMWRITE_WEBP_QUALITY, 101}); },
         [](Bytes& b) {
             const std::size_t vp8l = find(b, "VP8L") + 8; // signature 0x2F, then 14-bit width-1, height-1
             const uint32_t bits = b[vp8l + 1] | b[vp8l + 2] << 8 | b[vp8l + 3] << 16 | uint32_t(b[vp8l + 4]) << 24;
             put_le(b, vp8l + 1, (bits & ~0x0FFFFFFFu) | 0x3FFF | 0x3FFF << 14, 4);
         }},
        {"TIFF", [] { return encoded(".tiff", colour(32)); }, enlarge_tiff},
        {"BMP", [] { return encoded(".bmp", colour(32)); },
         [](Bytes& b) {
             put_le(b, 18, kHugeSide, 4);
             put_le(b, 22, kHugeSide, 4);
         }},
        {"Sun raster", [] { return encoded(".ras", colour(32)); },
         [](Bytes& b) {
             put_be(b, 4, kHugeSide, 4);
             put_be(b, 8, kHugeSide, 4);
         }},
        {"PPM", [] { return pnm("P6"); }, enlarge_pnm},
        {"PGM", [] { return pnm("P5"); }, enlarge_pnm},
        {"PBM", [] { return text("P4\n32 32\n", 32 * 4); }, enlarge_pnm},
        {"PAM", [] { return text("P7\nWIDTH 32\nHEIGHT 32\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n", 32 * 32 * 3); },
         [](Bytes& b) {
             replace_text(b, "WIDTH 32", "WIDTH " + std::to_string(kHugeSide));
             replace_text(b, "HEIGHT 32", "HEIGHT " + std::to_string(kHugeSide));
         }},
        {"PFM", [] { return encoded(".pfm", radiance(32)); }, enlarge_pnm},
        {"Radiance HDR", [] { return encoded(".hdr", radiance(32)); },
         [](Bytes& b) { replace_text(b, "-Y 32 +X 32", "-Y 20000 +X 20000"); }},
        {"OpenEXR", [] { return encoded(".exr", radiance(32)); }, enlarge_exr},
        {"DICOM", [] { return dicom(32, 32); }, [](Bytes& b) { b = dicom(kHugeSide, kHugeSide, 64); }},
        {"NITF", [] { return nitf(32, 32); }, [](Bytes& b) { b = nitf(kHugeSide, kHugeSide, 64); }},
        {"JPEG 2000", [] { return jp2(32); },
         [](Bytes& b) {
             const std::size_t ihdr = find(b, "ihdr");
             put_be(b, ihdr + 4, kHugeSide, 4);
             put_be(b, ihdr + 8, kHugeSide, 4);
             enlarge_jpeg2000_codestream(b);
         }},
        {"JPEG 2000 codestream", [] { return j2k_codestream(32); }, enlarge_jpeg2000_codestream},
    };
}

cv::Mat decode(const Bytes& bytes) { return ConvertByteArrayToMat(std::span<const uint8_t>(bytes)); }

long max_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Far below what any of the claimed pictures would take decoded (the smallest, 134 megapixels, is 400 MB).
// Under ThreadSanitizer every page touched also costs shadow memory, the legitimate decodes' pages included.
#if defined(__SANITIZE_THREAD__)
constexpr long kRssGrowthBoundKb = 600 * 1024;
#else
constexpr long kRssGrowthBoundKb = 200 * 1024;
#endif

TEST(Api_DecoderPixelCap, EveryFormatIsRefusedAboveTheCapBeforeItsPixelsExist) {
    const long rssBefore = max_rss_kb();
    for (const FormatCase& format : format_cases()) {
        SCOPED_TRACE(format.name);
        Bytes bytes = format.small();
        const cv::Mat small = decode(bytes);
        ASSERT_EQ(small.size(), cv::Size(32, 32)) << "the small file must decode, or its refusal proves nothing";
        format.enlarge(bytes);
        EXPECT_TRUE(decode(bytes).empty());
    }
    EXPECT_LT(max_rss_kb() - rssBefore, kRssGrowthBoundKb);
}

// The cap sits on the decoder's own allocation, so it falls on the exact pixel count of the image each
// format decodes to, not on a size read some other way.
TEST(Api_DecoderPixelCap, CapFallsOnTheDecodedPixelCount) {
    for (const FormatCase& format : format_cases()) {
        SCOPED_TRACE(format.name);
        const Bytes bytes = format.small();
        const cv::Mat wrapped(int(bytes.size()), 1, CV_8UC1, const_cast<uint8_t*>(bytes.data()));
        EXPECT_EQ(qorvax::imdecode_with_pixel_cap(wrapped, cv::IMREAD_COLOR, 32 * 32).size(), cv::Size(32, 32));
        EXPECT_TRUE(qorvax::imdecode_with_pixel_cap(wrapped, cv::IMREAD_COLOR, 32 * 32 - 1).empty());
    }
}

TEST(Api_DecoderPixelCap, JpegWithGarbageBeforeItsTablesIsRefusedWithLittleMemory) {
    const Bytes bomb = extraneous_bytes_jpeg_bomb();
    EXPECT_EQ(bomb[2 + 2 + 16 + kJpegBombGarbage + 1], 0xDB); // the quantisation tables follow the garbage
    const long rssBefore = max_rss_kb();
    EXPECT_TRUE(decode(bomb).empty());
    EXPECT_LT(max_rss_kb() - rssBefore, kRssGrowthBoundKb);

    // The same garbage before a frame of a sensible size still decodes, as libjpeg allows.
    Bytes sensible = bomb;
    const std::size_t sof = find(sensible, "\xFF\xC0");
    put_be(sensible, sof + 5, 8, 2);
    put_be(sensible, sof + 7, 8, 2);
    EXPECT_EQ(decode(sensible).size(), cv::Size(8, 8));
}

// Matrices allocated outside a capped decode, on this thread or after it, are not limited.
TEST(Api_DecoderPixelCap, OnlyTheDecodeIsCapped) {
    const Bytes png = encoded(".png", colour(32));
    const cv::Mat wrapped(int(png.size()), 1, CV_8UC1, const_cast<uint8_t*>(png.data()));
    EXPECT_TRUE(qorvax::imdecode_with_pixel_cap(wrapped, cv::IMREAD_COLOR, 10).empty());
    const cv::Mat afterwards(64, 64, CV_8UC3);
    EXPECT_EQ(afterwards.total(), 64u * 64u);
}

// A host allocator made OpenCV's default keeps the cap when it passes requests on to the one it replaced;
// one that bypasses it makes decoding fail loudly rather than run uncapped.
class ForwardingAllocator : public cv::MatAllocator {
public:
    explicit ForwardingAllocator(cv::MatAllocator* next) : next_(next) {}
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step, cv::AccessFlag flags,
                           cv::UMatUsageFlags usage) const override {
        ++served;
        return next_->allocate(dims, sizes, type, data, step, flags, usage);
    }
    bool allocate(cv::UMatData* u, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override {
        return next_->allocate(u, flags, usage);
    }
    void deallocate(cv::UMatData* u) const override { next_->deallocate(u); }
    mutable int served = 0;

private:
    cv::MatAllocator* next_;
};

TEST(Api_DecoderPixelCap, HostAllocatorAsTheDefault) {
    cv::MatAllocator* const libraryDefault = cv::Mat::getDefaultAllocator();
    const Bytes bomb = extraneous_bytes_jpeg_bomb();
    const Bytes png = encoded(".png", colour(32));

    static ForwardingAllocator wrapping(libraryDefault);
    cv::Mat::setDefaultAllocator(&wrapping);
    EXPECT_TRUE(decode(bomb).empty());
    EXPECT_EQ(decode(png).size(), cv::Size(32, 32));
    EXPECT_GT(wrapping.served, 0);

    static ForwardingAllocator bypassing(cv::Mat::getStdAllocator());
    cv::Mat::setDefaultAllocator(&bypassing);
    EXPECT_THROW(decode(bomb), qorvax::JPDecodeError);
    EXPECT_THROW(decode(png), qorvax::JPDecodeError);
    cv::Mat::setDefaultAllocator(libraryDefault);
    EXPECT_EQ(decode(png).size(), cv::Size(32, 32));
}

// A JPEG 2000 codestream's SIZ segment rewritten to width x height pixels in tiles of tile x tile.
void retile(Bytes& b, std::size_t siz, uint32_t width, uint32_t height, uint32_t tile) {
    put_be(b, siz + 6, width, 4);
    put_be(b, siz + 10, height, 4);
    put_be(b, siz + 22, tile, 4);
    put_be(b, siz + 26, tile, 4);
}

Bytes jp2_retiled(uint32_t width, uint32_t height, uint32_t tile) {
    Bytes b = jp2(32);
    const std::size_t ihdr = find(b, "ihdr");
    put_be(b, ihdr + 4, height, 4);
    put_be(b, ihdr + 8, width, 4);
    retile(b, find(b, "\xFF\x51"), width, height, tile);
    return b;
}

Bytes j2k_retiled(uint32_t width, uint32_t height, uint32_t tile) {
    Bytes b = j2k_codestream(32);
    retile(b, find(b, "\xFF\x51"), width, height, tile);
    return b;
}

// The codestream box of a JP2 file rewritten with a 64-bit length, as large files carry it.
Bytes with_long_codestream_box(Bytes b) {
    const std::size_t box = find(b, "jp2c") - 4;
    const uint32_t length = b[box] << 24 | b[box + 1] << 16 | b[box + 2] << 8 | b[box + 3];
    const uint64_t longLength = (length == 0 ? b.size() - box : length) + 8;
    put_be(b, box, 1, 4);
    Bytes extended(8, 0);
    for (int i = 0; i < 8; ++i) extended[std::size_t(i)] = uint8_t(longLength >> (8 * (7 - i)));
    b.insert(b.begin() + static_cast<long>(box + 8), extended.begin(), extended.end());
    return b;
}

// 65535 one-pixel tiles (the most OpenJPEG takes) make a 255 x 257 image cost 800 MB inside OpenJPEG.
TEST(Api_Jpeg2000Tiles, TooManyTilesAreRefusedBeforeOpenJpegSetsThemUp) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool decodes;
    };
    const Case cases[] = {
        {"codestream, 65535 tiles", j2k_retiled(255, 257, 1), false},
        {"JP2, 65535 tiles", jp2_retiled(255, 257, 1), false},
        {"JP2 with a 64-bit box length, 65535 tiles", with_long_codestream_box(jp2_retiled(255, 257, 1)), false},
        {"JP2 with a 64-bit box length, one tile", with_long_codestream_box(jp2(32)), true},
        // Three components: 64 x 85 tiles (16320 tile components) are within the limit, 64 x 86 are not.
        {"codestream, 5440 tiles", j2k_retiled(64, 85, 1), true},
        {"codestream, 5504 tiles", j2k_retiled(64, 86, 1), false},
        {"JP2, 5440 tiles", jp2_retiled(64, 85, 1), true},
        {"JP2, 5504 tiles", jp2_retiled(64, 86, 1), false},
    };
    const long rssBefore = max_rss_kb();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat image = decode(c.bytes);
        EXPECT_EQ(image.empty(), !c.decodes);
    }
    EXPECT_LT(max_rss_kb() - rssBefore, kRssGrowthBoundKb);
}

} // namespace
