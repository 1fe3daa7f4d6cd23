/*
 * Turns .fda rasters into containers and back. The public readers and the writers that take a name
 * are thin shells that turn exceptions into a false result; the work is done by the functions in
 * the unnamed namespace. A read with a header goes in a fixed order: check the header, reopen the
 * file at the payload, fill a temporary container, move it into the caller's. A write opens the
 * file and hands the stream to WriteFdaImageTo or WriteFdaVolumeTo, and the close that follows has
 * the last word on success.
 */
#include "image/fda.hpp"

#include "image/detail/c_file.hpp"

#include "platform/files.hpp"

#include <algorithm>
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

using detail::File;
using detail::OpenFile;
using detail::RegularFileSize;

bool ReadInts(std::FILE* f, std::int32_t* out, std::size_t n) {
    return std::fread(out, 4, n, f) == n;
}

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
    // A short read is a failure, so a truncated payload is refused. The count must not be
    // negative: the cast would turn it into a huge unsigned length.
    return std::fread(out, sizeof(T), static_cast<std::size_t>(count), f) ==
           static_cast<std::size_t>(count);
}

// The file opened at the first element of the payload the checked header announces.
File OpenAtPayload(const std::string& fn, const FdaHeader& h) {
    File f = OpenFile(fn, "rb");
    // Resetting closes the file, so a failed seek and a failed open look the same to the callers:
    // both give a null File.
    if (f && std::fseek(f.get(), static_cast<long>(fda::HeaderBytes(h.code)), SEEK_SET) != 0)
        f.reset();
    return f;
}

bool LoadColourPlanes_2(const std::string& fn, Volume<unsigned char>& planes) {
    const FdaHeader h = ReadFdaHeader(fn);
    if (!h.ok() || !h.colour()) return false;
    File f = OpenAtPayload(fn, h);
    if (!f) return false;
    Volume<unsigned char> tmp;
    // The planes lie one after the other in the file, so a depth of 3 lets one read fetch them
    // all. They go into tmp first: a short read or a failed allocation leaves the caller's volume
    // as it was.
    Resize(tmp, h.W, h.H, 3);
    if (!ReadElements(f.get(), tmp.data(), tmp.size())) return false;
    planes = std::move(tmp);
    return true;
}

// Each pixel the mean of its three planes, the fraction dropped.
bool LoadRgbAsGrey(const std::string& fn, Image<unsigned char>& R) {
    Volume<unsigned char> planes;
    if (!LoadColourPlanes_2(fn, planes)) return false;
    Image<unsigned char> grey;
    // An image counts its elements in 32 bits, a volume in 64. The planes of a 50000 x 50000
    // colour file can be loaded if memory allows, but this Resize then throws std::bad_alloc,
    // because 2.5e9 pixels exceed 2^31 - 1.
    Resize(grey, static_cast<std::int32_t>(planes.W), static_cast<std::int32_t>(planes.H));
    const std::int64_t plane = planes.W * planes.H;
    const unsigned char* r = planes.data();
    const unsigned char* g = r + plane;
    const unsigned char* b = g + plane;
    // The bytes are added as int, so the sum cannot wrap: 255 + 255 + 255 = 765 gives 255, and 10
    // + 20 + 25 = 55 gives 18.
    for (std::int64_t i = 0; i < plane; ++i)
        grey.Data[i] = static_cast<unsigned char>((r[i] + g[i] + b[i]) / 3);
    R = std::move(grey);
    return true;
}

template <class T>
bool LoadF2DT_2(const std::string& fn, Image<T>& R) {
    const FdaHeader h = ReadFdaHeader(fn);
    if (!h.ok()) return false;
    if constexpr (std::is_same_v<T, unsigned char>) {
        if (h.colour()) return LoadRgbAsGrey(fn, R);
    }
    // The code must be exactly the image code of T: elements are copied as raw bytes and not
    // converted from one type to another.
    if (h.code != fda::ImageCode<T>()) return false;
    File f = OpenAtPayload(fn, h);
    if (!f) return false;
    Image<T> tmp;
    Resize(tmp, static_cast<std::int32_t>(h.W), static_cast<std::int32_t>(h.H));
    if (!ReadElements(f.get(), tmp.data(), h.W * h.H)) return false;
    R = std::move(tmp);
    return true;
}

