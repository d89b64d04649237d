// Networks run by ONNX Runtime, one calling thread per run.
#include "network.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include <onnxruntime_cxx_api.h>

namespace qorvax::cpu {

struct NetworkSession {
    Ort::Session session{nullptr};
    std::string input;
    std::vector<std::string> outputs;
};

void NetworkSessionDeleter::operator()(NetworkSession* session) const noexcept { delete session; }

namespace {

// One runtime environment for the process; it keeps the runtime's log to errors, so that a host's
// output carries no model-loading chatter. Destroyed at exit, it outlives the exiting thread's own sessions
// (thread_local objects go before static ones).
Ort::Env& runtime() {
    static Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "qorvax-cpu-engine");
    return env;
}

Ort::SessionOptions single_thread_options() {
    Ort::SessionOptions o;
    // The calling thread does all the work: a call never spreads over cores a host may be using for
    // other calls, and needs no threads of the runtime's own.
    o.SetIntraOpNumThreads(1);
    o.SetInterOpNumThreads(1);
    o.SetExecutionMode(ExecutionMode::ORT_SEQUENTIAL);
    o.AddConfigEntry("session.intra_op.allow_spinning", "0");
    o.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
    o.SetLogSeverityLevel(ORT_LOGGING_LEVEL_ERROR);
    return o;
}

} // namespace

Network load_network(const std::vector<unsigned char>& onnx) {
    if (onnx.empty()) throw std::invalid_argument("empty model");
    Network net(new NetworkSession);
    net->session = Ort::Session(runtime(), onnx.data(), onnx.size(), single_thread_options());
    if (net->session.GetInputCount() != 1) throw std::invalid_argument("a network takes one input");
    Ort::AllocatorWithDefaultOptions allocator;
    net->input = net->session.GetInputNameAllocated(0, allocator).get();
    for (size_t i = 0; i < net->session.GetOutputCount(); ++i) {
        net->outputs.emplace_back(net->session.GetOutputNameAllocated(i, allocator).get());
    }
    return net;
}

bool run_network(NetworkSession& net, const cv::Mat& blob, std::vector<cv::Mat>& outs,
                 const std::vector<const char*>& names) {
    outs.clear();
    if (blob.type() != CV_32F || blob.dims != 4 || !blob.isContinuous()) return false;
    const std::vector<int64_t> shape{blob.size[0], blob.size[1], blob.size[2], blob.size[3]};
    const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    // The runtime only reads its input; the cast serves its C interface.
    Ort::Value input = Ort::Value::CreateTensor<float>(memory, const_cast<float*>(blob.ptr<float>()), blob.total(),
                                                       shape.data(), shape.size());
    std::vector<const char*> wanted = names;
    if (wanted.empty()) {
        for (const std::string& n : net.outputs) wanted.push_back(n.c_str());
    }
    for (const char* w : wanted) {
        bool known = false;
        for (const std::string& n : net.outputs) known = known || n == w;
        if (!known) return false;
    }
    const char* inputName = net.input.c_str();
    std::vector<Ort::Value> results =
        net.session.Run(Ort::RunOptions{nullptr}, &inputName, &input, 1, wanted.data(), wanted.size());
    for (Ort::Value& r : results) {
        if (!r.IsTensor()) return false;
        const Ort::TensorTypeAndShapeInfo info = r.GetTensorTypeAndShapeInfo();
        if (info.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) return false;
        const std::vector<int64_t> dims = info.GetShape();
        std::vector<int> sizes;
        for (int64_t d : dims) {
            if (d < 0 || d > std::numeric_limits<int>::max()) return false;
            sizes.push_back(static_cast<int>(d));
        }
        if (sizes.empty()) sizes.push_back(1);
        cv::Mat out(static_cast<int>(sizes.size()), sizes.data(), CV_32F);
        if (out.total() != info.GetElementCount()) return false;
        if (out.total() > 0) std::memcpy(out.ptr<float>(), r.GetTensorData<float>(), out.total() * sizeof(float));
        outs.push_back(std::move(out));
    }
    return outs.size() == wanted.size();
}

cv::Mat image_to_blob(const cv::Mat& image) {
    CV_Assert(image.type() == CV_8UC3);
    const int rows = image.rows, cols = image.cols;
    const int sizes[4] = {1, 3, rows, cols};
    cv::Mat blob(4, sizes, CV_32F);
    // OpenCV's own split and conversion are vectorised; each value is v * (1/255 in single precision), as a
    // plain loop would give it (a fused multiply-add of v, the scale and zero rounds the same product once).
    cv::Mat planes[3];
    cv::split(image, planes);
    const size_t plane = size_t(rows) * size_t(cols);
    for (int c = 0; c < 3; ++c) {
        cv::Mat channel(rows, cols, CV_32F, blob.ptr<float>() + size_t(c) * plane);
        planes[c].convertTo(channel, CV_32F, static_cast<double>(static_cast<float>(1.0 / 255.0)));
    }
    return blob;
}

} // namespace qorvax::cpu
