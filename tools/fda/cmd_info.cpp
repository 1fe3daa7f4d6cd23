/*
 * Describes an image file as lines of text: a heading with kind, sample type and size, then
 * statistics of its values. An .fda file is described from its header before its voxels are read;
 * another format is loaded into a Raster first and described from that. Both paths end in
 * DescribeValues, so the value lines look alike.
 */
#include <array>
#include <variant>

#include "common/text.hpp"
#include "formats/hdf5_io.hpp"
#include "formats/image_kind.hpp"
#include "tools/fda/commands.hpp"
#include "tools/fda/fda_io.hpp"
#include "tools/fda/stats.hpp"

namespace tort::fdatool {

namespace {

std::string Number(double v) {
    return DoubleText(v, NumberStyle{});
}

// The first line for an image of another format the program reads: its kind, sample
// type and size.
std::string OtherKindLine(const std::string& fn, const Raster& r) {
    // Each sample type has its own Volume type; returning a std::array gives the visitor one
    // result type for them all.
    const auto [W, H, Z] = std::visit(
        [](const auto& v) {
            return std::array{v.W, v.H, v.Z};
        },
        r.voxels);
    const std::string dims =
        r.image2D ? Format("{0} x {1}", W, H) : Format("{0} x {1} x {2}", W, H, Z);
    // Stands when the switch below matches none of its four kinds.
    const char* kind = "slices";
    switch (formats::RecogniseImage(fn)) {
        case formats::ImageKind::Tiff:
            kind = "TIFF";
            break;
        case formats::ImageKind::Png:
            kind = "PNG";
            break;
        case formats::ImageKind::Npy:
            kind = "npy";
            break;
        case formats::ImageKind::Hdf5:
            kind = "HDF5";
            break;
        default:
            break;
    }
    return Format("{0}: {1}, {2}, {3}, {4}", fn, kind, SampleName(r),
                  r.image2D ? "image (2D)" : "volume (3D)", dims);
}

// The value lines: extremes and mean, values that are not numbers, the distinct values.
void DescribeValues(const ValueStats& s, std::vector<std::string>& lines) {
    // Without counted values there are no extremes or mean to print; the line on values that are
    // not numbers can still follow.
    if (s.count == 0) {
        lines.push_back("  no values");
    } else {
        lines.push_back(
            Format("  min {0}, max {1}, mean {2}", Number(s.min), Number(s.max), Number(s.mean)));
    }
    if (s.nanCount > 0) lines.push_back(Format("  {0} values are not a number", s.nanCount));
    if (s.manyDistinct) {
        lines.push_back(Format("  more than {0} distinct values", kMaxListed));
    } else if (s.count > 0) {
        std::string list;
        // Each value brings its own leading space, hence no space after the colon in the format:
        // "3 distinct values: 0 1 2".
        for (double v : s.distinct) {
            list += ' ';
            list += Number(v);
        }
        lines.push_back(Format("  {0} distinct values:{1}", s.distinct.size(), list));
    }
}

}  // namespace

// The file's recognised kind picks the path, and a failed read leaves as an exception rather than
// as a line.
std::vector<std::string> InfoLines(const std::string& fn) {
    if (formats::RecogniseImage(fn) != formats::ImageKind::Fda) {
        const Raster r = ReadImage(fn);
        std::vector<std::string> lines{OtherKindLine(fn, r)};
        if (formats::RecogniseImage(fn) == formats::ImageKind::Hdf5)
            for (const std::string& line : formats::DescribeHdf5(fn))
                lines.push_back("  " + line);
        DescribeValues(ComputeStats(r), lines);
        return lines;
    }
    const FdaHeader h = ReadFdaHeaderOrThrow(fn);
    std::vector<std::string> lines;
    // Colour is tested first, so a colour file is called that whatever volume() says.
    const std::string kind = h.colour()   ? "colour image"
                             : h.volume() ? "volume (3D)"
                                          : "image (2D)";
    const std::string dims =
        h.volume() ? Format("{0} x {1} x {2}", h.W, h.H, h.Z) : Format("{0} x {1}", h.W, h.H);
    lines.push_back(
        Format("{0}: code {1}, {2}, {3}, {4}", fn, h.code, fda::ElementName(h.code), kind, dims));
    if (h.trailingBytes > 0)
        lines.push_back(Format("  {0} bytes after the payload", h.trailingBytes));

    ValueStats s;
    // The planes are pooled into one set of statistics, so the extremes and mean are not per
    // channel; the extra line tells the reader so.
    if (h.colour()) {
        const auto planes = ReadFdaColour(fn);
        s = ComputeStats(planes.data(), planes.size());
        lines.push_back("  values of the three planes together:");
    } else {
        s = ComputeStats(ReadFda(fn));
    }
    DescribeValues(s, lines);
    return lines;
}

}  // namespace tort::fdatool