template <class T>
bool LoadF3DT_2(const std::string& fn, Volume<T>& R, bool loadFDA) {
    if (!loadFDA) {
        // Headerless: the container already carries the dimensions.
        const std::int64_t fileSize = RegularFileSize(fn);
        if (fileSize < 0) return false;
        File f = OpenFile(fn, "rb");
        if (!f) return false;
        const std::int64_t count = detail::Product64(R.GetW(), R.GetH(), R.GetZ());
        // The file may be longer than needed, and the excess is ignored: 100 x 100 x 10 floats ask
        // for at least 400000 bytes. The elements go straight into R's buffer, so the caller must
        // have sized R beforehand.
        if (!PayloadFits(count, sizeof(T), fileSize)) return false;
        return ReadElements(f.get(), R.data(), count);
    }
    const FdaHeader h = ReadFdaHeader(fn);
    if (!h.ok() || h.code != fda::VolumeCode<T>()) return false;
    File f = OpenAtPayload(fn, h);
    if (!f) return false;
    Volume<T> tmp;
    Resize(tmp, h.W, h.H, h.Z);
    if (!ReadElements(f.get(), tmp.data(), tmp.size())) return false;
    R = std::move(tmp);
    return true;
}

template <class T>
bool SaveF2DT_2(const Image<T>& R, const std::string& fn) {
    File f = OpenFile(fn, "wb");
    if (!f) return false;
    if (!WriteFdaImageTo(R, f.get())) return false;
    // Closing flushes what the stream still buffers, so a full disk may show only here and the
    // result must be checked. The release keeps the File from closing the stream a second time.
    return std::fclose(f.release()) == 0;
}

// Block writer: never replaces an existing file.
template <class T>
bool SaveF3DT_1(const Volume<T>& R, const std::string& fn, bool saveFDAheader) {
    if (FileExists(fn)) return false;
    File f = OpenFile(fn, "wb");
    if (!f) return false;
    if (!WriteFdaVolumeTo(R, f.get(), saveFDAheader)) return false;
    return std::fclose(f.release()) == 0;
}

// Streamed writer for the largest volumes: replaces an existing file.
template <class T>
bool SaveF3DT_2(const Volume<T>& R, const std::string& fn, bool saveFDAheader) {
    File f = OpenFile(fn, "wb");
    if (!f) return false;
    if (!WriteFdaVolumeTo(R, f.get(), saveFDAheader)) return false;
    return std::fclose(f.release()) == 0;
}

}  // namespace

template <class T>
bool WriteFdaImageTo(const Image<T>& R, std::FILE* f) {
    const std::int32_t header[3] = {fda::ImageCode<T>(), R.W, R.H};
    if (std::fwrite(header, 4, 3, f) != 3) return false;
    const std::int64_t count = R.size();
    // An empty image is a header alone and counts as written. The test comes first because a
    // container left empty by a failed Resize has no buffer to pass on.
    return count == 0 || std::fwrite(R.data(), sizeof(T), static_cast<std::size_t>(count), f) ==
                             static_cast<std::size_t>(count);
}

