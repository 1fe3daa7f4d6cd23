/*
 * Reads images into a Raster and writes Rasters as .fda files, turning false returns and header
 * faults into ToolError messages. ReadImage picks a reader by the kind of image recognised and
 * leaves .fda files to ReadFda, which checks the header and lets its code choose the element type
 * for LoadTyped. WriteFda goes the other way, visiting the typed volume and passing it to
 * SaveTyped. A 2D image travels as a volume of depth 1 with image2D set, and that flag decides
 * between an image and a volume on writing.
 */
#include "tools/fda/fda_io.hpp"

#include <algorithm>
#include <cstdint>

#include "formats/format_error.hpp"
#include "formats/hdf5_io.hpp"
#include "formats/image_kind.hpp"
#include "formats/npy_io.hpp"
#include "formats/png_io.hpp"
#include "formats/slice_list.hpp"
#include "formats/tiff_io.hpp"
#include "image/fda.hpp"
#include "image/fda_publish.hpp"
#include "tools/fda/error.hpp"

namespace tort::fdatool {

namespace {

// T and volume must agree with the file's code; ReadFda derives both from the checked header.
template <class T>
Raster LoadTyped(const std::string& fn, bool volume) {
    Volume<T> v;
    if (volume) {
        if (!ReadFdaVolume(fn, v, true)) throw ToolError(fn + ": cannot read the volume");
        return Raster{Voxels(std::move(v)), false};
    }
    Image<T> img;
    if (!ReadFdaImage(fn, img)) throw ToolError(fn + ": cannot read the image");
    // Hand the image's buffer to a volume of depth 1: same element order, no copy.
    v.W = img.W;
    v.H = img.H;
    v.Z = 1;
    // The stride counts bytes, not elements: a row of 100 floats has a stride of 400.
    v.Wstride = img.W * static_cast<std::int64_t>(sizeof(T));
    v.Data = std::move(img.Data);
    return Raster{Voxels(std::move(v)), true};
}

// The element type is sorted out at compile time, so for a type .fda cannot hold only the throw is
// compiled and no publish function is needed for it.
template <class T>
void SaveTyped(const Volume<T>& v, bool image2D, const std::string& fn) {
    if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::int32_t> ||
                  std::is_same_v<T, float> || std::is_same_v<T, double>) {
        bool ok = false;
        if (image2D) {
            if (v.Z != 1) throw ToolError("a 2D image must have one slice");
            // The sides are tested before their product, which keeps the product below 2^62. An
            // image of 50000 x 50000 passes both side tests and fails the third with 2.5 billion
            // elements.
            if (v.W > INT32_MAX || v.H > INT32_MAX || v.W * v.H > INT32_MAX)
                throw ToolError("image too large for an .fda image");
            Image<T> img;
            Resize(img, static_cast<std::int32_t>(v.W), static_cast<std::int32_t>(v.H));
            // The volume is const and stays with the caller, so its elements are copied here,
            // whereas LoadTyped can move the buffer.
            std::copy(v.Data.get(), v.Data.get() + v.size(), img.Data.get());
            ok = PublishImage(img, fn, IfExists::Refuse);
        } else {
            // For a volume only each side must fit 32 bits; the number of voxels may exceed that.
            if (v.W > INT32_MAX || v.H > INT32_MAX || v.Z > INT32_MAX)
                throw ToolError("volume too large for an .fda volume");
            ok = PublishVolume(v, fn, IfExists::Refuse);
        }
        if (!ok) throw ToolError(fn + ": cannot write the file");
    } else {
        throw ToolError("an .fda file holds u8, i32, f32 or f64 elements, not " + SampleName<T>());
    }
}

}  // namespace

// Returns only when the header has no fault, so callers can use its code and dimensions without
// further checks.
FdaHeader ReadFdaHeaderOrThrow(const std::string& fn) {
    const FdaHeader h = ReadFdaHeader(fn);
    const auto text = [](std::int64_t v) { return std::to_string(v); };
    const std::int64_t headerBytes = fda::HeaderBytes(h.code);
    switch (h.fault) {
        case FdaFault::None:
            return h;
        case FdaFault::NotAFile:
            throw ToolError(fn + ": no such file");
        case FdaFault::SizeUnknown:
            throw ToolError(fn + ": cannot read its size");
        case FdaFault::CannotOpen:
            throw ToolError(fn + ": cannot open it");
        case FdaFault::NoCode:
            throw ToolError(fn + ": not an .fda file (shorter than its 4-byte code)");
        case FdaFault::UnknownCode:
            throw ToolError(fn + ": not an .fda file (unknown code " + text(h.code) + ")");
        case FdaFault::HeaderCutShort:
            throw ToolError(fn + ": header cut short (" + text(h.fileBytes) + " bytes, " +
                            text(headerBytes) + " needed)");
        case FdaFault::NegativeDimension:
            throw ToolError(fn + ": negative dimension in the header (" + text(h.W) + " x " +
                            text(h.H) + (h.volume() ? " x " + text(h.Z) : "") + ")");
        case FdaFault::TooLarge:
            throw ToolError(fn + ": dimensions too large for any file");
        case FdaFault::PayloadCutShort:
            throw ToolError(fn + ": payload cut short (" + text(h.fileBytes - headerBytes) +
                            " bytes, " + text(h.payloadBytes) + " announced)");
    }
    // Reached only by a fault value that none of the cases names; it keeps the function from
    // ending without a result.
    throw ToolError(fn + ": not an .fda file");
}

Raster ReadImage(const std::string& fn) {
    try {
        switch (formats::RecogniseImage(fn)) {
            case formats::ImageKind::Tiff:
                return formats::ReadTiffStack(fn);
            case formats::ImageKind::Png:
                return formats::ReadPngGrey(fn);
            case formats::ImageKind::Npy:
                return formats::ReadNpy(fn);
            case formats::ImageKind::Hdf5:
                return formats::ReadHdf5(fn);
            case formats::ImageKind::Slices:
                return formats::ReadSlices(formats::ListSlices(fn));
            // Leaves the switch, so that an .fda file is read after the try block.
            case formats::ImageKind::Fda:
                break;
        }
    } catch (const formats::FormatError& e) {
        throw ToolError(e.what());
    }
    return ReadFda(fn);
}

Raster ReadFda(const std::string& fn) {
    const FdaHeader h = ReadFdaHeaderOrThrow(fn);
    if (h.colour()) throw ToolError(fn + ": colour images (code 210) are not converted");
    // The last two digits give the element type: 200 and 300 both leave 0 for u8, 203 and 303
    // leave 3. The default can stand for f64 because the header check refuses unknown codes and
    // the line above refuses 210.
    switch (h.code % 100) {
        case 0:
            return LoadTyped<std::uint8_t>(fn, h.volume());
        case 1:
            return LoadTyped<std::int32_t>(fn, h.volume());
        case 2:
            return LoadTyped<float>(fn, h.volume());
        default:
            return LoadTyped<double>(fn, h.volume());
    }
}

Volume<std::uint8_t> ReadFdaColour(const std::string& fn) {
    // The header is checked first, so a damaged file gets its precise message rather than the
    // general one below.
    if (!ReadFdaHeaderOrThrow(fn).colour()) throw ToolError(fn + ": not a colour image");
    Volume<std::uint8_t> planes;
    if (!LoadColourPlanes(fn, planes)) throw ToolError(fn + ": cannot read the colour planes");
    return planes;
}

void WriteFda(const Raster& r, const std::string& fn) {
    std::visit([&](const auto& v) { SaveTyped(v, r.image2D, fn); }, r.voxels);
}

}  // namespace tort::fdatool
