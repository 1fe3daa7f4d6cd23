#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/utf8_path.hpp"

#include "formats/convert_values.hpp"
#include "formats/npy_io.hpp"
#include "formats/png_io.hpp"
#include "formats/slice_list.hpp"
#include "formats/tiff_io.hpp"
#include "tools/fda/commands.hpp"
#include "tools/fda/error.hpp"
#include "tools/fda/fda_io.hpp"
#include "tools/fda/raw_io.hpp"

namespace tort::fdatool {

using formats::ConvertTo;
using formats::ConvertToSample;
using formats::IsSliceSet;

namespace {

enum class Format { Fda, Tiff, Png, Npy, Raw };

Format FormatOf(const std::string& fn) {
    std::string ext = platform::PathFromUtf8(fn).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (ext == ".fda") return Format::Fda;
    if (ext == ".tif" || ext == ".tiff") return Format::Tiff;
    if (ext == ".png") return Format::Png;
    if (ext == ".npy") return Format::Npy;
    if (ext == ".raw") return Format::Raw;
    throw ToolError(fn + ": unknown extension (expected .fda, .tif, .tiff, .png, .npy or .raw)");
}

Raster ReadSource(const std::string& in, const ConvertOptions& o) {
    if (IsSliceSet(in)) return formats::ReadSlices(formats::ListSlices(in));
    switch (FormatOf(in)) {
        case Format::Fda:
            return ReadFda(in);
        case Format::Tiff:
            return formats::ReadTiffStack(in);
        case Format::Png:
            return formats::ReadPngGrey(in);
        case Format::Npy:
            return formats::ReadNpy(in);
        case Format::Raw:
            if (o.rawSize.empty() || !o.type)
                throw ToolError("a raw input needs --size and --type");
            return ReadRaw(in, ParseSize(o.rawSize), *o.type);
    }
    throw ToolError("unknown input format");
}

bool Holds(const Raster& r, std::size_t index) {
    return r.voxels.index() == index;
}

// The raster in the sample type the output format stores.
// forced: the element type asked for, or null.
Raster ForOutput(Format f, Raster&& r, const ElementType* forced, bool clamp) {
    switch (f) {
        case Format::Tiff: {
            constexpr std::size_t kU16 = 5;  // 16-bit sources stay 16-bit in TIFF
            if (!forced && Holds(r, kU16)) return std::move(r);
            break;
        }
        case Format::Png:
            if (!r.image2D) throw ToolError("PNG holds 2D images only; this is a volume");
            if (forced && *forced != ElementType::U8)
                throw ToolError("PNG holds 8- or 16-bit grey values; only --type u8 applies");
            if (forced || Holds(r, 0)) return ConvertTo(std::move(r), ElementType::U8, clamp);
            return ConvertToSample<std::uint16_t>(std::move(r), clamp);
        default:
            break;
    }
    const ElementType target = forced ? *forced : DefaultElementType(r);
    return ConvertTo(std::move(r), target, clamp);
}

void Write(Format f, const Raster& r, const std::string& out) {
    switch (f) {
        case Format::Fda:
            return WriteFda(r, out);
        case Format::Tiff:
            return formats::WriteTiffStack(r, out);
        case Format::Png:
            return formats::WritePngGrey(r, out);
        case Format::Npy:
            return formats::WriteNpy(r, out);
        case Format::Raw:
            return WriteRaw(r, out);
    }
}

}  // namespace

void Convert(const std::string& in, const std::string& out, const ConvertOptions& o) {
    const Format outFormat = FormatOf(out);
    const bool rawInput = !IsSliceSet(in) && FormatOf(in) == Format::Raw;
    // For a raw input --type describes the input; the output keeps that type.
    const ElementType* forced = rawInput || !o.type ? nullptr : &*o.type;

    Raster r = ReadSource(in, o);
    if (o.volume) r.image2D = false;
    try {
        r = ForOutput(outFormat, std::move(r), forced, o.clamp);
    } catch (const formats::ValueDoesNotFit& e) {
        throw ToolError(std::string(e.what()) + " (--clamp clamps it)");
    }
    // Only now that the output can be written is an existing file given up.
    PrepareOutput(out, o.force);
    Write(outFormat, r, out);
}

}  // namespace tort::fdatool
