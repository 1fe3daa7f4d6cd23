// The console side of the reporting facility: message lines and the polling wait that
// follows every error message.
#pragma once

#include <string_view>

namespace tort {

// Writes one line to standard output and flushes it, so a host reading the
// console sees progress as it happens.
void PrintLine(std::string_view line);

// Waits ms milliseconds by polling a monotonic clock (no sleep service); returns at
// once for 0 or less.
void WaitMs(int ms);

// The failure pattern shared by every refusing function: print the line, then wait.
inline void ErrorLine(std::string_view line, int sleepTime) {
    PrintLine(line);
    WaitMs(sleepTime);
}

}  // namespace tort
