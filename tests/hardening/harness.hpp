// What the hardening tests need beyond the run fixture: a launch that can cap the
// child's memory and hand over its console line by line, knowing whether a program
// carries the address sanitizer, and finding the temporary files a writer left behind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/run_fixture.hpp"

namespace tort::testing {

// A program to run and whether it carries the address sanitizer (whose shadow memory
// makes an address-space limit unusable: it reserves terabytes at start).
struct Program {
    std::string path;
    bool sanitized = false;
};

bool IsSanitized(const std::string& path);

// The program the run fixture uses.
Program ProgramUnderTest();

// A build without the sanitizer, for the tests that limit the address space: the
// program named by TORTUOSITY_RELEASE_EXE, else the program under test when it is
// not sanitized, else the optimised build of the source tree; nullopt when none of
// these exists.
std::optional<Program> UnsanitizedProgram();

struct ChildOptions {
    // "NAME=value" entries replacing (or adding to) the inherited environment.
    std::vector<std::string> env;
    // RLIMIT_AS of the child in bytes; 0 leaves the limit alone.
    std::uint64_t addressSpaceLimit = 0;
    // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored so that a write past it fails as on a
    // full disk; 0 leaves the limit alone.
    std::uint64_t fileSizeLimit = 0;
    // A console pipe of one page, so that the program cannot run far ahead of a
    // reader that consumes its lines.
    bool smallPipe = false;
};

// One run of a program linked into a run folder (so that it finds the parameter file
// beside it), started with fork and exec so that the limit applies to the child only.
class Child {
  public:
    Child(const std::string& program, const ChildOptions& options);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next console line; nullopt once the program has closed its output.
    std::optional<std::string> ReadLine();
    // Reads the rest of the console and waits for the exit.
    RunResult Finish();

  private:
    int pid_ = -1;
    int readFd_ = -1;
    std::string errorFile_;
    std::string pending_;  // bytes read but not yet returned as a line
    std::vector<std::string> lines_;
    bool ended_ = false;
    bool finished_ = false;
};

// Caps the memory of a run of program: with the sanitizer, an allocation above capMb
// aborts the run with a report on standard error; without it, the address space is
// limited to limitMb.
ChildOptions MemoryCapped(const Program& program, std::uint64_t capMb, std::uint64_t limitMb);

// Runs the program linked in the folder as "tortuosity" to its end.
RunResult RunCapped(const RunFolder& f, const ChildOptions& options);

// Makes the folder's "tortuosity" link point at program.
void Relink(const RunFolder& f, const Program& program);

// Files under dir (at any depth) named like a writer's temporary: "<name>.tmp<pid>-<n>".
std::vector<std::string> Temporaries(const std::string& dir);

// Console lines beginning with "ERROR" or "WARNING", in order.
std::vector<std::string> Complaints(const std::vector<std::string>& lines);

// UTF-8 text as UTF-16LE with a byte-order mark.
std::string Utf16WithBom(const std::string& utf8);

}  // namespace tort::testing
