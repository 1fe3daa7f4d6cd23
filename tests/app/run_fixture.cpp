/*
 * Prepares a folder for one run of the program, launches it as a child process and turns what it
 * leaves behind into values a test can compare. Inputs and parameters are written first; Launched
 * then starts the child with its standard output on a pipe, and Finish drains that pipe, collects
 * the exit code and splits the console into lines. Launched and its helpers exist once for Windows
 * and once for Linux, and must give the same RunResult. The rest parses reports and rasters, and
 * computes reference distances and tortuosities independently of the program, from plain voxel
 * grids.
 */
#include "run_fixture.hpp"

#include "app/console_text.hpp"
#include "common/text.hpp"
#include "formats/hdf5_io.hpp"

#ifdef _WIN32
#include <windows.h>

#include "platform/utf8_path.hpp"
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <functional>
#include <sstream>

#ifndef _WIN32
// POSIX has the program declare this variable itself; ChildEnvironment walks it.
extern char** environ;
#endif

namespace tort::testing {

namespace {

// Writes the low byte first whatever the host's byte order: 300 is 0x12C and becomes 2C 01 00 00.
// The shifts work on the unsigned value, so negative numbers come out as two's complement.
void AppendInt32(std::string& out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int b = 0; b < 4; ++b)
        out += static_cast<char>((u >> (8 * b)) & 0xFF);
}

// The inverse of AppendInt32, building the value from the high byte down. The caller must have
// checked that four bytes exist from offset on.
std::int32_t Int32At(const std::string& bytes, std::size_t offset) {
    std::uint32_t u = 0;
    for (int b = 3; b >= 0; --b)
        u = (u << 8) | static_cast<std::uint8_t>(bytes[offset + static_cast<std::size_t>(b)]);
    return static_cast<std::int32_t>(u);
}

}  // namespace

// Finish leaves these lines out of RunResult::lines but keeps them in allLines, so tests can
// compare the progress lines exactly. The prefixes have to stay narrow: "M-scalar = " is filtered
// while the bare progress line "M-scalar" stays. A further console line matching no prefix here
// would show up in those exact comparisons.
bool IsAddedLine(const std::string& line) {
    const auto starts = [&](std::string_view prefix) { return line.starts_with(prefix); };
    const auto ends = [&](std::string_view suffix) { return line.ends_with(suffix); };
    return starts("Levels found: ") || starts("M-scalar = ") || starts("M-scalar over the ") ||
           starts("WARNING PARAMETERS: ") ||
           (starts("WARNING: POINT ") && ends(" LIES OUTSIDE THE PHASE")) ||
           (starts("WARNING: ") &&
            line.find(" POINTS HAVE NO PAIRS AND COUNT WITH COEFFICIENT 0") != std::string::npos) ||
           starts("WARNING: MOST POINTS HAVE NO PAIRS") || starts("WARNING: THE PHASE IS ONLY ") ||
           starts("WARNING: PREVIEW PLANE ") || starts("WARNING: NO STARTING POINT");
}

namespace {

// A final line end adds no empty line, and a last line without one is still returned; empty text
// gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

}  // namespace

// A volume has a 16-byte header and an image a 12-byte one without the depth, so a 10 x 7 x 1 grid
// takes 86 or 82 bytes. With image set, Z should be 1, because all of the grid's voxels are
// written whatever the header says.
void WriteGrid(const std::string& path, const Grid& g, bool image) {
    std::string bytes;
    AppendInt32(bytes, image ? 200 : 300);
    AppendInt32(bytes, g.W);
    AppendInt32(bytes, g.H);
    if (!image) AppendInt32(bytes, g.Z);
    bytes.append(reinterpret_cast<const char*>(g.v.data()), g.v.size());
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // run can open it.
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Works in one pass over the input, so the ampersands it inserts are not escaped again.
// Apostrophes can stay because Xml puts the values between double quotes.
std::string XmlEscape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Replaces the value in place, so a key occurs once in the file and keeps its position. That is
// what lets a test override one entry of Standard() by chaining another Set.
Params& Params::Set(const std::string& key, const std::string& value) {
    for (auto& e : entries_)
        if (e.first == key) {
            e.second = value;
            return *this;
        }
    entries_.emplace_back(key, value);
    return *this;
}

// A key that is not there is ignored.
Params& Params::Remove(const std::string& key) {
    std::erase_if(entries_, [&](const auto& e) { return e.first == key; });
    return *this;
}

// Only the values are escaped; a key becomes an element name as it stands and must be valid as
// one.
std::string Params::Xml() const {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Parameters>\n";
    for (const auto& [key, value] : entries_)
        xml += "  <" + key + " Value=\"" + XmlEscape(value) + "\" />\n";
    return xml + "</Parameters>\n";
}

// Built from the program's own text and the same HDF5 query, so the expected line follows how the
// build was configured.
std::string AcceptedImagesLine() {
    return Format(text::kAcceptedImages, formats::ReadsHdf5() ? text::kAcceptedHdf5 : "");
}

std::string ProgramPath() {
    // An empty variable counts as unset.
    if (const char* env = std::getenv("TORTUOSITY_EXE"); env && *env) return env;
        // The test program sits in <build>/tests, the program in <build>.
#ifdef _WIN32
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return platform::Utf8FromPath(std::filesystem::path(self).parent_path().parent_path() /
                                  "tortuosity.exe");
#else
    // With an error code, a failed read gives an empty path instead of an exception.
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "tortuosity").string();
#endif
}

