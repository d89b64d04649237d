// Loading and checking the model files named to update().
#include "model_set.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>

#include "network.h"
#include "plate_reader.h"
#include "reader_layout.h"

namespace qorvax::cpu {
namespace {

// Model files stay far below this; anything larger is not one of ours.
constexpr std::streamoff kMaxModelBytes = 64LL * 1024 * 1024;

// An empty file counts as read and is refused later as corrupt, while one over the size limit
// fails here and gets the same code as a missing file.
bool read_file(const std::string& path, std::vector<unsigned char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxModelBytes) return false;
    in.seekg(0, std::ios::beg);
    bytes.resize(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) return false;
    return true;
}

// Dropping carriage returns makes CRLF and LF files give the same labels. Blank lines at the end
// are removed, but one in the middle is kept so that table_is_sound can refuse it.
std::vector<std::string> table_lines(const std::vector<unsigned char>& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (unsigned char ch : bytes) {
        if (ch == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (ch != '\r') {
            line.push_back(static_cast<char>(ch));
        }
    }
    // The last label may lack a closing newline.
    if (!line.empty()) lines.push_back(line);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

bool table_is_sound(const std::vector<std::string>& lines) {
    if (lines.empty()) return false;
    // A label's line index is its class number, so a gap is refused rather than skipped, which
    // would shift every label after it.
    for (const std::string& l : lines) {
        if (l.empty()) return false;
    }
    return true;
}

// The detector must answer a small picture with its grid of centre and corner channels.
bool detector_fits(NetworkSession& net) {
    // Unequal sides let the shape check below catch an output with height and width swapped.
    const int w = 4 * kDetectorAlign, h = 2 * kDetectorAlign;
    std::vector<cv::Mat> outs;
    if (!run_network(net, image_to_blob(cv::Mat(h, w, CV_8UC3, cv::Scalar::all(128))), outs) || outs.size() != 1) {
        return false;
    }
    const cv::Mat& out = outs.front();
    return out.dims == 4 && out.size[0] == 1 && out.size[1] == kDetectorChannels && out.size[2] == h / kDetectorStride &&
           out.size[3] == w / kDetectorStride;
}

// The network is loaded only for the check and dropped on return. A standard exception from
// loading or from the check itself counts as a refusal, so the caller can still name the file at
// fault.
template <typename Check>
bool network_is_sound(const std::vector<unsigned char>& onnx, Check check) {
    try {
        Network net = load_network(onnx);
        return check(*net);
    } catch (const std::exception&) {
        return false;
    }
}

// Guards installed_set(), which must be touched only with this mutex held.
std::mutex& installed_mutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<const ModelSet>& installed_set() {
    static std::shared_ptr<const ModelSet> set;
    return set;
}

} // namespace

// The match is exact, including case, and the first of two equal labels wins.
int label_index(const std::vector<std::string>& table, const std::string& name) {
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i] == name) return static_cast<int>(i);
    }
    return -1;
}

// Reads all the files, then checks the tables, then the networks, and returns the code of the
// first failure. A missing file is therefore reported ahead of a corrupt one. `out` is written
// only on success, so a failed load leaves the caller's set as it was.
int32_t load_model_set(const std::string& dir, const std::vector<std::string>& names,
                       std::shared_ptr<const ModelSet>& out) {
    if (names.size() < static_cast<size_t>(kModelCount)) return kUpdateBadArguments;
    // The class columns network is optional, and names beyond its position are ignored.
    const int named = names.size() > static_cast<size_t>(kModelClassColumns) ? kModelClassColumns + 1 : kModelCount;
    std::vector<std::vector<unsigned char>> files(named);
    for (int i = 0; i < named; ++i) {
        if (names[i].empty()) return kUpdateBadArguments;
        const std::string path = dir.empty() ? names[i] : dir + "/" + names[i];
        // The position is added to the base code, so a failure at names[2] returns
        // kUpdateMissingModelBase + 2.
        if (!read_file(path, files[i])) return kUpdateMissingModelBase + i;
    }
    auto set = std::make_shared<ModelSet>();
    const auto regions = table_lines(files[kModelRegions]);
    const auto kana = table_lines(files[kModelKana]);
    set->plateColors = table_lines(files[kModelPlateColors]);
    set->carColors = table_lines(files[kModelCarColors]);
    if (!table_is_sound(regions)) return kUpdateCorruptModelBase + kModelRegions;
    if (!table_is_sound(kana)) return kUpdateCorruptModelBase + kModelKana;
    if (!table_is_sound(set->plateColors)) return kUpdateCorruptModelBase + kModelPlateColors;
    if (!table_is_sound(set->carColors)) return kUpdateCorruptModelBase + kModelCarColors;
    // These counts become the class counts asked of the region and kana classifiers below, so the
    // tables have to be parsed first.
    set->regionCount = static_cast<int>(regions.size());
    set->kanaCount = static_cast<int>(kana.size());

    const auto corrupt = [&](int position, auto check) { return !network_is_sound(files[position], check); };
    if (corrupt(kModelDetector, detector_fits)) return kUpdateCorruptModelBase + kModelDetector;
    if (corrupt(kModelReader, reader_fits)) return kUpdateCorruptModelBase + kModelReader;
    // Binds the expected crop size and class count, giving a check that takes only the session, as
    // network_is_sound needs.
    const auto classifier = [](cv::Size crop, int classes) {
        return [crop, classes](NetworkSession& net) { return classifier_fits(net, crop, classes); };
    };
    if (corrupt(kModelGlyphClassifier, classifier({kGlyphCropWidth, kGlyphCropHeight}, kNumberClasses)))
        return kUpdateCorruptModelBase + kModelGlyphClassifier;
    if (corrupt(kModelKanaClassifier, classifier({kKanaCropWidth, kKanaCropHeight}, set->kanaCount)))
        return kUpdateCorruptModelBase + kModelKanaClassifier;
    if (corrupt(kModelRegionClassifier, classifier({kRegionCropWidth, kRegionCropHeight}, set->regionCount)))
        return kUpdateCorruptModelBase + kModelRegionClassifier;
    // The size test must come first: without the optional name, files has no entry at this
    // position.
    if (named > kModelClassColumns && corrupt(kModelClassColumns, columns_fit))
        return kUpdateCorruptModelBase + kModelClassColumns;

    // Atomic, so loads running at once still get different numbers; the first set to pass its
    // checks gets 1.
    static std::atomic<uint64_t> generations{0};
    set->generation = ++generations;
    // The bytes are moved, not copied, so this must stay after the last check that reads files.
    set->detectorOnnx = std::move(files[kModelDetector]);
    set->readerOnnx = std::move(files[kModelReader]);
    set->glyphOnnx = std::move(files[kModelGlyphClassifier]);
    set->kanaOnnx = std::move(files[kModelKanaClassifier]);
    set->regionOnnx = std::move(files[kModelRegionClassifier]);
    if (named > kModelClassColumns) set->columnsOnnx = std::move(files[kModelClassColumns]);
    out = std::move(set);
    return kUpdateOk;
}

// Returns a shared pointer copied under the lock, so a caller's set stays alive and unchanged even
// if another is installed meanwhile. It is null until the first install.
std::shared_ptr<const ModelSet> current_model_set() {
    std::lock_guard<std::mutex> lock(installed_mutex());
    return installed_set();
}

// Swaps only the pointer; the previous set is freed once its last holder lets go.
void install_model_set(std::shared_ptr<const ModelSet> set) {
    std::lock_guard<std::mutex> lock(installed_mutex());
    installed_set() = std::move(set);
}

} // namespace qorvax::cpu
