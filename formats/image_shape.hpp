// An image's size and sample type from its headers alone, so that a run can plan its
// memory and its split into boxes of rows before any voxel is read.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

#include "common/refusal.hpp"
#include "formats/image_kind.hpp"
#include "image/fda_header.hpp"

namespace tort::formats {

// The type of each sample as the image's reader gives it.
enum class SampleType { U8, I8, U16, I16, U32, I32, U64, I64, F32, F64 };

// "u8", "i8", ... "f64", as SampleName names the samples of a raster.
const char* SampleTypeName(SampleType t);

// Bytes of one sample as read (a 1-bit or 4-bit sample is read into a byte).
std::int64_t SampleBytes(SampleType t);

// Calls act(std::type_identity<T>{}) with the C++ type T of the samples.
template <class Act>
decltype(auto) WithSampleType(SampleType t, Act&& act) {
    switch (t) {
        case SampleType::U8:
            return act(std::type_identity<std::uint8_t>{});
        case SampleType::I8:
            return act(std::type_identity<std::int8_t>{});
        case SampleType::U16:
            return act(std::type_identity<std::uint16_t>{});
        case SampleType::I16:
            return act(std::type_identity<std::int16_t>{});
        case SampleType::U32:
            return act(std::type_identity<std::uint32_t>{});
        case SampleType::I32:
            return act(std::type_identity<std::int32_t>{});
        case SampleType::U64:
            return act(std::type_identity<std::uint64_t>{});
        case SampleType::I64:
            return act(std::type_identity<std::int64_t>{});
        case SampleType::F32:
            return act(std::type_identity<float>{});
        case SampleType::F64:
            break;
    }
    return act(std::type_identity<double>{});
}

// The size of a voxel as the file's own metadata gives it, in micrometres, and where it
// says so.
struct FileVoxelSize {
    double x = 0.0, y = 0.0, z = 0.0;
    std::string source;  // e.g. "0.65 microns at /measurement/.../resolution"

    bool operator==(const FileVoxelSize&) const = default;
};

// value times 10^exponent, scaled in its decimal digits: 6.5e-6 times 10^6 is 6.5 exactly.
double ScaledByPowerOfTen(double value, int exponent);

// The size in another unit of length, as the outputs write units ("nm", "um", "mm", "cm",
// "m"), scaled in decimal; nullopt for another unit.
std::optional<FileVoxelSize> VoxelSizeIn(const FileVoxelSize& micrometres, const std::string& unit);

struct ImageShape {
    ImageKind kind = ImageKind::Fda;
    std::int64_t W = 0, H = 0, Z = 0;  // Z is 1 for a 2D image
    bool is2D = false;
    SampleType sample = SampleType::U8;
    int storedBits = 8;  // bits of a sample in the file: 1 for a bilevel TIFF, 1 to 16 in a PNG
    bool minIsWhite = false;   // a TIFF stored MinIsWhite: a viewer shows level 0 white
    std::string dataset = {};  // of an HDF5 file: the dataset read
    std::optional<FileVoxelSize> voxelSize = std::nullopt;
    std::string voxelSizeNote = {};  // a size the file gives that is not taken, and why

    // W * H * Z; the largest int64 where a header announces more than 64 bits count.
    std::int64_t Voxels() const {
        std::int64_t plane = 0, all = 0;
        if (__builtin_mul_overflow(W, H, &plane) || __builtin_mul_overflow(plane, Z, &all))
            return std::numeric_limits<std::int64_t>::max();
        return all;
    }
    bool operator==(const ImageShape&) const = default;
};

// The shape of an .fda file of a checked header (of the codes LoadFdaAs8Bit loads).
ImageShape ShapeOfFda(const FdaHeader& h);

// The shape of the image LoadAnyImageUC loads from path, from its headers: an .fda
// file's header, every page's directory of a TIFF file, every slice's header of a folder
// or pattern of slices, a PNG's IHDR, an .npy header; no voxel is read. Refused as
// LoadAnyImageUC refuses a file whose headers show the fault: a missing file, a file of
// no accepted kind, a header it cannot read or a sample type it does not take, pages or
// slices that differ from the first, a file shorter than its header announces.
Checked<ImageShape> ProbeImage(const std::string& path);

}  // namespace tort::formats
