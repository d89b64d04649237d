// The engine's loaded models: raw network bytes and label tables, immutable once loaded, shared by every
// recognition call; each thread builds its own networks from them (thread_nets.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qorvax::cpu {

// Status codes of update(); documented in README.md.
inline constexpr int32_t kUpdateOk = 0;
inline constexpr int32_t kUpdateBadArguments = 1;
inline constexpr int32_t kUpdateMissingModelBase = 10; // + position of the missing or unreadable model file
inline constexpr int32_t kUpdateCorruptModelBase = 30; // + position of a file that is empty, unparsable or
                                                        //   does not fit the others

// Position of each model file in the list handed to update().
inline constexpr int kModelDetector = 0;
inline constexpr int kModelReader = 1;
inline constexpr int kModelGlyphClassifier = 2;
inline constexpr int kModelKanaClassifier = 3;
inline constexpr int kModelRegionClassifier = 4;
inline constexpr int kModelRegions = 5;
inline constexpr int kModelKana = 6;
inline constexpr int kModelPlateColors = 7;
inline constexpr int kModelCarColors = 8;
inline constexpr int kModelCount = 9;
// Optional, after the required files: the class-number columns, which read glyphs the reader's map misses.
inline constexpr int kModelClassColumns = 9;

struct ModelSet {
    uint64_t generation = 0; // distinguishes loads, so per-thread networks know when to rebuild
    std::vector<unsigned char> detectorOnnx;
    std::vector<unsigned char> readerOnnx;
    std::vector<unsigned char> glyphOnnx;
    std::vector<unsigned char> kanaOnnx;
    std::vector<unsigned char> regionOnnx;
    std::vector<unsigned char> columnsOnnx; // empty when not named
    int regionCount = 0;
    int kanaCount = 0;
    std::vector<std::string> plateColors;
    std::vector<std::string> carColors;
};

// Reads and checks every file; on success *out holds the new set.
int32_t load_model_set(const std::string& dir, const std::vector<std::string>& names,
                       std::shared_ptr<const ModelSet>& out);

// The set installed by the last successful update(), or null before that.
std::shared_ptr<const ModelSet> current_model_set();
void install_model_set(std::shared_ptr<const ModelSet> set);

// Index of `name` in a label table, or -1.
int label_index(const std::vector<std::string>& table, const std::string& name);

} // namespace qorvax::cpu
