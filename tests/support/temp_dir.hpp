// A scratch folder for one test, removed with everything in it at the end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace tort::testing {

// Makes a randomly named folder under the system's temporary path and hands out paths inside it,
// which stay usable while the object lives. Write stores bytes there and returns the full path,
// which ReadBytes takes to load a file back whole. Int32Bytes and ElementBytes build byte strings
// that can serve as the contents.
class TempDir {
  public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("tort-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // With an error code remove_all reports a failed removal without throwing; an exception
        // leaving a destructor would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string File(std::string_view name) const { return (path_ / name).string(); }

    std::string Write(std::string_view name, std::string_view bytes) const {
        const auto p = File(name);
        // The unnamed stream closes at the end of this statement, so the bytes are written out
        // before the path is returned.
        std::ofstream(p, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }

  private:
    std::filesystem::path path_;
};

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Little-endian bytes of 32-bit integers, for hand-made headers.
inline std::string Int32Bytes(std::initializer_list<std::int32_t> values) {
    std::string out;
    for (std::int32_t v : values) {
        // Shifting the unsigned form makes negatives well defined: -2 gives FE FF FF FF.
        const auto u = static_cast<std::uint32_t>(v);
        for (int b = 0; b < 4; ++b)
            out += static_cast<char>((u >> (8 * b)) & 0xFF);
    }
    return out;
}

// Copies each value as it lies in memory, so the byte order is the host's and T must be trivially
// copyable.
template <class T>
std::string ElementBytes(std::initializer_list<T> values) {
    std::string out;
    for (T v : values)
        out.append(reinterpret_cast<const char*>(&v), sizeof(T));
    return out;
}

}  // namespace tort::testing
