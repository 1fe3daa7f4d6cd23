/*
 * Finds an image's size and sample type without loading its voxels. ProbeImage has RecogniseImage
 * tell the kind, asks that kind's prober and returns an ImageShape, or a Refusal when the check or
 * the prober fails. Beside it stand the helpers a shape is built and used with: names and byte
 * widths of sample types, the translation of an .fda header, and the change of a voxel size's
 * unit, done on decimal digits rather than by a floating-point multiplication.
 */
#include "formats/image_shape.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "formats/format_error.hpp"
#include "formats/hdf5_io.hpp"
#include "formats/npy_io.hpp"
#include "formats/png_io.hpp"
#include "formats/slice_list.hpp"
#include "formats/tiff_io.hpp"
#include "image/fda_box.hpp"

namespace tort::formats {

const char* SampleTypeName(SampleType t) {
    switch (t) {
        case SampleType::U8:
            return "u8";
        case SampleType::I8:
            return "i8";
        case SampleType::U16:
            return "u16";
        case SampleType::I16:
            return "i16";
        case SampleType::U32:
            return "u32";
        case SampleType::I32:
            return "i32";
        case SampleType::U64:
            return "u64";
        case SampleType::I64:
            return "i64";
        case SampleType::F32:
            return "f32";
        // Left to the return below the switch, so that every path gives a name.
        case SampleType::F64:
            break;
    }
    return "f64";
}

std::int64_t SampleBytes(SampleType t) {
    switch (t) {
        case SampleType::U8:
        case SampleType::I8:
            return 1;
        case SampleType::U16:
        case SampleType::I16:
            return 2;
        case SampleType::U32:
        case SampleType::I32:
        case SampleType::F32:
            return 4;
        // The 8-byte types: u64, i64 and f64.
        default:
            return 8;
    }
}

double ScaledByPowerOfTen(double value, int exponent) {
    // Infinity and NaN are written without an exponent, so the search for 'e' below would find
    // none; zero is the same at every scale.
    if (!std::isfinite(value) || value == 0.0) return value;
    // The shortest digits that read back as the value, the exponent moved: exact as
    // decimals go.
    std::array<char, 64> text{};
    // The error code is not looked at because the buffer cannot run out: the longest shortest-form
    // double, such as -1.7976931348623157e+308, takes 24 characters.
    const auto end =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::scientific)
            .ptr;
    std::string digits(text.data(), end);
    const std::size_t e = digits.find('e');
    // For 6.5e-6 and exponent 6 the text is "6.5e-06": -6 + 6 gives 0, and "6.5e0" reads back as
    // 6.5.
    const int moved = std::atoi(digits.c_str() + e + 1) + exponent;
    digits = digits.substr(0, e) + "e" + std::to_string(moved);
    return std::strtod(digits.c_str(), nullptr);
}

std::optional<FileVoxelSize> VoxelSizeIn(const FileVoxelSize& micrometres,
                                         const std::string& unit) {
    // The power of ten that takes micrometres to each unit: 650 um is 0.65 mm, by -3. Names must
    // match exactly, so "microns" gives nullopt.
    static const std::pair<const char*, int> kFromMicrometres[] = {
        {"nm", 3}, {"um", 0}, {"mm", -3}, {"cm", -4}, {"m", -6}};
    for (const auto& [name, exponent] : kFromMicrometres)
        if (unit == name)
            return FileVoxelSize{ScaledByPowerOfTen(micrometres.x, exponent),
                                 ScaledByPowerOfTen(micrometres.y, exponent),
                                 ScaledByPowerOfTen(micrometres.z, exponent), micrometres.source};
    return std::nullopt;
}

ImageShape ShapeOfFda(const FdaHeader& h) {
    // Indexed by the last decimal digit of the header's code, which must therefore be 0 to 3; a
    // code ending in 2 holds f32 samples. An unchecked header could index past the end.
    static constexpr SampleType kByDigit[] = {SampleType::U8, SampleType::I32, SampleType::F32,
                                              SampleType::F64};
    ImageShape shape;
    shape.kind = ImageKind::Fda;
    shape.W = h.W;
    shape.H = h.H;
    // The header's Z counts only for a volume; an image gets 1, so that Voxels() comes to W * H.
    shape.Z = h.volume() ? h.Z : 1;
    shape.is2D = !h.volume();
    shape.sample = kByDigit[h.code % 10];
    shape.storedBits = static_cast<int>(8 * SampleBytes(shape.sample));
    return shape;
}

Checked<ImageShape> ProbeImage(const std::string& path) {
    const ImageKind kind = RecogniseImage(path);
    if (kind == ImageKind::Fda) {
        const Checked<FdaHeader> header = CheckFdaToLoad(path);
        if (!header) return header.refusal();
        return ShapeOfFda(*header);
    }
    try {
        switch (kind) {
            case ImageKind::Tiff:
                return ProbeTiffStack(path);
            case ImageKind::Png:
                return ProbePngGrey(path);
            case ImageKind::Npy:
                return ProbeNpy(path);
            case ImageKind::Hdf5:
                return ProbeHdf5(path);
            case ImageKind::Slices:
            case ImageKind::Fda:
                break;
        }
        // A folder or pattern without slices: said as such, not as a file of another type.
        const std::vector<std::string> files = FindSlices(path);
        if (files.empty()) return NoSlicesIn(path);
        return ProbeSlices(files);
    } catch (const FormatError& e) {
        // The exception's message, which names the file and the fault, becomes the refusal's text,
        // so callers have one way of failure to handle for all kinds.
        return Refusal{Refusal::Kind::FileUnreadable, e.what()};
    }
}

}  // namespace tort::formats
