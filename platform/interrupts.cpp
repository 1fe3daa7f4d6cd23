#include "platform/interrupts.hpp"

#include <atomic>
#include <csignal>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tort::platform {

namespace {

// What a signal or console handler can reach: set once, before any handler is installed.
std::atomic<InterruptHandler> installed{nullptr};

#ifndef _WIN32

extern "C" void OnSignal(int signal) {
    const InterruptHandler handler = installed.load();
    if (handler && handler(signal)) return;
    // End now, by the signal itself.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

#else

BOOL WINAPI OnConsoleEvent(DWORD event) {
    const InterruptHandler handler = installed.load();
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            // FALSE: the system's default handler ends the process.
            return handler && handler(SIGINT) ? TRUE : FALSE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            if (!handler || !handler(SIGINT)) return FALSE;
            // Returning would end the process now: the run ends it after its last line.
            Sleep(INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

#endif

}  // namespace

void CatchInterrupts(InterruptHandler handler) {
    installed.store(handler);
#ifndef _WIN32
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // a console write or file read in progress goes on
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
#else
    // A program started in a process group of its own ignores Ctrl-C until it asks for it.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#endif
}

}  // namespace tort::platform
