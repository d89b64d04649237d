// The images named on the command line: files as given, folders as the images directly inside them.
#pragma once

#include <string>
#include <vector>

namespace qorvax_tool {

// Each PATH in order; a folder contributes its image files (by extension), sorted by name. A path that does
// not exist is kept, so that its failure is reported in its place.
std::vector<std::string> list_inputs(const std::vector<std::string>& paths);

} // namespace qorvax_tool