#ifdef _WIN32
// Windows lets only some users make links: the program is copied.
RunFolder::RunFolder() {
    std::filesystem::copy_file(platform::PathFromUtf8(ProgramPath()),
                               platform::PathFromUtf8(Program()));
}

std::string RunFolder::Program() const {
    return File(kProgramFile);
}
#else
// The link gives each run a program path inside its own folder, the one that also receives the
// parameter file. Creating it throws if the name is already taken.
RunFolder::RunFolder() {
    std::filesystem::create_symlink(ProgramPath(), Program());
}

std::string RunFolder::Program() const {
    return File(kProgramFile);
}
#endif

// The settings tests start from: points read from a text file, pair lines on, the other switches
// off, and every path inside this folder. Report() reads the file named under Export, so the two
// names must stay the same.
Params RunFolder::Standard() const {
    Params p;
    p.Set("IN", File("in.fda"))
        .Set("FileName", "sample")
        .Set("IN2", File("points.txt"))
        .Set("Plan3D", "0")
        .Set("Axe3D", "0")
        .Set("img", "false")
        .Set("center", "false")
        .Set("proj", "false")
        .Set("distTorPair", "true")
        .Set("savePerPts", "false")
        .Set("Tor3DMapS", "false")
        .Set("FileDirSave", Dir())
        .Set("path", "false")
        .Set("OUTPREV", File("preview.fda"))
        .Set("Export", File("report.txt"))
        .Set("OUT", File("out.fda"))
        .Set("procExecute", "false");
    return p;
}

// Goes through WriteParamText, which also lets a test write text that is not valid XML under the
// same file name.
void RunFolder::WriteParams(const Params& p) const {
    WriteParamText(p.Xml());
}

void RunFolder::WriteParamText(std::string_view text) const {
    dir_.Write("tortuosityPAR.xml", text);
}

void RunFolder::WriteText(std::string_view name, std::string_view text) const {
    dir_.Write(name, text);
}

