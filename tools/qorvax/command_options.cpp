// Options shared by the tool's commands, registered once.
#include "command_options.h"

namespace qorvax_tool {

// Binds the options to fields of s, which are written when the command line is parsed, so s must
// outlive the parse. An optional field such as engineRoot stays empty when its option is not
// given, and start_engine then picks the default.
void add_engine_options(CLI::App& cmd, CommonSettings& s, const char* jobsHelp) {
    cmd.add_option("--engine-root", s.engine.engineRoot,
                   "folder holding fastdeploy_cpu/ (default: the engine installed beside the library)");
    cmd.add_flag("--gpu", s.engine.gpu, "load the GPU build of the engine");
    cmd.add_option("--model-dir", s.engine.modelDir, "model folder (default: the shipped models)");
    // Each --model takes one value. Without allow_extra_args(false) the list option would also
    // swallow the inputs after it: in "--model a photo.jpg" the picture would become a second
    // model.
    cmd.add_option("--model", s.engine.models, "model file name, repeatable (default: those in models.txt)")
        ->allow_extra_args(false);
    cmd.add_option("--labels", s.labelsDir, "folder with regions.txt and kana.txt (default: the model folder)");
    cmd.add_option("--jobs", s.jobs, jobsHelp)->check(CLI::Range(1, 256));
}

void add_recognition_flags(CLI::App& cmd, RecognizeSettings& s, const std::string& picture) {
    CLI::Option* night = cmd.add_flag("--night", s.night, "night " + picture);
    CLI::Option* alpr = cmd.add_flag("--alpr", s.alpr, picture + " from an ALPR camera");
    cmd.add_flag("--attr", s.attr, "detect car attributes");
    cmd.add_flag("--plate-color", s.plateColor, "detect the plate colour");
    CLI::Option* verify = cmd.add_flag("--verify-bad-plate", s.verifyBadPlate, "check for bad plates");
    cmd.add_flag("--debug", s.debug, "use the debug recognition call")->excludes(night, alpr, verify);
    cmd.add_option("--save-plate", s.savePlate, "path handed to the engine for the plate image");
}

qvx_recognition_options recognition_options(const RecognizeSettings& s) {
    // Starting from the initializer keeps the defaults of fields not set here. The save path is
    // not part of the struct; callers pass it to the recognition call themselves.
    qvx_recognition_options options = QVX_RECOGNITION_OPTIONS_INIT;
    options.is_night = s.night;
    options.from_alpr = s.alpr;
    options.detect_attr = s.attr;
    options.detect_plate_color = s.plateColor;
    options.verify_bad_plate = s.verifyBadPlate;
    options.is_debug = s.debug;
    return options;
}

} // namespace qorvax_tool
