/*
 * Reads and writes parts of a raster at computed offsets, so that several processes can work on
 * one file. A map is built in three steps: CreateFdaForBoxes makes a full-sized temporary file,
 * WriteFdaBox fills in rows, and PublishFdaBoxes moves the file to its final name. The processes
 * share nothing but that file and its name; WriteFdaBox takes the type and dimensions from the
 * header stored in it.
 */
#include "image/fda_box.hpp"

#include <limits>

#include "image/detail/c_file.hpp"
#include "image/fda.hpp"
#include "image/load_uc.hpp"
#include "platform/exclusive_file.hpp"
#include "platform/files.hpp"
#include "platform/replace_file.hpp"
#include "platform/seek_file.hpp"

namespace tort {

namespace {

// The byte offset of row y of plane z.
std::int64_t RowOffset(std::int32_t code, std::int64_t W, std::int64_t H, std::int64_t y,
                       std::int64_t z) {
    // For W = 100 and H = 50, row 10 of plane 2 starts (2*50 + 10)*100 = 11000 elements past the
    // header. With y = 0 and z = Z the result is the size of the whole file.
    return fda::HeaderBytes(code) + ((z * H + y) * W) * fda::ElementBytes(code);
}

template <class T>
bool IsMapCode(std::int32_t code) {
    return code == fda::ImageCode<T>() || code == fda::VolumeCode<T>();
}

}  // namespace

Checked<FdaHeader> CheckFdaToLoad(const std::string& fn) {
    // The loader's order: the code first (0 for a file it cannot open), then the header.
    const std::int32_t code = FdaCode(fn);
    if (TestDataType(code)) return Refusal{Refusal::Kind::FileTypeNotAllowed, fn};
    const FdaHeader h = ReadFdaHeader(fn);
    // The header is read separately from the code, so the comparison makes sure that the accepted
    // header carries the code tested above.
    if (!h.ok() || h.code != code) return Refusal{Refusal::Kind::FileUnreadable, fn};
    return h;
}

template <class T>
bool ReadFdaBox(const std::string& fn, const FdaHeader& h, const RowBox& box, T* out) {
    if (!h.ok() || h.code % 10 != fda::TypeDigit<T>() || !BoxFits(box, h.H, h.Z)) return false;
    detail::File f = detail::OpenFile(fn, "rb");
    // Unbuffered: each plane's rows are one read of exactly their bytes.
    if (!f || std::setvbuf(f.get(), nullptr, _IONBF, 0) != 0) return false;
    const auto count = static_cast<std::size_t>(box.Rows() * h.W);
    for (std::int64_t z = box.z0; z < box.z1; ++z) {
        // A box without rows, or a raster of width 0, succeeds without a read and leaves out
        // untouched.
        if (count == 0) break;
        // Each plane needs its own seek, since the rows outside the box lie in between. With W =
        // 100, H = 50 and rows 10 to 19, 1000 elements are read and the next 4000 skipped.
        if (!platform::SeekFile(f.get(), RowOffset(h.code, h.W, h.H, box.y0, z))) return false;
        if (std::fread(out, sizeof(T), count, f.get()) != count) return false;
        out += count;
    }
    return true;
}

template <class T>
std::optional<std::string> CreateFdaForBoxes(const std::string& fn, std::int64_t W, std::int64_t H,
                                             std::int64_t Z, bool is2D, IfExists ifExists) {
    constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
    if (is2D) Z = 1;
    if (fn.empty() || W < 0 || H < 0 || Z < 0 || W > kLargest || H > kLargest || Z > kLargest)
        return std::nullopt;
    // An early refusal, before any rows are computed for nothing; PublishFdaBoxes applies the
    // caller's choice again at the move.
    if (ifExists == IfExists::Refuse && FileExists(fn)) return std::nullopt;
    const std::int32_t code = is2D ? fda::ImageCode<T>() : fda::VolumeCode<T>();
    const std::int64_t total = RowOffset(code, W, H, 0, Z);
    const platform::TemporaryFile tmp = platform::CreateTemporaryBeside(fn);
    if (!tmp.file) return std::nullopt;
    const std::int32_t header[4] = {code, static_cast<std::int32_t>(W),
                                    static_cast<std::int32_t>(H), static_cast<std::int32_t>(Z)};
    // An image header ends after H, so the Z in the array is not written for it.
    const std::size_t fields = is2D ? 3 : 4;
    // One zero byte at the last position stretches the file to its full size. A map without
    // elements must skip this: total - 1 would then be the last byte of the header.
    bool written = std::fwrite(header, 4, fields, tmp.file) == fields;
    // The file takes its whole size at once (a hole where the system allows it).
    if (written && total > fda::HeaderBytes(code))
        written = platform::SeekFile(tmp.file, total - 1) && std::fputc(0, tmp.file) == 0;
    // The close stands first in the condition so that it also happens after a failed write, and
    // before the file is removed.
    if (std::fclose(tmp.file) != 0 || !written) {
        platform::RemoveFile(tmp.name);
        return std::nullopt;
    }
    return tmp.name;
}

template <class T>
bool WriteFdaBox(const std::string& temporary, const RowBox& box, const T* elements,
                 std::int64_t planeStride) {
    // Update mode keeps the contents; opening with "wb" would wipe the header and the rows already
    // written by other processes.
    detail::File f = detail::OpenFile(temporary, "r+b");
    if (!f) return false;
    // The last field starts as 1 because an image header has no Z: its single plane is then plane
    // 0 of 1.
    std::int32_t header[4] = {0, 0, 0, 1};
    if (std::fread(header, 4, 1, f.get()) != 1 || !IsMapCode<T>(header[0])) return false;
    const std::size_t dims = fda::IsVolumeCode(header[0]) ? 3 : 2;
    if (std::fread(header + 1, 4, dims, f.get()) != dims) return false;
    const std::int64_t W = header[1], H = header[2], Z = header[3];
    if (!BoxFits(box, H, Z)) return false;
    const auto count = static_cast<std::size_t>(box.Rows() * W);
    for (std::int64_t z = box.z0; z < box.z1 && count > 0; ++z) {
        // The seek also separates the header reads from the first write, as C demands of a stream
        // open for update.
        if (!platform::SeekFile(f.get(), RowOffset(header[0], W, H, box.y0, z))) return false;
        if (std::fwrite(elements, sizeof(T), count, f.get()) != count) return false;
        // A stride lets elements point into a whole volume: with W = 100 and H = 50, a stride of
        // 5000 leads from the box's first row in one plane to the same row in the next.
        elements += planeStride > 0 ? planeStride : static_cast<std::int64_t>(count);
    }
    return std::fclose(f.release()) == 0;
}

bool PublishFdaBoxes(const std::string& temporary, const std::string& fn, IfExists ifExists) {
    // With no name to publish to, the temporary file is still removed, so the caller has nothing
    // to clean up.
    if (fn.empty()) {
        platform::RemoveFile(temporary);
        return false;
    }
    return ifExists == IfExists::Replace ? platform::MoveReplacing(temporary, fn)
                                         : platform::MoveNoReplace(temporary, fn);
}

#define TORT_FDA_BOX_INSTANTIATE(T)                                                       \
    template bool ReadFdaBox<T>(const std::string&, const FdaHeader&, const RowBox&, T*); \
    template std::optional<std::string> CreateFdaForBoxes<T>(                             \
        const std::string&, std::int64_t, std::int64_t, std::int64_t, bool, IfExists);    \
    template bool WriteFdaBox<T>(const std::string&, const RowBox&, const T*, std::int64_t);

TORT_FDA_BOX_INSTANTIATE(unsigned char)
TORT_FDA_BOX_INSTANTIATE(std::int32_t)
TORT_FDA_BOX_INSTANTIATE(float)
TORT_FDA_BOX_INSTANTIATE(double)

#undef TORT_FDA_BOX_INSTANTIATE

}  // namespace tort