#ifdef _WIN32
namespace {

// The program's environment: this one's, with the extra entries.
std::wstring ChildEnvironment(const std::vector<std::string>& extra) {
    // Windows expects one block of zero-terminated strings, closed by an additional zero.
    std::wstring block;
    wchar_t* env = GetEnvironmentStringsW();
    // Each step skips one string and its terminator; the empty string at the end of the block
    // stops the loop.
    for (const wchar_t* e = env; *e; e += std::wcslen(e) + 1)
        block.append(e).push_back(L'\0');
    FreeEnvironmentStringsW(env);
    for (const auto& x : extra)
        block.append(platform::Widen(x)).push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

// One command-line word, quoted as the C runtime splits it again.
std::wstring Quoted(const std::wstring& word) {
    // Backslashes are held back until the next character shows whether they need doubling.
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote, n backslashes become 2n + 1, the last one escaping the quote itself;
        // before any other character they stay as they are. So a\"b gets three backslashes and a\b
        // keeps its one.
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

}  // namespace

Launched::Launched(const std::string& program, bool stalled,
                   const std::vector<std::string>& extraEnv, const std::vector<std::string>& args) {
    // Thrown before any handle is opened, so there is nothing to release.
    if (stalled) throw std::runtime_error("a console pipe that is full from the start: Linux only");
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) throw std::runtime_error("pipe");
    // The pipe was created with both ends inheritable, but the child needs only the write end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    readPipe_ = readEnd;
    // Standard error goes to a file rather than a second pipe, so Finish has one pipe to drain and
    // the child cannot block on the other.
    errorFile_ = program + ".stderr";
    const HANDLE errors =
        CreateFileW(platform::Widen(errorFile_).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = writeEnd;
    si.hStdError = errors;
    std::wstring line = Quoted(platform::Widen(program));
    for (const auto& a : args)
        line += L" " + Quoted(platform::Widen(a));
    std::wstring env = ChildEnvironment(extraEnv);
    PROCESS_INFORMATION pi{};
    const bool started =
        CreateProcessW(platform::Widen(program).c_str(), line.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT, env.data(), nullptr, &si, &pi) != 0;
    // The parent's copy of the write end has to go: while it is open, ReadFile in Finish would
    // never see the end of the output.
    CloseHandle(writeEnd);
    if (errors != INVALID_HANDLE_VALUE) CloseHandle(errors);
    if (!started)
        throw std::runtime_error("CreateProcess failed: " + std::to_string(GetLastError()));
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    pid_ = static_cast<int>(pi.dwProcessId);
}

// Ends a child that Finish was not called for. The wait matters because Windows does not delete
// the file of a running program, and the copy lies in the run's folder.
Launched::~Launched() {
    if (!finished_ && process_) {
        TerminateProcess(process_, 1);
        WaitForSingleObject(process_, INFINITE);
    }
    if (process_) CloseHandle(process_);
    if (readPipe_) CloseHandle(readPipe_);
}

RunResult Launched::Finish() {
    RunResult r;
    std::string out;
    char buf[4096];
    DWORD n = 0;
    // Reading comes before waiting. A child with more output than the pipe holds would block in
    // its write, and waiting for it first would never end. The loop stops when the last write end
    // is closed.
    while (ReadFile(readPipe_, buf, sizeof buf, &n, nullptr) && n > 0)
        out.append(buf, n);
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    finished_ = true;
    // The console in text mode ends its lines with CR LF; the tests read lines.
    std::string console;
    // Drops a CR only directly before an LF; a lone CR stays visible to the tests.
    for (std::size_t i = 0; i < out.size(); ++i)
        if (!(out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n')) console += out[i];
    r.console = console;
    // As a POSIX shell shows it: the low 8 bits (-1 is 255).
    r.exitCode = static_cast<int>(code & 0xFF);
    std::ifstream err(platform::NativePath(errorFile_), std::ios::binary);
    r.errors.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    // Windows refuses to remove a file that is still open here.
    err.close();
    std::error_code ec;
    std::filesystem::remove(platform::NativePath(errorFile_), ec);
    r.allLines = SplitLines(r.console);
    for (const auto& line : r.allLines)
        if (!IsAddedLine(line)) r.lines.push_back(line);
    return r;
}

#else
namespace {

// The caller's locale settings are left out and LC_ALL=C is put in, so the run does not depend on
// the machine's language. The extra entries come last.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (entry.starts_with("LC_") || entry.starts_with("LANG=") ||
            entry.starts_with("LANGUAGE="))
            continue;
        env.emplace_back(entry);
    }
    env.emplace_back("LC_ALL=C");
    for (const auto& x : extra)
        env.push_back(x);
    return env;
}

}  // namespace

Launched::Launched(const std::string& program, bool stalled,
                   const std::vector<std::string>& extraEnv, const std::vector<std::string>& args) {
    int fds[2];
    // Both ends close on exec, so the child keeps only the copy that the dup2 action places on
    // descriptor 1, which does not carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    readFd_ = fds[0];
    if (stalled) {
        // Fill the pipe completely: the program's first console write then blocks.
        ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
        ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
        // The write end is non-blocking here, so a write to a full pipe fails and ends the loop
        // instead of hanging the test. filler_ counts the bytes, which Finish has to cut off
        // again.
        const char chunk[256] = {};
        while (::write(fds[1], chunk, sizeof chunk) > 0)
            filler_ += sizeof chunk;
        // A small write that does not fit is refused whole, so single bytes use up any space left.
        // Blocking mode is then restored because the child shares this setting: otherwise its
        // write would fail rather than wait.
        while (::write(fds[1], chunk, 1) > 0)
            ++filler_;
        ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) & ~O_NONBLOCK);
    }
    errorFile_ = program + ".stderr";

    // These actions are carried out in the child, before the program starts.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);

    // envp only points into these strings, so env must live until the spawn call has returned; the
    // same goes for words and argv.
    const std::vector<std::string> env = ChildEnvironment(extraEnv);
    std::vector<char*> envp;
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const int rc =
        ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    // The parent's write end is closed next, also after a failed spawn. Finish sees the end of the
    // output only once no writer is left.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // posix_spawn returns the error number instead of setting errno. After a failure pid_ has no
    // defined value, hence the reset.
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error("posix_spawn failed: " + std::string(std::strerror(rc)));
    }
}

