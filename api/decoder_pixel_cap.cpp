#include "api/decoder_pixel_cap.h"

#include <limits>

#include <opencv2/imgcodecs.hpp>

#include "api/api_errors.h"

namespace qorvax {

namespace {

// The cap of the decode running on this thread; 0 when none runs.
thread_local uint64_t tDecodePixelCap = 0;
// Counts the matrices this thread asked for while a cap was set, so that a decode can tell whether the
// capping allocator is still on OpenCV's allocation path.
thread_local uint64_t tCappedRequests = 0;

struct JPPixelCapExceeded {};

// Saturates rather than wraps, so that no shape of matrix can slip under the cap.
uint64_t pixel_count(int dims, const int* sizes) {
    uint64_t pixels = 1;
    for (int i = 0; i < dims; ++i) {
        const uint64_t side = static_cast<uint64_t>(sizes[i] > 0 ? sizes[i] : 0);
        if (side != 0 && pixels > std::numeric_limits<uint64_t>::max() / side) {
            return std::numeric_limits<uint64_t>::max();
        }
        pixels *= side;
    }
    return pixels;
}

// OpenCV's default matrix allocator, wrapped: every request goes on to the allocator that was the default
// before, and the matrices it hands out are its own (their data names it), so freeing never comes back here.
// Only a request on a thread inside a capped decode, above that cap, is refused. OpenCV falls back to its
// default allocator when any other allocator throws, which is why the cap has to sit in the default itself.
class JPCappingAllocator final : public cv::MatAllocator {
public:
    JPCappingAllocator() : next_(cv::Mat::getDefaultAllocator()) { cv::Mat::setDefaultAllocator(this); }

    // The previous default comes back when the library is unloaded, unless a host has replaced this one.
    ~JPCappingAllocator() override {
        if (cv::Mat::getDefaultAllocator() == this) cv::Mat::setDefaultAllocator(next_);
    }

    // False when a host has made its own allocator OpenCV's default without passing requests on to this one,
    // which takes the cap off the decoder's allocation path. Called inside a capped decode.
    bool on_path() const {
        const uint64_t before = tCappedRequests;
        const cv::Mat probe(1, 1, CV_8UC1);
        return tCappedRequests != before;
    }

    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step, cv::AccessFlag flags,
                           cv::UMatUsageFlags usage) const override {
        if (tDecodePixelCap != 0) {
            ++tCappedRequests;
            if (pixel_count(dims, sizes) > tDecodePixelCap) throw JPPixelCapExceeded{};
        }
        return next_->allocate(dims, sizes, type, data, step, flags, usage);
    }
    bool allocate(cv::UMatData* data, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override {
        return next_->allocate(data, flags, usage);
    }
    void deallocate(cv::UMatData* data) const override { next_->deallocate(data); }
    void map(cv::UMatData* data, cv::AccessFlag flags) const override { next_->map(data, flags); }
    void unmap(cv::UMatData* data) const override { next_->unmap(data); }
    void download(cv::UMatData* data, void* dst, int dims, const size_t sz[], const size_t srcofs[],
                  const size_t srcstep[], const size_t dststep[]) const override {
        next_->download(data, dst, dims, sz, srcofs, srcstep, dststep);
    }
    void upload(cv::UMatData* data, const void* src, int dims, const size_t sz[], const size_t dstofs[],
                const size_t dststep[], const size_t srcstep[]) const override {
        next_->upload(data, src, dims, sz, dstofs, dststep, srcstep);
    }
    void copy(cv::UMatData* srcdata, cv::UMatData* dstdata, int dims, const size_t sz[], const size_t srcofs[],
              const size_t srcstep[], const size_t dstofs[], const size_t dststep[], bool sync) const override {
        next_->copy(srcdata, dstdata, dims, sz, srcofs, srcstep, dstofs, dststep, sync);
    }
    cv::BufferPoolController* getBufferPoolController(const char* id) const override {
        return next_->getBufferPoolController(id);
    }

private:
    cv::MatAllocator* const next_;
};

// Installed while the library loads, before a host thread can decode through it; a host allocator made the
// default later keeps the cap as long as it passes requests on to the allocator it replaced.
JPCappingAllocator gCappingAllocator;

// Sets the cap for one decode on this thread and lifts it on every way out.
class JPScopedPixelCap {
public:
    explicit JPScopedPixelCap(uint64_t maxPixels) { tDecodePixelCap = maxPixels; }
    ~JPScopedPixelCap() { tDecodePixelCap = 0; }
    JPScopedPixelCap(const JPScopedPixelCap&) = delete;
    JPScopedPixelCap& operator=(const JPScopedPixelCap&) = delete;
};

} // namespace

cv::Mat imdecode_with_pixel_cap(const cv::Mat& encoded, int flags, uint64_t maxPixels) {
    const JPScopedPixelCap cap(maxPixels);
    // Putting the cap back in front of the host's allocator could leave it pointing at an allocator the host
    // later destroys; refusing to decode is the safe answer to a setup that cannot be capped.
    if (!gCappingAllocator.on_path()) {
        throw JPDecodeError("OpenCV's default matrix allocator was replaced by one that does not pass requests on "
                            "to the one it replaced, so the size of a decoded image cannot be limited; images are "
                            "not decoded");
    }
    try {
        return cv::imdecode(encoded, flags);
    } catch (const JPPixelCapExceeded&) {
        return cv::Mat();
    }
}

} // namespace qorvax
