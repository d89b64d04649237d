// Failures that the recognition API raises to its callers; the C ABI maps each kind to its own status.
#pragma once

#include <stdexcept>

namespace qorvax {

// A text that does not fit the fixed native buffer it is bound for (it is refused, never cut).
struct JPTextTooLongError : std::length_error {
    using std::length_error::length_error;
};

// Image bytes that give no image: a zero-length array, one too large to wrap, or bytes that the decoder
// refuses.
struct JPDecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A failure inside the engine library that the binding does not contain.
struct JPEngineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// No engine to call: none loaded, or its models are not (Initialize and Modelize have not both succeeded).
struct JPNoEngineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The engine is refused after a contained hardware fault, as the host asked, until its models are loaded again.
struct JPEngineRefusedError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The engine threw, or a hardware fault ended it, and the binding contained it.
struct JPEngineFaultError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace qorvax
