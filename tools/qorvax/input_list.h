// The images named on the command line: files as given, standard input as "-", folders as the images inside
// them (and inside their folders with -r).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorvax_tool {

// The path that stands for one image read from standard input.
inline constexpr std::string_view kStandardInput = "-";

struct Input {
    std::string path;
    // Set for a folder that cannot be read or holds no image: an input that failed before any reading.
    std::optional<std::string> error;
};

// Each PATH in order; a folder contributes its image files (by extension), sorted by path, and with
// `recursive` those of the folders below it (symbolic links to folders are not followed). A path that does not
// exist is kept, so that its failure is reported in its place. Throws std::invalid_argument when "-" is given
// more than once (standard input holds one image).
std::vector<Input> list_inputs(const std::vector<std::string>& paths, bool recursive);

} // namespace qorvax_tool
