/*
 * Launches a program as a child process under optional resource limits and collects its console,
 * error output and exit code for the tests. MemoryCapped picks the kind of limit from what
 * IsSanitized found in the executable, and its options go to the Child constructor, which forks.
 * Standard output comes back through a pipe that ReadLine splits into lines, while standard error
 * goes to a file beside the program. Finish drains the pipe, reaps the process and builds the
 * result, including lines the caller has already read. The remaining helpers choose or link the
 * program, find leftover files and prepare text.
 */
#include "harness.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace tort::testing {

// Searches the executable's bytes for the name of the sanitizer's start-up routine, so the program
// is never run to find out.
bool IsSanitized(const std::string& path) {
    const std::string bytes = ReadBytes(path);
    return bytes.find("__asan_init") != std::string::npos;
}

Program ProgramUnderTest() {
    // Static, so the executable is read and searched once per test process.
    static const Program program{ProgramPath(), IsSanitized(ProgramPath())};
    return program;
}

std::optional<Program> UnsanitizedProgram() {
    std::vector<std::string> candidates;
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("TORTUOSITY_RELEASE_EXE"); env && *env)
        candidates.emplace_back(env);
    candidates.push_back(ProgramPath());
    candidates.push_back(std::string(TORTUOSITY_SOURCE_DIR) + "/build/release/tortuosity");
    for (const auto& path : candidates) {
        std::error_code ec;
        // With the error code, a missing candidate is skipped instead of throwing.
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        // The canonical path is absolute, so a symlink made to it from a run folder still
        // resolves.
        if (!IsSanitized(path))
            return Program{std::filesystem::canonical(path, ec).string(), false};
    }
    return std::nullopt;
}

namespace {

std::string NameOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// The inherited environment without locale settings, with LC_ALL=C and the overrides.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& overrides) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.starts_with("LC_") || entry.starts_with("LANG=") ||
            entry.starts_with("LANGUAGE="))
            continue;
        // An inherited entry gives way to an override of the same name, so the child does not see
        // both values.
        bool replaced = false;
        for (const auto& o : overrides)
            replaced = replaced || NameOf(o) == NameOf(entry);
        if (!replaced) env.push_back(entry);
    }
    env.emplace_back("LC_ALL=C");
    for (const auto& o : overrides)
        env.push_back(o);
    return env;
}

}  // namespace

