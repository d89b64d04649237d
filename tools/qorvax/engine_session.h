// Starting the engine and loading the models for a command: defaults, the calls through the C ABI and the
// failure messages that end the tool with status 2.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qorvax_tool {

struct EngineOptions {
    std::optional<std::string> engineRoot; // default: the engine beside the core library
    bool gpu = false;
    std::optional<std::string> modelDir;   // default: the shipped models
    std::vector<std::string> models;       // default: every file listed in <model dir>/models.txt
};

// An engine or models that could not be loaded, or options that do not fit together.
struct SetupError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Loads the engine and the models; returns the model folder used. Throws SetupError.
std::string start_engine(const EngineOptions& options);

// The folder of the shipped models: beside the engine build tree or under share/qorvax/models.
std::optional<std::string> default_model_dir(const std::optional<std::string>& engineRoot);

// The model names listed in <dir>/models.txt, one a line; blank lines and '#' comments are skipped.
std::vector<std::string> listed_models(const std::string& dir);

// The C ABI status as a message: the call, the status code and the library's own text.
std::string abi_failure(const char* call, int status);

} // namespace qorvax_tool
