// The requests to stop a run that come from outside: signals on Linux, the console's
// Ctrl-C, Ctrl-Break and close on Windows.
#pragma once

#include <cstdio>
#include <string_view>

namespace tort::platform {

// Called with the number of the signal that asks for the stop; returns true when it took
// the request, false when the process is to end at once, as the system ends it by
// default. The handler runs in a signal handler (Linux) or on a thread of its own
// (Windows): it may only touch lock-free atomics.
using InterruptHandler = bool (*)(int signal);

// Linux: SIGINT, SIGTERM and SIGHUP (system calls under way go on).
// Windows: Ctrl-C, Ctrl-Break, closing the console window, logging off and shutting
// down, all as SIGINT (2), the signal Ctrl-C sends on Linux. Windows ends the process
// as soon as the handler of a close, log-off or shutdown returns, so that handler
// waits there for the run to end the process itself (the system allows it about five
// seconds after a close).
void CatchInterrupts(InterruptHandler handler);

// The line written into an open file (a report) when a signal ends the process at once:
// before, the signal's number, after, then CR LF, so that the file says why it stops
// where it does. Set and cleared by the run, never from a handler; nullptr clears it
// (before the file is closed, so that its descriptor is never written once reused).
void SetLastWords(std::FILE* file, std::string_view before, std::string_view after);

// After the last words: the file at from moved to to (a run's report out of the folder it
// was written in, where nothing would otherwise show why the run ended). Set and cleared
// by the run, never from a handler; empty paths clear it, and so do paths too long to
// keep.
void SetLastMove(std::string_view from, std::string_view to);

}  // namespace tort::platform
