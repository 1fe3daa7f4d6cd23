#include <algorithm>
#include <cctype>
#include <filesystem>

#include "tools/fda/commands.hpp"
#include "tools/fda/convert_values.hpp"
#include "tools/fda/error.hpp"
#include "tools/fda/fda_io.hpp"
#include "tools/fda/npy_io.hpp"
#include "tools/fda/png_io.hpp"
#include "tools/fda/raw_io.hpp"
#include "tools/fda/slice_list.hpp"
#include "tools/fda/tiff_io.hpp"

namespace tort::fdatool {

namespace {

enum class Format { Fda, Tiff, Png, Npy, Raw };

Format FormatOf(const std::string& fn) {
    std::string ext = std::filesystem::path(fn).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".fda") return Format::Fda;
    if (ext == ".tif" || ext == ".tiff") return Format::Tiff;
    if (ext == ".png") return Format::Png;
    if (ext == ".npy") return Format::Npy;
    if (ext == ".raw") return Format::Raw;
    throw ToolError(fn + ": unknown extension (expected .fda, .tif, .tiff, .png, .npy or .raw)");
}

Raster ReadSource(const std::string& in, const ConvertOptions& o) {
    if (IsSliceSet(in)) return ReadTiffSlices(ListSlices(in));
    switch (FormatOf(in)) {
        case Format::Fda: return ReadFda(in);
        case Format::Tiff: return ReadTiffStack(in);
        case Format::Png: return ReadPngGrey(in);
        case Format::Npy: return ReadNpy(in);
        case Format::Raw:
            if (o.rawSize.empty() || !o.type) throw ToolError("a raw input needs --size and --type");
            return ReadRaw(in, ParseSize(o.rawSize), *o.type);
    }
    throw ToolError("unknown input format");
}

bool Holds(const Raster& r, std::size_t index) { return r.voxels.index() == index; }

}  // namespace

void Convert(const std::string& in, const std::string& out, const ConvertOptions& o) {
    const Format outFormat = FormatOf(out);
    const bool rawInput = !IsSliceSet(in) && FormatOf(in) == Format::Raw;
    // For a raw input --type describes the input; the output keeps that type.
    const std::optional<ElementType> forced = rawInput ? std::nullopt : o.type;

    Raster r = ReadSource(in, o);
    if (o.volume) r.image2D = false;
    PrepareOutput(out, o.force);

    switch (outFormat) {
        case Format::Fda:
            r = ConvertTo(std::move(r), forced.value_or(DefaultElementType(r)), o.clamp);
            WriteFda(r, out);
            return;
        case Format::Tiff: {
            constexpr std::size_t kU16 = 5;  // 16-bit sources stay 16-bit in TIFF
            if (forced)
                r = ConvertTo(std::move(r), *forced, o.clamp);
            else if (!Holds(r, kU16))
                r = ConvertTo(std::move(r), DefaultElementType(r), o.clamp);
            WriteTiffStack(r, out);
            return;
        }
        case Format::Png:
            if (forced && *forced != ElementType::U8)
                throw ToolError("PNG holds 8- or 16-bit grey values; only --type u8 applies");
            if (forced || Holds(r, 0))
                r = ConvertTo(std::move(r), ElementType::U8, o.clamp);
            else
                r = ConvertToSample<std::uint16_t>(std::move(r), o.clamp);
            WritePngGrey(r, out);
            return;
        case Format::Npy:
            r = ConvertTo(std::move(r), forced.value_or(DefaultElementType(r)), o.clamp);
            WriteNpy(r, out);
            return;
        case Format::Raw:
            r = ConvertTo(std::move(r), forced.value_or(DefaultElementType(r)), o.clamp);
            WriteRaw(r, out);
            return;
    }
}

}  // namespace tort::fdatool
