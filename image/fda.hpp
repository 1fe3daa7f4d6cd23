// The .fda raster file: a little-endian header of 32-bit integers (code, W, H[, Z])
// followed by the raw elements, x fastest.
//
// Readers and writers print nothing; every failure is a false result, except that a
// reader lets std::bad_alloc through when memory cannot hold a raster the file really
// holds. Readers check the header against the file size before allocating, so a header
// alone never causes an allocation, and they leave the container untouched when they
// refuse a file.
#pragma once

#include <cstdint>
#include <string>

#include "image/containers.hpp"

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
constexpr std::int32_t TypeDigit<unsigned char>() { return 0; }
template <>
constexpr std::int32_t TypeDigit<std::int32_t>() { return 1; }
template <>
constexpr std::int32_t TypeDigit<float>() { return 2; }
template <>
constexpr std::int32_t TypeDigit<double>() { return 3; }

template <class T>
constexpr std::int32_t ImageCode() { return 200 + TypeDigit<T>(); }
template <class T>
constexpr std::int32_t VolumeCode() { return 300 + TypeDigit<T>(); }

// Above this element count the volume writer streams instead of writing one block.
constexpr std::int64_t kBlockWriteLimit = 2'000'000'000;
}  // namespace fda

bool FileExists(const std::string& fn);

// The file's first four bytes as a little-endian code; 0 for a missing, unreadable or
// shorter-than-four-bytes file.
std::int32_t GetTypeFastDAtA(const std::string& fn);

template <class T>
bool LoadF2DT(const std::string& fn, F2DTModel<T>& R);

template <class T>
bool LoadF3DT(const std::string& fn, F3DTModel<T>& R, bool loadFDA);

// Replaces an existing file.
template <class T>
bool SaveF2DT(const F2DTModel<T>& R, const std::string& fn);

// Up to 2e9 elements: refuses (false) to replace an existing file and writes one block.
// Above: streams the elements and replaces an existing file.
template <class T>
bool SaveF3DT(const F3DTModel<T>& R, const std::string& fn, bool saveFDAheader);

}  // namespace tort
