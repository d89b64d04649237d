// Per-thread network copies.
#include "thread_nets.h"

namespace qorvax::cpu {
namespace {

cv::dnn::Net build_net(const std::vector<unsigned char>& onnx) {
    cv::dnn::Net net = cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(onnx.data()), onnx.size());
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    return net;
}

} // namespace

ThreadNets& thread_nets(const ModelSet& set) {
    thread_local ThreadNets nets;
    if (nets.generation != set.generation) {
        nets.generation = 0;
        nets.detector = build_net(set.detectorOnnx);
        nets.reader = build_net(set.readerOnnx);
        nets.glyph = build_net(set.glyphOnnx);
        nets.kana = build_net(set.kanaOnnx);
        nets.region = build_net(set.regionOnnx);
        nets.generation = set.generation;
    }
    return nets;
}

} // namespace qorvax::cpu
