/*
 * Turns the first 12 or 16 bytes of a file into a checked FdaHeader. The reader goes from cheap
 * tests to dearer ones: path, size, code, dimensions, then the announced payload against the bytes
 * present. It returns at the first fault, so later fields keep their defaults.
 */
#include "image/fda_header.hpp"

#include <filesystem>
#include <system_error>

#include "image/detail/c_file.hpp"

namespace tort {

const char* fda::ElementName(std::int32_t code) {
    switch (code) {
        case kImageU8:
        case kVolumeU8:
            return "u8";
        case kImageI32:
        case kVolumeI32:
            return "i32";
        case kImageF32:
        case kVolumeF32:
            return "f32";
        case kImageF64:
        case kVolumeF64:
            return "f64";
        case kImageRgb:
            return "rgb";
        default:
            return "?";
    }
}

FdaHeader ReadFdaHeader(const std::string& fn) {
    FdaHeader h;
    if (fn.empty() || !platform::IsRegularFile(fn)) {
        h.fault = FdaFault::NotAFile;
        return h;
    }
    const std::int64_t size = platform::RegularFileSize(fn);
    if (size < 0) {
        h.fault = FdaFault::SizeUnknown;
        return h;
    }
    h.fileBytes = size;
    const detail::File f = detail::OpenFile(fn, "rb");
    if (!f) {
        h.fault = FdaFault::CannotOpen;
        return h;
    }
    // The last entry starts at 1 because an image header never fills it; Z then reads as 1 and the
    // payload product below needs no separate image case.
    std::int32_t fields[4] = {0, 0, 0, 1};
    if (std::fread(fields, 4, 1, f.get()) != 1) {
        h.fault = FdaFault::NoCode;
        return h;
    }
    h.code = fields[0];
    if (!fda::KnownCode(h.code)) {
        h.fault = FdaFault::UnknownCode;
        return h;
    }
    // The code must be known before this read, since it alone decides whether two or three
    // dimensions follow.
    const std::size_t nDims = h.volume() ? 3 : 2;
    if (std::fread(fields + 1, 4, nDims, f.get()) != nDims) {
        h.fault = FdaFault::HeaderCutShort;
        return h;
    }
    h.W = fields[1];
    h.H = fields[2];
    h.Z = fields[3];
    if (h.W < 0 || h.H < 0 || h.Z < 0) {
        h.fault = FdaFault::NegativeDimension;
        return h;
    }
    // W*H and Z*size stay far below 2^63; only their product can overflow.
    if (__builtin_mul_overflow(h.W * h.H, h.Z * fda::ElementBytes(h.code), &h.payloadBytes)) {
        h.fault = FdaFault::TooLarge;
        return h;
    }
    // A 10 x 20 x 5 volume of code 302 announces 200 * 20 = 4000 bytes, so with its 16-byte header
    // the file needs at least 4016. A longer file is accepted and the excess goes to
    // trailingBytes.
    const std::int64_t available = h.fileBytes - fda::HeaderBytes(h.code);
    if (available < h.payloadBytes) {
        h.fault = FdaFault::PayloadCutShort;
        return h;
    }
    h.trailingBytes = available - h.payloadBytes;
    return h;
}

}  // namespace tort
