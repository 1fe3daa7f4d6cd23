// The readers under test take file names, so each fuzz input is handed over as an
// anonymous in-memory file reached through /proc/self/fd: nothing touches the disk and
// nothing is left behind, even when a run is killed.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tort::fuzz {

class InputFile {
  public:
    InputFile(const std::uint8_t* data, std::size_t size) : fd_(memfd_create("fuzz-input", 0)) {
        if (fd_ < 0) Fail("memfd_create");
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = write(fd_, data + done, size - done);
            if (n <= 0) Fail("write");
            done += static_cast<std::size_t>(n);
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile() { close(fd_); }

    const std::string& Path() const { return path_; }

  private:
    // The harness itself broke; that is not a finding about the code under test.
    [[noreturn]] static void Fail(const char* what) {
        std::perror(what);
        std::_Exit(2);
    }

    int fd_;
    std::string path_;
};

// The readers print their refusals; a fuzzing run has no use for them.
inline void SilenceStdout() {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::perror("freopen");
}

// A broken expectation about the result of a reader: print it and abort, which
// libFuzzer records as a crash together with the input.
#define TORT_FUZZ_CHECK(cond)                                                             \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (false)

}  // namespace tort::fuzz
