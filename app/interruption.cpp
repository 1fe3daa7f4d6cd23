#include "app/interruption.hpp"

#include "platform/interrupts.hpp"

namespace tort {

namespace {

// The one piece of process-wide state: a signal handler can reach nothing else. A
// lock-free atomic is safe to touch from the handler.
StopFlag requested{0};

// False for the second request: the process then ends at once, as the system ends it.
bool OnInterrupt(int signal) {
    if (requested.load() != 0) return false;
    requested.store(signal);
    return true;
}

}  // namespace

void CatchInterruptions() {
    platform::CatchInterrupts(OnInterrupt);
}

int InterruptionSignal() {
    return requested.load();
}

const StopFlag& InterruptionRequest() {
    return requested;
}

}  // namespace tort