Launched::~Launched() {
    // The test on pid_ is essential, since kill with -1 would signal every process the user may
    // reach. The wait afterwards collects the killed child so that no zombie remains.
    if (!finished_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (readFd_ >= 0) ::close(readFd_);
}

// Reads to the end of the pipe before waiting, as a child blocked on a full pipe would never exit.
// Call it once: it reaps the process and sets finished_, after which the destructor only closes
// the descriptor.
RunResult Launched::Finish() {
    RunResult r;
    std::string out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(readFd_, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        // A signal that interrupts the read is not the end of the output.
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    finished_ = true;
    // Removes the bytes that filled a stalled pipe. The minimum keeps substr from throwing if
    // fewer bytes came back than were put in.
    r.console = out.substr(std::min(filler_, out.size()));
    // A normal exit gives 0 to 255, so a program returning -1 shows as 255. Death by a signal
    // gives the negative signal number, such as -9, and cannot be mistaken for an exit code.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    std::ifstream err(errorFile_, std::ios::binary);
    r.errors.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    std::error_code ec;
    std::filesystem::remove(errorFile_, ec);
    r.allLines = SplitLines(r.console);
    for (const auto& line : r.allLines)
        if (!IsAddedLine(line)) r.lines.push_back(line);
    return r;
}

#endif

// Starts the program and waits for its end. Unexpected text on standard error fails the test here,
// so the individual tests need not check for it.
RunResult RunFolder::Run(const std::vector<std::string>& extraEnv,
                         const std::vector<std::string>& args) const {
    Launched child(Program(), false, extraEnv, args);
    RunResult r = child.Finish();
    // Only a missing parameter file is told on standard error (the host reads standard output).
    if (r.exitCode != 255) {
        EXPECT_EQ(r.errors, "") << "standard error of the run";
    }
    return r;
}

// Splits strictly at CR LF, because the line ends are part of what is tested. An empty report
// gives no lines, and an empty line between two others is kept.
std::vector<std::string> RunFolder::Report() const {
    const std::string bytes = ReadBytes(File("report.txt"));
    EXPECT_FALSE(bytes.starts_with("\xEF\xBB\xBF")) << "byte-order mark in the report";
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const auto crlf = bytes.find("\r\n", start);
        if (crlf == std::string::npos) {
            // The unfinished line is still returned, so the test can go on and show it.
            ADD_FAILURE() << "report ends without CR LF: " << bytes.substr(start);
            lines.push_back(bytes.substr(start));
            break;
        }
        const std::string line = bytes.substr(start, crlf - start);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "lone line end in: " << line;
        lines.push_back(line);
        start = crlf + 2;
    }
    return lines;
}

// Returns false for a missing file, a short header or a size that does not match the header
// exactly, so callers assert on the result before using the values. All element types are widened
// to double.
bool ReadRaster(const std::string& path, Raster& out) {
    if (!std::filesystem::is_regular_file(path)) return false;
    const std::string bytes = ReadBytes(path);
    if (bytes.size() < 12) return false;
    out = Raster{};
    // The code combines two facts: 300 and above means a volume with a depth in its header, and
    // the last digit gives the element type. So 303 is a volume of doubles and 203 an image of
    // doubles.
    out.code = Int32At(bytes, 0);
    const bool volume = out.code >= 300;
    std::size_t offset = 12;
    out.W = Int32At(bytes, 4);
    out.H = Int32At(bytes, 8);
    if (volume) {
        if (bytes.size() < 16) return false;
        out.Z = Int32At(bytes, 12);
        offset = 16;
    }
    // The first cast makes the whole product run in size_t instead of int. For an image, Z keeps
    // the value Raster starts with.
    const std::size_t n = static_cast<std::size_t>(out.W) * out.H * out.Z;
    const int type = out.code % 10;
    const std::size_t elem = type == 0 ? 1 : type == 3 ? 8 : 4;
    // For example, an 8 x 3 x 1 map with code 303 must have 16 + 24 * 8 = 208 bytes.
    if (bytes.size() != offset + n * elem) return false;
    out.values.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const char* p = bytes.data() + offset + i * elem;
        switch (type) {
            case 0:
                out.values[i] = static_cast<std::uint8_t>(*p);
                break;
            case 1:
                out.values[i] = Int32At(bytes, offset + i * elem);
                break;
            case 2: {
                // Copied by memcpy because the position in the string need not be aligned for a
                // float.
                float f;
                std::memcpy(&f, p, 4);
                out.values[i] = f;
                break;
            }
            default:
                std::memcpy(&out.values[i], p, 8);
        }
    }
    return true;
}

