// Networks of the calling thread: cv::dnn::Net may not run forward from two threads at once, so every
// thread keeps its own copies, rebuilt from the shared model bytes whenever a new model set is installed.
#pragma once

#include <opencv2/dnn.hpp>

#include "model_set.h"

namespace qorvax::cpu {

struct ThreadNets {
    uint64_t generation = 0;
    cv::dnn::Net detector;
    cv::dnn::Net reader;
    cv::dnn::Net glyph;
    cv::dnn::Net kana;
    cv::dnn::Net region;
};

// The calling thread's networks for `set`; throws cv::Exception when the bytes do not parse.
ThreadNets& thread_nets(const ModelSet& set);

} // namespace qorvax::cpu
