// Shared helpers of the fda tool's tests: a scratch folder, file bytes, running the
// tool, and small fixtures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace fdatest {

// A fresh folder for one test, removed afterwards.
class ScratchDir {
  public:
    ScratchDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = std::filesystem::temp_directory_path() / ("fda_test_" + name);
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

inline std::vector<unsigned char> FileBytes(const std::string& fn) {
    std::ifstream in(fn, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& fn, const std::vector<unsigned char>& bytes) {
    std::ofstream out(fn, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Runs the fda executable with the arguments; its console output goes to `log`.
// Returns the exit status.
inline int RunFda(const std::string& args, const std::string& log) {
    const std::string cmd = std::string("\"") + FDA_EXE + "\" " + args + " > \"" + log + "\" 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string ReadText(const std::string& fn) {
    std::ifstream in(fn, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An .fda file made byte by byte: the header integers, then the payload.
template <class T>
std::vector<unsigned char> FdaBytes(std::vector<std::int32_t> header,
                                    const std::vector<T>& payload) {
    std::vector<unsigned char> bytes(header.size() * 4 + payload.size() * sizeof(T));
    std::memcpy(bytes.data(), header.data(), header.size() * 4);
    if (!payload.empty())
        std::memcpy(bytes.data() + header.size() * 4, payload.data(), payload.size() * sizeof(T));
    return bytes;
}

}  // namespace fdatest
