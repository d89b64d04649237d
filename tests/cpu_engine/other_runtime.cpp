// Stands in for an ONNX Runtime of another release that a host process may already hold: the runtime's usual
// library name (libonnxruntime.so.1) and its one entry point, versioned as that release (other_runtime.map).
// The entry point offers no interface, so an engine bound to it could not run a network.
struct OrtApiBase;

extern "C" __attribute__((visibility("default"))) const OrtApiBase* OrtGetApiBase() { return nullptr; }
