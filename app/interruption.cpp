#include "app/interruption.hpp"

#include <csignal>

namespace tort {

namespace {

// The one piece of process-wide state: a signal handler can reach nothing else. A
// lock-free atomic is safe to touch from the handler.
StopFlag requested{0};

extern "C" void OnSignal(int signal) {
    if (requested.load() != 0) {
        // The second signal: end now, by the signal itself.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    requested.store(signal);
}

}  // namespace

void CatchInterruptions() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // a console write or file read in progress goes on
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

int InterruptionSignal() {
    return requested.load();
}

const StopFlag& InterruptionRequest() {
    return requested;
}

}  // namespace tort
