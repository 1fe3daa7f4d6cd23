#include "platform/interrupts.hpp"

#include <algorithm>
#include <atomic>
#include <csignal>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <string>

#include "platform/utf8_path.hpp"
#else
#include <cstdio>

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

// The move after the last words, as the system call takes the names; set (whole) before
// the flag that publishes it.
std::atomic<bool> lastMoveSet{false};
#ifndef _WIN32
char lastMove[2][4096];
#else
wchar_t lastMove[2][32768];
#endif

// Async-signal-safe: rename() on Linux; on Windows the handler runs on a thread.
void MakeLastMove() {
    if (!lastMoveSet.load()) return;
#ifndef _WIN32
    (void)::rename(lastMove[0], lastMove[1]);
#else
    (void)MoveFileExW(lastMove[0], lastMove[1], MOVEFILE_REPLACE_EXISTING);
#endif
}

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
    MakeLastMove();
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

void SetLastMove(std::string_view from, std::string_view to) {
    lastMoveSet.store(false);
    if (from.empty() || to.empty()) return;
#ifndef _WIN32
    const std::string_view names[2] = {from, to};
#else
    const std::wstring wide[2] = {WidePath(from), WidePath(to)};
    const std::wstring_view names[2] = {wide[0], wide[1]};
#endif
    for (int k = 0; k < 2; ++k) {
        if (names[k].size() + 1 > sizeof lastMove[k] / sizeof lastMove[k][0]) return;
        std::copy(names[k].begin(), names[k].end(), lastMove[k]);
        lastMove[k][names[k].size()] = 0;
    }
    lastMoveSet.store(true);
}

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
