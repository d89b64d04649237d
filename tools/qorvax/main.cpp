// qorvax: recognises Japanese licence plates in image files from the shell (exit statuses: exit_status.h).
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "command_options.h"
#include "commands.h"
#include "exit_status.h"
#include "qorvax/qorvax.h"
#include "video_command.h"

namespace {

using namespace qorvax_tool;

// Handed to CLI11 as a function, so the library's ABI version is asked for at run time rather than
// fixed in the text.
std::string version_text() {
    return "qorvax " QORVAX_TOOL_VERSION " (C ABI " + std::to_string(qvx_abi_version()) + ")";
}

// The options write straight into s, which must therefore outlive the parse; main keeps each
// settings object on its own stack.
void add_common_options(CLI::App& cmd, CommonSettings& s) {
    add_engine_options(cmd, s, "images recognised at the same time");
    // The callback runs only when the option is given, so otherwise the default in s stands.
    // IsMember has already refused other names, so whatever is not "json" here is "text".
    cmd.add_option_function<std::string>(
           "--format", [&s](const std::string& name) { s.format = name == "json" ? OutputFormat::json : OutputFormat::text; },
           "one JSON object a line, or readable text (default)")
        ->check(CLI::IsMember({"json", "text"}))
        ->option_text("json|text");
    cmd.add_flag("-r,--recursive", s.recursive, "also read the images in the folders inside each folder");
    cmd.add_option("PATH", s.paths, "image files, folders of images, or - for one image on standard input")
        ->required();
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app("Recognises Japanese licence plates in image files.", "qorvax");
    // Exactly one subcommand must be given; the dispatch below relies on this when it falls
    // through to car-attr.
    app.require_subcommand(1);
    app.footer(kExitStatusHelp); // subcommands made after this show it too
    app.set_version_flag("--version", version_text, "print the tool's and the library's versions and exit");

    RecognizeSettings recognize;
    // Held as text during the parse and converted only once recognize is known to be the chosen
    // command.
    std::optional<std::string> downProv;
    CLI::App* rec = app.add_subcommand("recognize", "read the plates in each image");
    add_common_options(*rec, recognize.common);
    add_recognition_flags(*rec, recognize, "image");
    rec->add_option("--down-prov", downProv, "region ids whose confidence is lowered, e.g. 12,-3");
    rec->add_option("--annotate", recognize.annotateDir, "folder for copies of the images with the plates drawn");

    CommonSettings carAttr;
    CLI::App* car = app.add_subcommand("car-attr", "the car attribute of each image");
    add_common_options(*car, carAttr);

    VideoSettings video;
    CLI::App* vid = add_video_command(app, video);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // exit prints the help, the version or the error. Help and version arrive as exceptions
        // too, with code 0; CLI11's other codes are folded into the one setup status, so that they
        // stay within the documented set.
        const int code = app.exit(e);
        return code == 0 ? 0 : kExitSetup;
    }

    try {
        if (rec->parsed()) {
            if (downProv) {
                // Converted inside the try block, so an exception from a malformed list ends with
                // the message and status below.
                recognize.downProv = parse_id_list(*downProv);
            }
            return run_recognize(recognize);
        }
        if (vid->parsed()) {
            return run_video(video);
        }
        // Neither recognize nor video was parsed, so this is car-attr.
        return run_car_attr(carAttr);
    } catch (const std::exception& e) { // SetupError and anything else that stops the command
        // Failures of single images do not come this way: they are recorded in their outcome and
        // give the status that the run functions return.
        std::fprintf(stderr, "qorvax: %s\n", e.what());
        return kExitSetup;
    }
}
