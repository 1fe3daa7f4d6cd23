/*
 * Converts an image file from one format to another, and splits an image into phase and background
 * by a value range or by Otsu's method. Both entry points settle the output format from its
 * extension first, then read the source into a Raster, bring it to a storable sample type and
 * write it. The checks that can refuse the job on its values or format run before PrepareOutput,
 * so a refused job leaves an earlier output in place. Errors travel as exceptions, mostly
 * ToolError.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/utf8_path.hpp"

#include "common/text.hpp"
#include "formats/convert_values.hpp"
#include "formats/hdf5_io.hpp"
#include "formats/image_kind.hpp"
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

// Goes by the extension alone, in any letter case, so "A.TIF" is Tiff. HDF5 names end in the
// exception, which is why callers test for HDF5 before asking here about an input.
Format FormatOf(const std::string& fn) {
    std::string ext = platform::PathFromUtf8(fn).extension().string();
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes of a non-ASCII extension have where char is signed.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (ext == ".fda") return Format::Fda;
    if (ext == ".tif" || ext == ".tiff") return Format::Tiff;
    if (ext == ".png") return Format::Png;
    if (ext == ".npy") return Format::Npy;
    if (ext == ".raw") return Format::Raw;
    throw ToolError(fn +
                    ": unknown extension (expected .fda, .tif, .tiff, .png, .npy or .raw; "
                    "HDF5 files are read, not written)");
}

// An HDF5 input is told by its content (or FILE:/dataset), not by its extension alone.
bool IsHdf5(const std::string& in) {
    return formats::RecogniseImage(in) == formats::ImageKind::Hdf5;
}

// The order of the tests counts: slice sets and HDF5 files need not carry an extension FormatOf
// accepts, so they are taken out before it can throw. An HDF5 file named ".tif" is therefore still
// read as HDF5.
Raster ReadSource(const std::string& in, const ConvertOptions& o) {
    if (IsSliceSet(in)) return formats::ReadSlices(formats::ListSlices(in));
    if (IsHdf5(in)) return formats::ReadHdf5(in);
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
            // Size and type of a raw file come from the options, so both must be present before
            // *o.type is read below.
            if (o.rawSize.empty() || !o.type)
                throw ToolError("a raw input needs --size and --type");
            return ReadRaw(in, ParseSize(o.rawSize), *o.type);
    }
    throw ToolError("unknown input format");
}

// Matches by position in the voxels variant. The numbers passed in must follow the order of its
// alternatives; reordering the variant would change what is matched without a compile error.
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
            // Tested before any conversion, so a volume is refused without the cost of converting
            // it.
            if (!r.image2D) throw ToolError("PNG holds 2D images only; this is a volume");
            if (forced && *forced != ElementType::U8)
                throw ToolError("PNG holds 8- or 16-bit grey values; only --type u8 applies");
            // Samples of alternative 0 go out as 8 bits, as does anything forced to u8; the rest
            // become 16 bits.
            if (forced || Holds(r, 0)) return ConvertTo(std::move(r), ElementType::U8, clamp);
            return ConvertToSample<std::uint16_t>(std::move(r), clamp);
        default:
            break;
    }
    // Also reached by TIFF output when a type is forced or the source is not 16-bit.
    const ElementType target = forced ? *forced : DefaultElementType(r);
    return ConvertTo(std::move(r), target, clamp);
}

// Does no conversion: the raster must already hold a sample type the format stores. Convert runs
// ForOutput first; Threshold passes an 8-bit raster it has made itself.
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
    // The short circuit keeps FormatOf away from slice sets and HDF5 inputs, on which it could
    // throw.
    const bool rawInput = !IsSliceSet(in) && !IsHdf5(in) && FormatOf(in) == Format::Raw;
    // For a raw input --type describes the input; the output keeps that type.
    const ElementType* forced = rawInput || !o.type ? nullptr : &*o.type;

    Raster r = ReadSource(in, o);
    // Must come before ForOutput, which reads the flag: a 2D image declared a volume is then
    // refused for PNG.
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

namespace tort::fdatool {

namespace {

// The class boundary of Otsu's method over a histogram of equal bins: the last bin of
// the lower class, the one that makes the variance between the two classes largest
// (the first such bin on a tie). Sums run over the bins in order.
std::size_t OtsuBin(const std::vector<std::int64_t>& counts) {
    // Totals over the whole histogram, so that the loop below can get the upper class by
    // subtraction in a single pass.
    double total = 0.0, weighted = 0.0;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        total += static_cast<double>(counts[k]);
        weighted += static_cast<double>(k) * static_cast<double>(counts[k]);
    }
    // best starts below zero so that the first split with two filled classes is taken whatever its
    // score. For counts {4, 0, 0, 4} the splits after bins 0, 1 and 2 all score 4 * 4 * 3 * 3 =
    // 144, and the strict comparison keeps bin 0.
    double below = 0.0, belowWeighted = 0.0, best = -1.0;
    std::size_t at = 0;
    // Stops one bin short, since a split after the last bin would leave the upper class empty.
    for (std::size_t k = 0; k + 1 < counts.size(); ++k) {
        below += static_cast<double>(counts[k]);
        belowWeighted += static_cast<double>(k) * static_cast<double>(counts[k]);
        const double above = total - below;
        // An empty class has no mean; going on would divide by zero.
        if (below == 0.0 || above == 0.0) continue;
        const double m0 = belowWeighted / below, m1 = (weighted - belowWeighted) / above;
        // The variance between the classes times total squared. That factor is the same for each
        // split, so leaving it in does not move the maximum.
        const double between = below * above * (m0 - m1) * (m0 - m1);
        if (between > best) {
            best = between;
            at = k;
        }
    }
    return at;
}

}  // namespace

std::vector<std::string> Threshold(const std::string& in, const std::string& out,
                                   const ThresholdOptions& o) {
    // Both sides are equal when neither option is given and when both are, so this one test
    // refuses either case.
    if (o.range.empty() == !o.otsu) throw ToolError("give one of --range LO..HI and --otsu");
    if (o.otsu && *o.otsu != "dark" && *o.otsu != "bright")
        throw ToolError("--otsu: dark or bright, not '" + *o.otsu + "'");
    const Format outFormat = FormatOf(out);
    const Raster r = ReadSource(in, ConvertOptions{});
    // The values as doubles: every integer sample up to 2^53 is exact.
    std::vector<double> values;
    std::visit(
        [&](const auto& v) {
            values.resize(static_cast<std::size_t>(v.size()));
            for (std::int64_t i = 0; i < v.size(); ++i)
                values[static_cast<std::size_t>(i)] = static_cast<double>(v.Data[i]);
        },
        r.voxels);
    if (values.empty()) throw ToolError(in + ": no voxel");
    // A single fraction, NaN or infinity makes the image count as real-valued.
    const bool whole = std::all_of(values.begin(), values.end(),
                                   [](double v) { return std::isfinite(v) && v == std::floor(v); });
    double lo = 0.0, hi = 0.0;
    std::vector<std::string> lines;
    if (!o.range.empty()) {
        const auto range = ParseLevelRange(o.range);
        if (!range) throw ToolError("--range: '" + o.range + "' is not LO..HI");
        lo = static_cast<double>(range->first);
        hi = static_cast<double>(range->second);
    } else {
        const auto [mn, mx] = std::minmax_element(values.begin(), values.end());
        const double low = *mn, high = *mx;
        if (!(high > low)) throw ToolError(in + ": a single value, nothing to threshold");
        // One bin per level for whole values within 65536 levels, else 256 equal bins.
        const bool perLevel = whole && high - low < 65536.0;
        // Levels 10 to 13 give 13 - 10 + 1 = 4 bins of width 1, one for each level.
        const std::size_t bins = perLevel ? static_cast<std::size_t>(high - low) + 1 : 256;
        const double width = perLevel ? 1.0 : (high - low) / static_cast<double>(bins);
        std::vector<std::int64_t> counts(bins);
        for (const double v : values) {
            if (!std::isfinite(v)) continue;
            const auto k = static_cast<std::size_t>((v - low) / width);
            // With 256 bins the highest value lands one past the end: for 0 to 512 the width is 2
            // and 512 / 2 = 256. It is counted in bin 255 instead.
            ++counts[std::min(k, bins - 1)];
        }
        const std::size_t t = OtsuBin(counts);
        // With one bin per level, low 10 and t = 0 give a cut of 11: the dark class is 10..10 and
        // the bright one starts at 11. There the dark end is cut - 1 because the range test below
        // includes hi.
        const double cut = low + static_cast<double>(t + 1) * width;  // first value above
        const bool dark = *o.otsu == "dark";
        lo = dark ? low : (perLevel ? cut : cut);
        hi = dark ? (perLevel ? cut - 1.0 : cut) : high;
        lines.push_back(
            tort::Format("Otsu threshold: {0} (values {1} to {2}); the {3} class is the phase",
                         ExactText(perLevel ? cut - 1.0 : cut), ExactText(low), ExactText(high),
                         std::string(dark ? "dark" : "bright")));
    }
    // Keeps the size and the 2D flag of the source, so the mask lines up with it voxel by voxel.
    Raster phase = MakeRaster<std::uint8_t>(r.W(), r.H(), r.Z(), r.image2D);
    auto& p = std::get<Volume<std::uint8_t>>(phase.voxels);
    std::int64_t inside = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The dark class of real values stops below the cut: its bins hold [low, cut).
        const bool in = o.otsu && !whole && *o.otsu == "dark" ? values[i] >= lo && values[i] < hi
                                                              : values[i] >= lo && values[i] <= hi;
        p.Data[static_cast<std::int64_t>(i)] = in ? 255 : 0;
        inside += in ? 1 : 0;
    }
    // ForOutput is not run on the mask, so its rule for PNG is repeated here, ahead of
    // PrepareOutput.
    if (outFormat == Format::Png && !phase.image2D)
        throw ToolError("PNG holds 2D images only; this is a volume");
    PrepareOutput(out, o.force);
    Write(outFormat, phase, out);
    char share[32];
    std::snprintf(share, sizeof share, "%.1f",
                  100.0 * static_cast<double>(inside) / static_cast<double>(values.size()));
    if (whole)
        lines.push_back(tort::Format(
            "phase: the levels {0}..{1}, {2} % of the voxels; the program "
            "takes them from the image itself with --phase-range {0}..{1}",
            static_cast<std::int64_t>(lo), static_cast<std::int64_t>(hi), std::string(share)));
    else
        lines.push_back(tort::Format("phase: the values {0} to {1}, {2} % of the voxels",
                                     ExactText(lo), ExactText(hi), std::string(share)));
    lines.push_back(tort::Format("written to {0} (255 in the phase, 0 elsewhere)", out));
    return lines;
}

}  // namespace tort::fdatool
