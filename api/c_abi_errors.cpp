// The ABI version and the thread-local last-error text.
#include <cstdint>
#include <limits>

#include "api/c_abi_guard.h"

namespace qorvax::abi {

namespace {

// One text per thread, so a failure on one thread cannot replace the message another thread is
// about to read.
thread_local std::string lastErrorText;
// Set instead of the text when even storing the text ran out of memory.
thread_local const char* lastErrorFallback = nullptr;

} // namespace

void clear_last_error() noexcept {
    lastErrorText.clear();
    lastErrorFallback = nullptr;
}

// Storing the text may allocate and throw, and an exception leaving a noexcept function ends the
// process. The catch therefore switches to a string literal, which needs no memory.
int fail(int status, const char* text) noexcept {
    try {
        lastErrorText = (text != nullptr) ? text : "";
        lastErrorFallback = nullptr;
    } catch (...) {
        lastErrorFallback = "out of memory while reporting an error";
    }
    return status;
}

// The result is never null. The pointer may go stale at this thread's next guarded call, which
// clears the text.
const char* last_error() noexcept { return lastErrorFallback != nullptr ? lastErrorFallback : lastErrorText.c_str(); }

JPByteArray byte_array(const uint8_t* bytes, int64_t length) {
    // Tested before the sign check, so that the marker is never reported as a bad length.
    if (length == QVX_NO_IMAGE) {
        return std::nullopt;
    }
    if (length < 0) {
        throw std::invalid_argument("the image length is negative");
    }
    if (bytes == nullptr && length > 0) {
        throw std::invalid_argument("the image bytes are null");
    }
    if (static_cast<uint64_t>(length) > std::numeric_limits<std::size_t>::max()) {
        throw JPDecodeError("the image byte array is too large to decode");
    }
    // The span borrows the host's memory, which must stay valid until the call ends.
    return std::span<const uint8_t>(bytes, static_cast<std::size_t>(length));
}

} // namespace qorvax::abi

extern "C" {

QVX_API int qvx_abi_version(void) { return QVX_ABI_VERSION; }

QVX_API const char* qvx_last_error(void) { return qorvax::abi::last_error(); }

} // extern "C"
