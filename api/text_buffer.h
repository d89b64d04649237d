// Bounded hand-over of host texts into the fixed narrow buffers that the engine reads (UTF-8 stands for the
// ANSI code page).
#pragma once

#include <cstddef>

namespace qorvax {

inline constexpr std::size_t kJPPathBufferSize = 256;      // savedPlateImgPath, modelDirPath
inline constexpr std::size_t kJPModelNameBufferSize = 128; // one model name

// True when `text` and its NUL fit in `size` bytes.
bool jp_text_fits(const char* text, std::size_t size);

// Copies `text` with its NUL into `buffer` of `size` bytes. Throws std::invalid_argument for a null text and
// JPTextTooLongError, naming `what`, when it does not fit; the buffer is then left untouched.
void jp_copy_text(char* buffer, std::size_t size, const char* text, const char* what);

} // namespace qorvax
