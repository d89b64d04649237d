// What every C ABI export shares: the thread-local last-error text and the wrapper that keeps exceptions
// from crossing the extern "C" boundary, turning each kind into its status code.
#pragma once

#include <new>
#include <stdexcept>
#include <string>

#include <opencv2/core.hpp>

#include "api/api_errors.h"
#include "api/image_decode.h"
#include "qorvax/qorvax.h"

namespace qorvax::abi {

void clear_last_error() noexcept;
// Stores `text` as the calling thread's last error and returns `status`.
int fail(int status, const char* text) noexcept;
const char* last_error() noexcept;

// Runs `body` (which returns a qvx_status) so that nothing escapes; the last error is cleared first, so it
// always describes the latest failed call of this thread.
template <class Body>
int guarded(Body&& body) noexcept {
    clear_last_error();
    try {
        return body();
    } catch (const JPTextTooLongError& e) {
        return fail(QVX_ERR_TEXT_TOO_LONG, e.what());
    } catch (const JPDecodeError& e) {
        return fail(QVX_ERR_DECODE, e.what());
    } catch (const JPEngineError& e) {
        return fail(QVX_ERR_ENGINE, e.what());
    } catch (const JPNoEngineError& e) {
        return fail(QVX_ERR_NO_ENGINE, e.what());
    } catch (const JPEngineRefusedError& e) {
        return fail(QVX_ERR_ENGINE_REFUSED, e.what());
    } catch (const JPEngineFaultError& e) {
        return fail(QVX_ERR_ENGINE_FAULT, e.what());
    } catch (const std::invalid_argument& e) {
        return fail(QVX_ERR_INVALID_ARGUMENT, e.what());
    } catch (const std::out_of_range& e) {
        return fail(QVX_ERR_OUT_OF_RANGE, e.what());
    } catch (const std::bad_alloc&) {
        return fail(QVX_ERR_NO_MEMORY, "out of memory");
    } catch (const cv::Exception& e) {
        // Only image decoding reaches OpenCV on these paths.
        return fail(QVX_ERR_DECODE, e.what());
    } catch (const std::exception& e) {
        return fail(QVX_ERR_INTERNAL, e.what());
    } catch (...) {
        return fail(QVX_ERR_INTERNAL, "unknown internal failure");
    }
}

// Throws std::invalid_argument naming `what` when `p` is null.
template <class T>
void require(const T* p, const char* what) {
    if (p == nullptr) {
        throw std::invalid_argument(std::string(what) + " is null");
    }
}

// The C pair (bytes, length) as the host's byte array: length QVX_NO_IMAGE is no array at all.
JPByteArray byte_array(const uint8_t* bytes, int64_t length);

} // namespace qorvax::abi
