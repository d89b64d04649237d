/*
 * Brings up the recognition engine for the tool's commands and tells them which model folder is in
 * use. start_engine loads the engine library first, then settles the model folder and the model
 * names, and loads the models last. Explicit options win; otherwise the folder is searched for
 * around the engine root and the executable, and the names come from models.txt. Each setup
 * failure is thrown as a SetupError, so a returned folder means that the models were loaded.
 */
#include "engine_session.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "qorvax/engine_contract.h"
#include "qorvax/qorvax.h"

namespace qorvax_tool {

namespace {

// Follows Linux's link to the running program. An unreadable link gives an empty path, which
// callers must test for.
std::filesystem::path executable_dir() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

bool is_dir(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
}

// The folder the core library was loaded from: where it looks for the engine builds by default.
std::filesystem::path core_library_dir() {
    Dl_info info{};
    // dladdr finds the loaded file that contains the address of a library function, so no install
    // path has to be built in.
    if (dladdr(reinterpret_cast<const void*>(&qvx_initialize_from), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return std::filesystem::path(info.dli_fname).parent_path();
}

// A GPU build asked for where none is installed: said as such, not as a load failure.
void refuse_missing_gpu_engine(const std::optional<std::string>& engineRoot) {
    const std::filesystem::path root = engineRoot ? std::filesystem::path(*engineRoot) : core_library_dir();
    // With no folder to look in, nothing can be said about the file, and start_engine throws its
    // general message instead.
    if (root.empty()) {
        return;
    }
    const std::filesystem::path engine = root / kJPEngineGpuFile;
    std::error_code ec;
    if (!std::filesystem::exists(engine, ec)) {
        throw SetupError("no GPU engine is installed (" + engine.string() +
                         " does not exist); this build ships the CPU engine: leave out --gpu");
    }
}

} // namespace

std::string abi_failure(const char* call, int status) {
    return std::string(call) + " failed with status " + std::to_string(status) + ": " + qvx_last_error();
}

// The first candidate that is a directory wins, so an engine root is tried before the executable's
// surroundings. For a program in /opt/q/bin, the third candidate /opt/q/bin/../share/qorvax/models
// is returned as /opt/q/share/qorvax/models, provided it exists.
std::optional<std::string> default_model_dir(const std::optional<std::string>& engineRoot) {
    std::vector<std::filesystem::path> candidates;
    if (engineRoot) {
        candidates.push_back(std::filesystem::path(*engineRoot) / "fastdeploy_cpu" / "models");
        candidates.push_back(std::filesystem::path(*engineRoot) / ".." / "share" / "qorvax" / "models");
    }
    const std::filesystem::path exeDir = executable_dir();
    if (!exeDir.empty()) {
        candidates.push_back(exeDir / ".." / "share" / "qorvax" / "models");
        candidates.push_back(exeDir / ".." / "lib" / "fastdeploy_cpu" / "models");
    }
    for (const auto& c : candidates) {
        if (is_dir(c)) {
            return std::filesystem::weakly_canonical(c).string();
        }
    }
    return std::nullopt;
}

std::vector<std::string> listed_models(const std::string& dir) {
    const std::filesystem::path list = std::filesystem::path(dir) / "models.txt";
    std::ifstream in(list);
    if (!in) {
        throw SetupError("no --model given and " + list.string() + " cannot be read");
    }
    std::vector<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        // Carriage returns are trimmed too, so files with Windows line ends work. In "  net \r"
        // first is 2 and last is 4, which gives "net". A # starts a comment only as the first
        // visible character; later in the line it belongs to the name.
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        const std::size_t last = line.find_last_not_of(" \t\r");
        names.push_back(line.substr(first, last - first + 1));
    }
    if (names.empty()) {
        throw SetupError(list.string() + " lists no model");
    }
    return names;
}

std::string start_engine(const EngineOptions& options) {
    int loaded = 0;
    const char* root = options.engineRoot ? options.engineRoot->c_str() : nullptr;
    const int status = qvx_initialize_from(root, options.gpu ? 1 : 0, &loaded);
    if (status != QVX_OK) {
        throw SetupError(abi_failure("qvx_initialize", status));
    }
    // The call can succeed and still load no engine, so loaded is tested apart from the status.
    if (loaded == 0) {
        if (options.gpu) {
            refuse_missing_gpu_engine(options.engineRoot);
        }
        throw SetupError(std::string("cannot load the ") + (options.gpu ? "GPU" : "CPU") + " engine " +
                         (options.engineRoot ? "under " + *options.engineRoot : "installed beside the library"));
    }

    std::string modelDir;
    if (options.modelDir) {
        modelDir = *options.modelDir;
    } else if (auto found = default_model_dir(options.engineRoot)) {
        modelDir = *found;
    } else {
        throw SetupError("no --model-dir given and no shipped model folder found");
    }
    // Names given with --model replace the list entirely, and models.txt is then not read.
    const std::vector<std::string> models = options.models.empty() ? listed_models(modelDir) : options.models;
    std::vector<const char*> names;
    for (const std::string& m : models) {
        // These pointers borrow from the strings in models, which must stay alive and unchanged
        // until qvx_modelize returns.
        names.push_back(m.c_str());
    }
    int32_t rc = 0;
    const int modelStatus =
        qvx_modelize(modelDir.c_str(), static_cast<int32_t>(names.size()), names.data(), &rc);
    if (modelStatus != QVX_OK) {
        throw SetupError(abi_failure("qvx_modelize", modelStatus));
    }
    // rc is the engine's own result, separate from the status of the call that carried it; both
    // must be good.
    if (rc != 0) {
        throw SetupError("cannot load the models from " + modelDir + ": the engine returned status " +
                         std::to_string(rc));
    }
    return modelDir;
}

} // namespace qorvax_tool
