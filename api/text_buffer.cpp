/*
 * Checks a text's length against a fixed buffer before copying it, so a refused text raises an
 * exception before any byte is written.
 */
#include "api/text_buffer.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "api/api_errors.h"

namespace qorvax {

bool jp_text_fits(const char* text, std::size_t size) {
    // strnlen reads at most `size` bytes; a result equal to `size` means no NUL was found there.
    return text != nullptr && size > 0 && ::strnlen(text, size) < size;
}

void jp_copy_text(char* buffer, std::size_t size, const char* text, const char* what) {
    if (text == nullptr) {
        throw std::invalid_argument(std::string(what) + " is null");
    }
    if (!jp_text_fits(text, size)) {
        throw JPTextTooLongError(std::string(what) + " is longer than " + std::to_string(size - 1) +
                                 " bytes in UTF-8");
    }
    std::memcpy(buffer, text, std::strlen(text) + 1);
}

} // namespace qorvax
