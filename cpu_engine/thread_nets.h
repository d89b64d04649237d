// Networks of the calling thread: a network may not run on two threads at once, so every thread keeps its
// own copies, rebuilt from the shared model bytes whenever a new model set is installed.
#pragma once

#include "model_set.h"
#include "network.h"

namespace qorvax::cpu {

struct ThreadNets {
    uint64_t generation = 0;
    Network detector;
    Network reader;
    Network glyph;
    Network kana;
    Network region;
    Network columns; // null when the set has no class-number columns
};

// The calling thread's networks for `set`; throws std::exception when the bytes do not parse.
ThreadNets& thread_nets(const ModelSet& set);

} // namespace qorvax::cpu
