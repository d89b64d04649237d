// Per-thread network copies.
#include "thread_nets.h"

namespace qorvax::cpu {

ThreadNets& thread_nets(const ModelSet& set) {
    thread_local ThreadNets nets;
    if (nets.generation != set.generation) {
        // Cleared before loading and set again only after the last load: if one throws, the next
        // call finds no match with a nonzero generation and reloads everything, not keeping a mix
        // of two sets.
        nets.generation = 0;
        nets.detector = load_network(set.detectorOnnx);
        nets.reader = load_network(set.readerOnnx);
        nets.glyph = load_network(set.glyphOnnx);
        nets.kana = load_network(set.kanaOnnx);
        nets.region = load_network(set.regionOnnx);
        nets.columns = set.columnsOnnx.empty() ? nullptr : load_network(set.columnsOnnx);
        nets.generation = set.generation;
    }
    return nets;
}

} // namespace qorvax::cpu
