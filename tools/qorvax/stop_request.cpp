#include "stop_request.h"

#include <csignal>

namespace qorvax_tool {

namespace {

volatile std::sig_atomic_t stopFlag = 0;

extern "C" void on_stop_signal(int) { stopFlag = 1; }

} // namespace

void install_stop_request() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // The loop sees the flag after each frame, so interrupted calls may resume; a second Ctrl-C, which finds
    // the default action back, ends the process at once.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool stop_requested() { return stopFlag != 0; }

} // namespace qorvax_tool
