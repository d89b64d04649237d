/*
 * Decodes UTF-8 one sequence at a time into UTF-16 units, putting U+FFFD in place of a byte that
 * starts no complete sequence.
 */
#include "api/text_units.h"

#include <cstdint>

namespace qorvax {

namespace {

constexpr char16_t kJPReplacement = 0xFFFD;

bool is_continuation(unsigned char b) { return (b & 0xC0u) == 0x80u; }

} // namespace

std::u16string jp_utf16_units(std::string_view utf8) {
    std::u16string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = 0;
        uint32_t cp = 0;
        if (lead < 0x80u) {
            length = 1;
            cp = lead;
        } else if ((lead & 0xE0u) == 0xC0u) {
            length = 2;
            cp = lead & 0x1Fu;
        } else if ((lead & 0xF0u) == 0xE0u) {
            length = 3;
            cp = lead & 0x0Fu;
        } else if ((lead & 0xF8u) == 0xF0u) {
            length = 4;
            cp = lead & 0x07u;
        }
        // Length 0 marks a byte that cannot lead a sequence. The bounds test comes first, so a
        // sequence cut off by the end is never read past it.
        bool valid = length > 0 && i + length <= utf8.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto b = static_cast<unsigned char>(utf8[i + k]);
            valid = is_continuation(b);
            cp = (cp << 6) | (b & 0x3Fu);
        }
        if (!valid || cp > 0x10FFFFu) {
            // Only one byte is skipped, so the next is tried as a lead: C3 41 gives U+FFFD, then
            // 'A'.
            out += kJPReplacement;
            ++i;
            continue;
        }
        // Above U+FFFF a surrogate pair is needed, hence two units: U+1F697 leaves 0xF697, giving
        // D83D and DE97.
        if (cp >= 0x10000u) {
            cp -= 0x10000u;
            out += static_cast<char16_t>(0xD800u + (cp >> 10));
            out += static_cast<char16_t>(0xDC00u + (cp & 0x3FFu));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += length;
    }
    return out;
}

} // namespace qorvax