// Length of the shortest path of steps to the 26 neighbours with nothing in the way. With the
// differences sorted downwards, the smallest counts the steps of sqrt 3, the next gap those of
// sqrt 2 and the last gap the straight ones: (7, 2, 0) gives 5 + 2 sqrt 2.
double Chamfer(int dx, int dy, int dz) {
    int a[3] = {std::abs(dx), std::abs(dy), std::abs(dz)};
    std::sort(a, a + 3, std::greater<int>());
    return (a[0] - a[1]) * 1.0 + (a[1] - a[2]) * std::sqrt(2.0) + a[2] * std::sqrt(3.0);
}

// Exact geodesic distances from the seed through the nonzero voxels, infinity where no path leads.
// The seed gets 0 without a check that it lies in the domain.
std::vector<double> Dijkstra(const Grid& domain, std::size_t seed) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> d(domain.size(), inf);
    using Item = std::pair<double, std::size_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    d[seed] = 0.0;
    queue.emplace(0.0, seed);
    while (!queue.empty()) {
        const auto [dist, u] = queue.top();
        queue.pop();
        // An improved voxel is queued again rather than updated, so older entries with a larger
        // distance surface later and are skipped.
        if (dist > d[u]) continue;
        // Undoes Grid's index, where x runs fastest: in a 10 x 7 x 1 grid, 23 is (3, 2, 0).
        const int x = static_cast<int>(u % domain.W);
        const int y = static_cast<int>((u / domain.W) % domain.H);
        const int z = static_cast<int>(u / (static_cast<std::size_t>(domain.W) * domain.H));
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy, nz = z + dz;
                    if (nx < 0 || ny < 0 || nz < 0 || nx >= domain.W || ny >= domain.H ||
                        nz >= domain.Z)
                        continue;
                    const std::size_t v = domain.Index(nx, ny, nz);
                    // Only the target voxel has to be in the domain, so a diagonal step may cut a
                    // corner: in the L-shaped pore the path goes from (3, 0) straight to (4, 1).
                    if (v == u || domain.v[v] == 0) continue;
                    const double nd = dist + Chamfer(dx, dy, dz);
                    if (nd < d[v]) {
                        d[v] = nd;
                        queue.emplace(nd, v);
                    }
                }
    }
    return d;
}

// Geodesic distance in the phase divided by the reference: the free chamfer length or, with a
// mask, the geodesic distance inside it. The mask must have the phase's dimensions because one
// index serves both. In the masked sample of the report tests, (4 + 2 sqrt 2) / (2 + 2 sqrt 2)
// gives sqrt 2.
std::vector<double> TortuosityMap(const Grid& phase, std::size_t seed, const Grid* mask) {
    const std::vector<double> g = Dijkstra(phase, seed);
    std::vector<double> ref;
    if (mask) ref = Dijkstra(*mask, seed);
    const int sx = static_cast<int>(seed % phase.W);
    const int sy = static_cast<int>((seed / phase.W) % phase.H);
    const int sz = static_cast<int>(seed / (static_cast<std::size_t>(phase.W) * phase.H));
    std::vector<double> t(phase.size(), 0.0);
    for (int z = 0; z < phase.Z; ++z)
        for (int y = 0; y < phase.H; ++y)
            for (int x = 0; x < phase.W; ++x) {
                const std::size_t w = phase.Index(x, y, z);
                // Both distances are 0 at the seed, so its value is set to 1 rather than divided.
                if (w == seed) {
                    t[w] = 1.0;
                    continue;
                }
                // Voxels outside the phase or in another pore keep the 0 they were initialised
                // with.
                if (!std::isfinite(g[w])) continue;
                const double e = mask ? ref[w] : Chamfer(x - sx, y - sy, z - sz);
                if (std::isfinite(e) && e != 0.0) t[w] = g[w] / e;
            }
    return t;
}

