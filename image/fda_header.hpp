// The codes of .fda files and the one check of a file's header against its size.
#pragma once

#include <cstdint>
#include <string>

namespace tort {

namespace fda {
constexpr std::int32_t kImageU8 = 200;
constexpr std::int32_t kImageI32 = 201;
constexpr std::int32_t kImageF32 = 202;
constexpr std::int32_t kImageF64 = 203;
constexpr std::int32_t kImageRgb = 210;
constexpr std::int32_t kVolumeU8 = 300;
constexpr std::int32_t kVolumeI32 = 301;
constexpr std::int32_t kVolumeF32 = 302;
constexpr std::int32_t kVolumeF64 = 303;

// Element-type digit of a code: 0 u8, 1 i32, 2 f32, 3 f64.
template <class T>
constexpr std::int32_t TypeDigit();
template <>
constexpr std::int32_t TypeDigit<unsigned char>() {
    return 0;
}
template <>
constexpr std::int32_t TypeDigit<std::int32_t>() {
    return 1;
}
template <>
constexpr std::int32_t TypeDigit<float>() {
    return 2;
}
template <>
constexpr std::int32_t TypeDigit<double>() {
    return 3;
}

template <class T>
constexpr std::int32_t ImageCode() {
    return 200 + TypeDigit<T>();
}
template <class T>
constexpr std::int32_t VolumeCode() {
    return 300 + TypeDigit<T>();
}

// Above this element count the volume writer streams instead of writing one block.
constexpr std::int64_t kBlockWriteLimit = 2'000'000'000;

// The codes a file may carry: the four element types as image and volume, and colour.
constexpr bool KnownCode(std::int32_t code) {
    return (code >= kImageU8 && code <= kImageF64) || code == kImageRgb ||
           (code >= kVolumeU8 && code <= kVolumeF64);
}

constexpr bool IsVolumeCode(std::int32_t code) {
    return code >= kVolumeU8 && code <= kVolumeF64;
}

// Bytes of the header before the elements: the code and two or three dimensions.
constexpr std::int64_t HeaderBytes(std::int32_t code) {
    return IsVolumeCode(code) ? 16 : 12;
}

// Bytes per element of a known code; a colour pixel is one byte in each of three planes.
constexpr std::int64_t ElementBytes(std::int32_t code) {
    if (code == kImageRgb) return 3;
    switch (code % 10) {
        case 0:
            return 1;
        case 3:
            return 8;
        default:
            return 4;
    }
}

// "u8", "i32", "f32", "f64", "rgb"; "?" for an unknown code.
const char* ElementName(std::int32_t code);
}  // namespace fda

// What the header check found wrong with a file, in the order it looks.
enum class FdaFault {
    None,
    NotAFile,     // missing, or not a regular file
    SizeUnknown,  // its size cannot be read
    CannotOpen,
    NoCode,  // shorter than the 4-byte code
    UnknownCode,
    HeaderCutShort,  // fewer bytes than the code's header
    NegativeDimension,
    TooLarge,         // a payload no file can hold
    PayloadCutShort,  // fewer bytes than the header announces
};

// A file's header, checked against the file's size. The fields after `fault` hold what
// was read before the check stopped, so a caller can name the fault precisely.
struct FdaHeader {
    FdaFault fault = FdaFault::None;
    std::int32_t code = 0;
    std::int64_t W = 0, H = 0, Z = 1;  // Z is 1 for an image
    std::int64_t fileBytes = 0;
    std::int64_t payloadBytes = 0;   // what the header announces
    std::int64_t trailingBytes = 0;  // bytes after the payload

    bool ok() const { return fault == FdaFault::None; }
    bool volume() const { return fda::IsVolumeCode(code); }
    bool colour() const { return code == fda::kImageRgb; }
};

// Reads and checks the header: a known code, no negative dimension, a payload as long
// as announced. Every reader of fda.hpp accepts a file only when this check does.
FdaHeader ReadFdaHeader(const std::string& fn);

}  // namespace tort
