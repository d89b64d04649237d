// Failures that the recognition API raises to its callers; the C ABI maps each kind to its own status.
#pragma once

#include <stdexcept>

namespace qorvax {

// A text that does not fit the fixed native buffer it is bound for (it is refused, never cut).
struct JPTextTooLongError : std::length_error {
    using std::length_error::length_error;
};

// Image bytes that cannot be handed to the decoder at all (a zero-length array, or one too large to wrap).
struct JPDecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A failure inside the engine library that the binding does not contain.
struct JPEngineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace qorvax