// Empty fields count, so n semicolons always give n + 1 fields and an empty line gives one. Tests
// recognise pair lines by their nine fields.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const auto semi = line.find(';', start);
        out.push_back(
            line.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (semi == std::string::npos) return out;
        start = semi + 1;
    }
}

double Number(const std::string& text) {
    // The program's spelling is matched exactly; other text has to parse as a number.
    if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
    std::size_t used = 0;
    double v = 0.0;
    try {
        v = std::stod(text, &used);
    } catch (...) {
        ADD_FAILURE() << "not a number: '" << text << "'";
        return 0.0;
    }
    // stod stops at the first character it cannot use: "0.25x" uses 4 of 5 characters and fails
    // the test here.
    EXPECT_EQ(used, text.size()) << "not a number: '" << text << "'";
    return v;
}

// Expects exactly one matching line. With none the result is empty, with several it is the last
// one, and either way the test is marked as failed.
std::string ValueAfter(const std::vector<std::string>& lines, const std::string& prefix) {
    std::string found;
    int n = 0;
    for (const auto& l : lines)
        if (l.starts_with(prefix)) {
            found = l.substr(prefix.size());
            ++n;
        }
    EXPECT_EQ(n, 1) << "lines starting with '" << prefix << "'";
    return found;
}

namespace {

// A duration or count as the program writes it: digits, at most one point.
bool IsPlainNumber(std::string_view text, bool allowPoint) {
    if (text.empty()) return false;
    int points = 0;
    for (char c : text) {
        // The first point is skipped; a second one falls through to the digit check and is
        // rejected, so "1.2.3" is no number. Signs and exponents fail there too.
        if (c == '.' && allowPoint && ++points == 1) continue;
        if (c < '0' || c > '9') return false;
    }
    return text.front() != '.' && text.back() != '.';
}

// Whether line is head, a number, middle, an integer, tail (middle empty: no integer).
bool Matches(std::string_view line, std::string_view head, std::string_view middle,
             std::string_view tail) {
    if (!line.starts_with(head) || !line.ends_with(tail)) return false;
    line = line.substr(head.size(), line.size() - head.size() - tail.size());
    if (middle.empty()) return IsPlainNumber(line, true);
    // The rest of a timing line, such as "0.5 sec, iterations = 2", is split here into 0.5, which
    // may have a point, and 2, which may not.
    const auto at = line.find(middle);
    return at != std::string_view::npos && IsPlainNumber(line.substr(0, at), true) &&
           IsPlainNumber(line.substr(at + middle.size()), false);
}

}  // namespace

bool IsTimingLine(const std::string& line) {
    return Matches(line, "Geodesic Distance Transform: computation time = ", " sec, iterations = ",
                   " (max=10)");
}

bool IsCompletedLine(const std::string& line) {
    return Matches(line, "Completed computation (time = ", "", " sec)");
}

::testing::AssertionResult InOrder(const std::vector<std::string>& lines,
                                   const std::vector<std::string>& expected) {
    // Walks both lists once, with i at the next line still expected. Other lines may lie between,
    // and a line expected twice must occur twice. If i stops early, the message names the first
    // line not found.
    std::size_t i = 0;
    for (const auto& l : lines)
        if (i < expected.size() && l == expected[i]) ++i;
    if (i == expected.size()) return ::testing::AssertionSuccess();
    std::string all;
    for (const auto& l : lines)
        all += "  " + l + "\n";
    return ::testing::AssertionFailure() << "missing, in order: '" << expected[i] << "' in\n"
                                         << all;
}

// Compares whole lines, so "Center of Mass" does not count a longer line that contains it.
int CountOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

}  // namespace tort::testing
