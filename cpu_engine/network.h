// The engine's networks: an ONNX model run by ONNX Runtime on the calling thread, and the float input it
// takes. A network may not run on two threads at once (thread_nets.h gives each thread its own).
#pragma once

#include <memory>
#include <vector>

#include <opencv2/core.hpp>

namespace qorvax::cpu {

struct NetworkSession;
struct NetworkSessionDeleter {
    void operator()(NetworkSession* session) const noexcept;
};
using Network = std::unique_ptr<NetworkSession, NetworkSessionDeleter>;

// Parses a model; throws std::exception when the bytes are not a model the runtime can run.
Network load_network(const std::vector<unsigned char>& onnx);

// Runs `net` on an N x C x H x W float blob (image_to_blob). `outs` gets the named outputs, or all of them in
// the model's order when `names` is empty, each a float matrix of the output's shape. False when an output
// is missing or not float; throws std::exception when the runtime refuses the input (its shape, say).
bool run_network(NetworkSession& net, const cv::Mat& blob, std::vector<cv::Mat>& outs,
                 const std::vector<const char*>& names = {});

// The 1 x 3 x H x W blob of an 8-bit three-channel image, channel order kept, each value times 1/255 in single
// precision.
cv::Mat image_to_blob(const cv::Mat& image);

} // namespace qorvax::cpu
