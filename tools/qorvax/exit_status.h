// The tool's exit statuses, and their description in --help (the README's table says the same).
#pragma once

namespace qorvax_tool {

constexpr int kExitAllProcessed = 0;
// Some input could not be read (a file, standard input, or a folder that is unreadable or holds no image),
// is not an image, or the engine failed on it; the other inputs were still processed.
constexpr int kExitSomeInputFailed = 1;
// Usage error, or an engine or models that could not be loaded: no input was processed.
constexpr int kExitSetup = 2;

inline constexpr const char* kExitStatusHelp =
    "Exit status:\n"
    "  0  every input processed (images without a plate included)\n"
    "  1  some input failed: a file or folder that cannot be read, a folder without images, bytes that are\n"
    "     not an image, or an engine fault on an image; the other inputs are still processed\n"
    "  2  usage error, or the engine or its models could not be loaded";

} // namespace qorvax_tool