Child::Child(const std::string& program, const ChildOptions& options) {
    int fds[2];
    // Close-on-exec keeps the pipe ends out of other programs started meanwhile; a stray copy of
    // the write end would hold back the end of file that ReadLine waits for.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    readFd_ = fds[0];
    if (options.smallPipe) ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
    errorFile_ = program + ".stderr";
    const int errorFd = ::open(errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (errorFd < 0) throw std::runtime_error("cannot create " + errorFile_);

    // Everything the child needs is made before the fork: after it, only calls that are
    // safe between fork and exec.
    const std::vector<std::string> env = ChildEnvironment(options.env);
    // These pointers borrow the strings in env, which must stay unchanged until the fork.
    std::vector<char*> envp;
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::string argv0 = program;
    char* argv[] = {argv0.data(), nullptr};
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = options.addressSpaceLimit;
    rlimit fileSize{};
    fileSize.rlim_cur = fileSize.rlim_max = options.fileSizeLimit;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;

    // In the child, 126 means that the set-up failed and 127 that the exec failed. It leaves by
    // _exit so that the stdio buffers copied from the parent are not flushed twice. The parent
    // must close its own write end, or its reads would never reach the end of file.
    pid_ = ::fork();
    if (pid_ == 0) {
        if (options.addressSpaceLimit != 0 && ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
        // An ignored signal stays ignored across exec, so this setting reaches the program.
        if (options.fileSizeLimit != 0 && (::sigaction(SIGXFSZ, &ignore, nullptr) != 0 ||
                                           ::setrlimit(RLIMIT_FSIZE, &fileSize) != 0))
            ::_exit(126);
        // The descriptors made by dup2 do not inherit close-on-exec, so 1 and 2 survive the exec.
        if (::dup2(fds[1], 1) < 0 || ::dup2(errorFd, 2) < 0) ::_exit(126);
        ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    ::close(errorFd);
    if (pid_ < 0) throw std::runtime_error("fork failed: " + std::string(std::strerror(errno)));
}

// A child that Finish did not reap is killed and waited for, so a test that leaves early keeps
// neither a running process nor a zombie.
Child::~Child() {
    if (!finished_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (readFd_ >= 0) ::close(readFd_);
}

std::optional<std::string> Child::ReadLine() {
    for (;;) {
        if (const auto nl = pending_.find('\n'); nl != std::string::npos) {
            std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            lines_.push_back(line);
            return line;
        }
        // Text after the last newline still counts as a line: "a\nb" gives "a", then "b", then
        // nullopt.
        if (ended_) {
            if (pending_.empty()) return std::nullopt;
            std::string line = std::move(pending_);
            // A moved-from string has unspecified content; it must be empty for the next call to
            // report the end.
            pending_.clear();
            lines_.push_back(line);
            return line;
        }
        char buf[4096];
        // An interrupted read is retried; any other error ends the output like an end of file.
        const ssize_t n = ::read(readFd_, buf, sizeof buf);
        if (n > 0)
            pending_.append(buf, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            ended_ = true;
    }
}

// Draining comes before waiting, because a child blocked on a full pipe would never exit. Call it
// once: it reaps the process and removes the error file.
RunResult Child::Finish() {
    while (ReadLine()) {
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    finished_ = true;
    RunResult r;
    // Death by a signal becomes a negative code: SIGKILL gives -9, while a plain exit 1 gives 1.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    r.allLines = lines_;
    for (const auto& l : lines_) {
        r.console += l + "\n";
        if (!IsAddedLine(l)) r.lines.push_back(l);
    }
    r.errors = ReadBytes(errorFile_);
    std::error_code ec;
    std::filesystem::remove(errorFile_, ec);
    return r;
}

ChildOptions MemoryCapped(const Program& program, std::uint64_t capMb, std::uint64_t limitMb) {
    ChildOptions options;
    if (program.sanitized) {
        // The leak check at exit costs more than these small runs themselves; the
        // tests of the run keep it.
        const char* inherited = std::getenv("ASAN_OPTIONS");
        // Inherited options are kept in front, joined by a colon: "a=1" with a cap of 64 becomes
        // "a=1:detect_leaks=0:max_allocation_size_mb=64".
        std::string asan = inherited && *inherited ? std::string(inherited) + ":" : std::string();
        options.env.push_back("ASAN_OPTIONS=" + asan +
                              "detect_leaks=0:max_allocation_size_mb=" + std::to_string(capMb));
    } else {
        // Megabytes to bytes: 512 becomes 536870912.
        options.addressSpaceLimit = limitMb << 20;
    }
    return options;
}

RunResult RunCapped(const RunFolder& f, const ChildOptions& options) {
    Child child(f.File("tortuosity"), options);
    return child.Finish();
}

void Relink(const RunFolder& f, const Program& program) {
    const std::string link = f.File("tortuosity");
    // Removes the link itself, not its target; create_symlink would fail on an existing name.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(program.path, link);
}

namespace {

bool AllDigits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// "<name>.tmp<digits>-<digits>"
bool IsTemporaryName(std::string_view name) {
    // For "out.fda.tmp812-3" the tail is "812-3", which matches; "x.tmp12" has no dash and
    // "x.tmp-3" no first number, so both are rejected.
    const auto at = name.rfind(".tmp");
    if (at == std::string_view::npos) return false;
    const std::string_view tail = name.substr(at + 4);
    const auto dash = tail.find('-');
    return dash != std::string_view::npos && AllDigits(tail.substr(0, dash)) &&
           AllDigits(tail.substr(dash + 1));
}

}  // namespace

std::vector<std::string> Temporaries(const std::string& dir) {
    std::vector<std::string> found;
    std::error_code ec;
    // An error ends the walk without throwing, so a missing directory gives an empty list.
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (IsTemporaryName(name)) found.push_back(it->path().string());
    }
    return found;
}

std::vector<std::string> Complaints(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.starts_with("ERROR") || l.starts_with("WARNING")) out.push_back(l);
    return out;
}

// Expects valid UTF-8, since the lead byte alone decides how many bytes are read.
std::string Utf16WithBom(const std::string& utf8) {
    std::string out = "\xFF\xFE";
    auto unit = [&](std::uint32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        // The mask keeps the payload of the lead byte: 5, 4 or 3 bits for 1, 2 or 3 further bytes.
        // C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
        std::uint32_t cp = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += static_cast<std::size_t>(extra) + 1;
        // Beyond 16 bits a surrogate pair is needed: U+1F600 leaves 0xF600, giving D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

}  // namespace tort::testing
