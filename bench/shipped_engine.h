// Starts the shipped CPU engine through the C ABI, as a host does: the engine folder of the build and the
// default models staged beside it (every name in models.txt; blank lines and '#' comments skipped).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "qorvax/qorvax.h"

inline std::vector<std::string> shipped_model_names(const std::string& modelDir) {
    std::vector<std::string> names;
    std::ifstream in(modelDir + "/models.txt");
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty() && line[0] != '#') names.push_back(line);
    }
    return names;
}

// True when the engine under engineRoot loaded and accepted the models in modelDir.
inline bool start_shipped_engine(const std::string& engineRoot, const std::string& modelDir) {
    int loaded = 0;
    if (qvx_initialize_from(engineRoot.c_str(), 0, &loaded) != QVX_OK || loaded != 1) return false;
    const std::vector<std::string> names = shipped_model_names(modelDir);
    std::vector<const char*> pointers;
    for (const std::string& name : names) pointers.push_back(name.c_str());
    int32_t rc = -1;
    return qvx_modelize(modelDir.c_str(), static_cast<int32_t>(pointers.size()), pointers.data(), &rc) == QVX_OK &&
           rc == 0;
}
