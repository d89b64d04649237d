// Ctrl-C (SIGINT) and SIGTERM as a request to stop: the handler only sets a flag that the frame loop reads;
// a second signal ends the process.
#pragma once

namespace qorvax_tool {

// Installs the handlers for the life of the process.
void install_stop_request();
bool stop_requested();

} // namespace qorvax_tool
