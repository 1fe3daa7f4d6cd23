#include "image/fda.hpp"

#include <bit>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

static_assert(std::endian::native == std::endian::little,
              ".fda files are little-endian and are read and written as straight copies");

namespace tort {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenFile(const std::string& fn, const char* mode) { return File(std::fopen(fn.c_str(), mode)); }

// Size in bytes of a regular file, or -1.
std::int64_t RegularFileSize(const std::string& fn) {
    std::error_code ec;
    const auto st = std::filesystem::status(fn, ec);
    if (ec || !std::filesystem::is_regular_file(st)) return -1;
    const auto size = std::filesystem::file_size(fn, ec);
    if (ec) return -1;
    return static_cast<std::int64_t>(size);
}

bool ReadInts(std::FILE* f, std::int32_t* out, std::size_t n) { return std::fread(out, 4, n, f) == n; }

// Whether `count` elements of `elemSize` bytes fit in the `available` bytes left in the
// file; counts that overflow never fit.
bool PayloadFits(std::int64_t count, std::int64_t elemSize, std::int64_t available) {
    if (count < 0) return false;
    std::int64_t bytes = 0;
    if (__builtin_mul_overflow(count, elemSize, &bytes)) return false;
    return bytes <= available;
}

template <class T>
bool ReadElements(std::FILE* f, T* out, std::int64_t count) {
    return std::fread(out, sizeof(T), static_cast<std::size_t>(count), f) ==
           static_cast<std::size_t>(count);
}

bool LoadRgbAsGrey(const std::string& fn, F2DTModel<unsigned char>& R) {
    const std::int64_t fileSize = RegularFileSize(fn);
    File f = OpenFile(fn, "rb");
    if (!f || fileSize < 12) return false;
    std::int32_t header[3];
    if (!ReadInts(f.get(), header, 3) || header[0] != fda::kImageRgb) return false;
    const std::int32_t W = header[1], H = header[2];
    if (W < 0 || H < 0) return false;
    const std::int64_t plane = static_cast<std::int64_t>(W) * H;
    if (!PayloadFits(plane, 3, fileSize - 12)) return false;
    F2DTModel<unsigned char> r, g, b;
    Resize(r, W, H);
    Resize(g, W, H);
    Resize(b, W, H);
    if (!ReadElements(f.get(), r.data(), plane) || !ReadElements(f.get(), g.data(), plane) ||
        !ReadElements(f.get(), b.data(), plane))
        return false;
    F2DTModel<unsigned char> grey;
    Resize(grey, W, H);
    for (std::int64_t i = 0; i < plane; ++i)
        grey.Data[i] = static_cast<unsigned char>((r.Data[i] + g.Data[i] + b.Data[i]) / 3);
    R = std::move(grey);
    return true;
}

template <class T>
bool LoadF2DT_2(const std::string& fn, F2DTModel<T>& R) {
    const std::int64_t fileSize = RegularFileSize(fn);
    if (fileSize < 0) return false;
    File f = OpenFile(fn, "rb");
    if (!f) return false;
    std::int32_t header[3];
    if (!ReadInts(f.get(), header, 3)) return false;
    if constexpr (std::is_same_v<T, unsigned char>) {
        if (header[0] == fda::kImageRgb) {
            f.reset();
            return LoadRgbAsGrey(fn, R);
        }
    }
    if (header[0] != fda::ImageCode<T>()) return false;
    const std::int32_t W = header[1], H = header[2];
    if (W < 0 || H < 0) return false;
    const std::int64_t count = static_cast<std::int64_t>(W) * H;
    if (!PayloadFits(count, sizeof(T), fileSize - 12)) return false;
    F2DTModel<T> tmp;
    Resize(tmp, W, H);
    if (!ReadElements(f.get(), tmp.data(), count)) return false;
    R = std::move(tmp);
    return true;
}

template <class T>
bool LoadF3DT_2(const std::string& fn, F3DTModel<T>& R, bool loadFDA) {
    const std::int64_t fileSize = RegularFileSize(fn);
    if (fileSize < 0) return false;
    File f = OpenFile(fn, "rb");
    if (!f) return false;
    if (!loadFDA) {
        // Headerless: the container already carries the dimensions.
        const std::int64_t count = detail::Product64(R.GetW(), R.GetH(), R.GetZ());
        if (!PayloadFits(count, sizeof(T), fileSize)) return false;
        return ReadElements(f.get(), R.data(), count);
    }
    std::int32_t header[4];
    if (!ReadInts(f.get(), header, 4)) return false;
    if (header[0] != fda::VolumeCode<T>()) return false;
    const std::int32_t W = header[1], H = header[2], Z = header[3];
    const std::int64_t count = detail::Product64(W, H, Z);
    if (!PayloadFits(count, sizeof(T), fileSize - 16)) return false;
    F3DTModel<T> tmp;
    Resize(tmp, W, H, Z);
    if (!ReadElements(f.get(), tmp.data(), count)) return false;
    R = std::move(tmp);
    return true;
}

template <class T>
bool SaveF2DT_2(const F2DTModel<T>& R, const std::string& fn) {
    File f = OpenFile(fn, "wb");
    if (!f) return false;
    const std::int32_t header[3] = {fda::ImageCode<T>(), R.W, R.H};
    if (std::fwrite(header, 4, 3, f.get()) != 3) return false;
    const std::int64_t count = R.size();
    if (count > 0 && std::fwrite(R.data(), sizeof(T), static_cast<std::size_t>(count), f.get()) !=
                         static_cast<std::size_t>(count))
        return false;
    return std::fclose(f.release()) == 0;
}

// Block writer: never replaces an existing file.
template <class T>
bool SaveF3DT_1(const F3DTModel<T>& R, const std::string& fn, bool saveFDAheader) {
    if (FileExists(fn)) return false;
    File f = OpenFile(fn, "wb");
    if (!f) return false;
    if (saveFDAheader) {
        const std::int32_t header[4] = {fda::VolumeCode<T>(), static_cast<std::int32_t>(R.W),
                                        static_cast<std::int32_t>(R.H), static_cast<std::int32_t>(R.Z)};
        if (std::fwrite(header, 4, 4, f.get()) != 4) return false;
    }
    const std::int64_t count = R.size();
    if (count > 0 && std::fwrite(R.data(), sizeof(T), static_cast<std::size_t>(count), f.get()) !=
                         static_cast<std::size_t>(count))
        return false;
    return std::fclose(f.release()) == 0;
}

// Streamed writer for the largest volumes: replaces an existing file.
template <class T>
bool SaveF3DT_2(const F3DTModel<T>& R, const std::string& fn, bool saveFDAheader) {
    File f = OpenFile(fn, "wb");
    if (!f) return false;
    if (saveFDAheader) {
        const std::int32_t header[4] = {fda::VolumeCode<T>(), static_cast<std::int32_t>(R.W),
                                        static_cast<std::int32_t>(R.H), static_cast<std::int32_t>(R.Z)};
        if (std::fwrite(header, 4, 4, f.get()) != 4) return false;
    }
    constexpr std::int64_t kChunk = 1 << 20;
    const std::int64_t count = R.size();
    for (std::int64_t i = 0; i < count; i += kChunk) {
        const auto n = static_cast<std::size_t>(std::min(kChunk, count - i));
        if (std::fwrite(R.data() + i, sizeof(T), n, f.get()) != n) return false;
    }
    return std::fclose(f.release()) == 0;
}

}  // namespace

