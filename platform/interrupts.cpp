#include "platform/interrupts.hpp"

#include <algorithm>
#include <atomic>
#include <csignal>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tort::platform {

namespace {

// What a signal or console handler can reach: set once, before any handler is installed.
std::atomic<InterruptHandler> installed{nullptr};

// The last words: the file's descriptor (-1: none) and the text around the signal's
// number, written whole before the descriptor is published.
std::atomic<int> lastWordsFile{-1};
char lastWords[2][160];
std::size_t lastWordsSize[2];

// Async-signal-safe: the text, the number and CR LF in one write.
void WriteLastWords(int signal) {
    const int fd = lastWordsFile.load();
    if (fd < 0) return;
    char line[2 * sizeof lastWords[0] + 16];
    std::size_t n = 0;
    for (std::size_t i = 0; i < lastWordsSize[0]; ++i)
        line[n++] = lastWords[0][i];
    char digits[12];
    int d = 0;
    for (unsigned v = static_cast<unsigned>(signal); d == 0 || v > 0; v /= 10)
        digits[d++] = static_cast<char>('0' + v % 10);
    while (d > 0)
        line[n++] = digits[--d];
    for (std::size_t i = 0; i < lastWordsSize[1]; ++i)
        line[n++] = lastWords[1][i];
    line[n++] = '\r';
    line[n++] = '\n';
#ifndef _WIN32
    (void)!write(fd, line, n);
#else
    DWORD written = 0;
    WriteFile(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), line, static_cast<DWORD>(n), &written,
              nullptr);
#endif
}

#ifndef _WIN32

extern "C" void OnSignal(int signal) {
    const InterruptHandler handler = installed.load();
    if (handler && handler(signal)) return;
    WriteLastWords(signal);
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
            if (handler && handler(SIGINT)) return TRUE;
            // FALSE: the system's default handler ends the process.
            WriteLastWords(SIGINT);
            return FALSE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            if (!handler || !handler(SIGINT)) {
                WriteLastWords(SIGINT);
                return FALSE;
            }
            // Returning would end the process now: the run ends it after its last line.
            Sleep(INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

#endif

}  // namespace

void SetLastWords(std::FILE* file, std::string_view before, std::string_view after) {
    lastWordsFile.store(-1);
    if (file == nullptr) return;
    for (int k = 0; k < 2; ++k) {
        const std::string_view text = k == 0 ? before : after;
        lastWordsSize[k] = std::min(text.size(), sizeof lastWords[k]);
        std::copy_n(text.data(), lastWordsSize[k], lastWords[k]);
    }
    std::fflush(file);
#ifndef _WIN32
    lastWordsFile.store(fileno(file));
#else
    lastWordsFile.store(_fileno(file));
#endif
}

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
