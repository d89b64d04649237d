// The tool's subcommands and the settings the command line gives them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine_session.h"
#include "output_format.h"

namespace qorvax_tool {

struct CommonSettings {
    EngineOptions engine;
    std::vector<std::string> paths;
    bool recursive = false;
    std::optional<std::string> labelsDir;
    int jobs = 1;
    OutputFormat format = OutputFormat::text;
};

struct RecognizeSettings {
    CommonSettings common;
    bool night = false;
    bool alpr = false;
    bool attr = false;
    bool plateColor = false;
    bool verifyBadPlate = false;
    bool debug = false;
    std::string savePlate;
    std::optional<std::vector<int32_t>> downProv;
    std::optional<std::string> annotateDir;
};

// Each returns the exit status; a SetupError they throw means status 2.
int run_recognize(const RecognizeSettings& settings);
int run_car_attr(const CommonSettings& settings);

// "12,-3" as a list of ids; throws SetupError for anything else.
std::vector<int32_t> parse_id_list(const std::string& text);

// --labels DIR, else the model folder when it has the tables. Throws SetupError when DIR has neither.
LabelTables labels_for(const CommonSettings& settings, const std::string& modelDir);

} // namespace qorvax_tool
