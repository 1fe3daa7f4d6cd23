// Interrupted runs: the first SIGINT, SIGTERM or SIGHUP (on Windows Ctrl-C, Ctrl-Break or
// closing the console, as SIGINT) asks the run to stop at the next sweep or point
// boundary, where it abandons the current point, writes one last report line and exits
// with 128 + the signal; a second signal ends the process at once.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "common/stop_flag.hpp"

namespace tort {

// Installs the handlers; the run calls it once before its first stage.
void CatchInterruptions();

// The signal that asked the run to stop, 0 while none did.
int InterruptionSignal();

// The same, as the flag the measurement polls.
const StopFlag& InterruptionRequest();

// Thrown at a point boundary once a signal asked for the stop.
class Interrupted : public std::runtime_error {
  public:
    Interrupted(int signal, std::int32_t point)
        : std::runtime_error("interrupted"), signal_(signal), point_(point) {}
    int signal() const { return signal_; }
    std::int32_t point() const { return point_; }  // the point abandoned; 0 before the first

  private:
    int signal_;
    std::int32_t point_;
};

// Throws Interrupted when a signal asked for the stop.
inline void StopIfInterrupted(std::int32_t point) {
    if (const int signal = InterruptionSignal()) throw Interrupted(signal, point);
}

}  // namespace tort
