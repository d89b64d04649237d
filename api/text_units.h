// Character counting as the host's strings count it: UTF-16 code units of a UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace qorvax {

// Bytes that are not valid UTF-8 count as one unit each, as a decoder's replacement character would.
std::u16string jp_utf16_units(std::string_view utf8);

} // namespace qorvax