template <class T>
bool WriteFdaVolumeTo(const Volume<T>& R, std::FILE* f, bool saveFDAheader) {
    if (saveFDAheader) {
        const std::int32_t header[4] = {fda::VolumeCode<T>(), static_cast<std::int32_t>(R.W),
                                        static_cast<std::int32_t>(R.H),
                                        static_cast<std::int32_t>(R.Z)};
        if (std::fwrite(header, 4, 4, f) != 4) return false;
    }
    const std::int64_t count = R.size();
    if (count <= fda::kBlockWriteLimit)
        return count == 0 || std::fwrite(R.data(), sizeof(T), static_cast<std::size_t>(count), f) ==
                                 static_cast<std::size_t>(count);
    // The largest volumes go out in pieces: some C libraries take no single write that big.
    constexpr std::int64_t kChunk = 1 << 20;
    // The pieces are counted in elements, not bytes, and the last one takes the rest:
    // 2,500,000,000 elements go out as 2384 pieces of 1,048,576 and one of 194,816.
    for (std::int64_t i = 0; i < count; i += kChunk) {
        const auto n = static_cast<std::size_t>(std::min(kChunk, count - i));
        if (std::fwrite(R.data() + i, sizeof(T), n, f) != n) return false;
    }
    return true;
}

bool FileExists(const std::string& fn) {
    return !fn.empty() && platform::Exists(fn);
}

// Each failure ends in 0, exceptions included, so unlike the readers this lets no std::bad_alloc
// through. A file that begins with four zero bytes gives the same 0.
std::int32_t FdaCode(const std::string& fn) {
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

// The handler for std::bad_alloc has to stand before the catch-all, which would otherwise turn a
// lack of memory into a plain refusal. The other public readers follow the same pattern.
template <class T>
bool ReadFdaImage(const std::string& fn, Image<T>& R) {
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
bool ReadFdaVolume(const std::string& fn, Volume<T>& R, bool loadFDA) {
    try {
        if (!FileExists(fn)) return false;
        return LoadF3DT_2(fn, R, loadFDA);
    } catch (const std::bad_alloc&) {
        throw;  // a size the file justifies but memory cannot hold: the caller says so
    } catch (...) {
        return false;
    }
}

bool LoadColourPlanes(const std::string& fn, Volume<unsigned char>& planes) {
    try {
        return LoadColourPlanes_2(fn, planes);
    } catch (const std::bad_alloc&) {
        throw;  // a size the file justifies but memory cannot hold: the caller says so
    } catch (...) {
        return false;
    }
}

template <class T>
bool WriteFdaImage(const Image<T>& R, const std::string& fn) {
    try {
        // A writer turns std::bad_alloc into false as well, along with the other exceptions.
        return SaveF2DT_2(R, fn);
    } catch (...) {
        return false;
    }
}

template <class T>
bool WriteFdaVolume(const Volume<T>& R, const std::string& fn, bool saveFDAheader) {
    try {
        // WriteFdaVolumeTo tests the same limit, so the choice made here also settles whether the
        // elements leave in one block or in pieces. Keep both tests on the one constant.
        if (R.size() <= fda::kBlockWriteLimit) return SaveF3DT_1(R, fn, saveFDAheader);
        return SaveF3DT_2(R, fn, saveFDAheader);
    } catch (...) {
        return false;
    }
}

// The templates are defined in this source file, so other sources can link only against the
// element types instantiated here. A further type needs its own line below as well as its codes in
// the fda namespace.
#define TORT_FDA_INSTANTIATE(T)                                                  \
    template bool ReadFdaImage<T>(const std::string&, Image<T>&);                \
    template bool ReadFdaVolume<T>(const std::string&, Volume<T>&, bool);        \
    template bool WriteFdaImage<T>(const Image<T>&, const std::string&);         \
    template bool WriteFdaVolume<T>(const Volume<T>&, const std::string&, bool); \
    template bool WriteFdaImageTo<T>(const Image<T>&, std::FILE*);               \
    template bool WriteFdaVolumeTo<T>(const Volume<T>&, std::FILE*, bool);

TORT_FDA_INSTANTIATE(unsigned char)
TORT_FDA_INSTANTIATE(std::int32_t)
TORT_FDA_INSTANTIATE(float)
TORT_FDA_INSTANTIATE(double)

#undef TORT_FDA_INSTANTIATE

}  // namespace tort
