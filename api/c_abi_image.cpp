// C ABI export that tells a host whether its bytes are an image, with the decoder recognition uses.
#include "api/c_abi_guard.h"
#include "api/image_decode.h"

extern "C" {

QVX_API int qvx_image_decodes(const uint8_t* bytes, int64_t length, int32_t* out_decoded) {
    return qorvax::abi::guarded([&] {
        qorvax::abi::require(out_decoded, "out_decoded");
        const qorvax::JPByteArray image = qorvax::abi::byte_array(bytes, length);
        bool decoded = false;
        try {
            decoded = qorvax::ConvertByteArrayToMat(image).cols != 0;
        } catch (const qorvax::JPDecodeError&) {
            decoded = false;
        } catch (const cv::Exception&) {
            decoded = false;
        }
        *out_decoded = decoded ? 1 : 0;
        return QVX_OK;
    });
}

} // extern "C"