bool FileExists(const std::string& fn) {
    std::error_code ec;
    return !fn.empty() && std::filesystem::exists(fn, ec) && !ec;
}

std::int32_t GetTypeFastDAtA(const std::string& fn) {
    try {
        if (!FileExists(fn)) return 0;
        File f = OpenFile(fn, "rb");
        if (!f) return 0;
        std::int32_t code = 0;
        if (!ReadInts(f.get(), &code, 1)) return 0;
        return code;
    } catch (...) {
        return 0;
    }
}

template <class T>
bool LoadF2DT(const std::string& fn, F2DTModel<T>& R) {
    try {
        if (!FileExists(fn)) return false;
        return LoadF2DT_2(fn, R);
    } catch (const std::bad_alloc&) {
        throw;  // a size the file justifies but memory cannot hold: the caller says so
    } catch (...) {
        return false;
    }
}

template <class T>
bool LoadF3DT(const std::string& fn, F3DTModel<T>& R, bool loadFDA) {
    try {
        if (!FileExists(fn)) return false;
        return LoadF3DT_2(fn, R, loadFDA);
    } catch (const std::bad_alloc&) {
        throw;  // a size the file justifies but memory cannot hold: the caller says so
    } catch (...) {
        return false;
    }
}

template <class T>
bool SaveF2DT(const F2DTModel<T>& R, const std::string& fn) {
    try {
        return SaveF2DT_2(R, fn);
    } catch (...) {
        return false;
    }
}

template <class T>
bool SaveF3DT(const F3DTModel<T>& R, const std::string& fn, bool saveFDAheader) {
    try {
        if (R.size() <= fda::kBlockWriteLimit) return SaveF3DT_1(R, fn, saveFDAheader);
        return SaveF3DT_2(R, fn, saveFDAheader);
    } catch (...) {
        return false;
    }
}

#define TORT_FDA_INSTANTIATE(T)                                                    \
    template bool LoadF2DT<T>(const std::string&, F2DTModel<T>&);                  \
    template bool LoadF3DT<T>(const std::string&, F3DTModel<T>&, bool);            \
    template bool SaveF2DT<T>(const F2DTModel<T>&, const std::string&);            \
    template bool SaveF3DT<T>(const F3DTModel<T>&, const std::string&, bool);

TORT_FDA_INSTANTIATE(unsigned char)
TORT_FDA_INSTANTIATE(std::int32_t)
TORT_FDA_INSTANTIATE(float)
TORT_FDA_INSTANTIATE(double)

#undef TORT_FDA_INSTANTIATE

}  // namespace tort
