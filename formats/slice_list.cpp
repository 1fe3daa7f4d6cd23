/*
 * Turns a folder or a file-name pattern into an ordered list of slice files, and reads such a list
 * as one volume in which a file's position is its z. FindSlices collects the names and sorts them
 * with NaturalLess; the reading functions take the list in the order given and do not sort it
 * again. ReadSlices, ProbeSlices and ReadSlicesBox each refuse an empty list, look for gaps in the
 * numbering, and then let the first file's kind choose between the PNG code here and the TIFF
 * functions. No state is kept between calls.
 */
#include "formats/slice_list.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <optional>
#include <type_traits>
#include <variant>

#include "formats/format_error.hpp"
#include "formats/image_kind.hpp"
#include "formats/png_io.hpp"
#include "formats/tiff_io.hpp"
#include "platform/files.hpp"
#include "platform/utf8_path.hpp"

namespace tort::formats {

namespace fs = std::filesystem;

namespace {

bool HasWildcard(const std::string& s) {
    return s.find_first_of("*?[") != std::string::npos;
}

// The extension is lowered first, so "A.TIF" counts as well as "a.tif".
bool IsSliceName(const fs::path& p) {
    std::string ext = p.extension().string();
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold for non-ASCII bytes.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return ext == ".tif" || ext == ".tiff" || ext == ".png";
}

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

// The folder test comes first, so an existing folder with a bracket in its name is taken as a
// folder and not as a pattern. FindSlices tests in the same order.
bool IsSliceSet(const std::string& path) {
    if (platform::IsDirectory(path)) return true;
    return HasWildcard(platform::PathFromUtf8(path).filename().string());
}

// Walks both strings together, comparing digit runs by value and everything else character by
// character; the first difference decides.
bool NaturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const std::size_t i0 = i, j0 = j;
            while (i < a.size() && IsDigit(a[i]))
                ++i;
            while (j < b.size() && IsDigit(b[j]))
                ++j;
            std::string_view da(a.data() + i0, i - i0), db(b.data() + j0, j - j0);
            // With leading zeros dropped, the longer run is the larger number and equal lengths
            // compare as text, so no run is converted and none can overflow. For "9" against "010"
            // the lengths are 1 and 2, so 9 comes first.
            const auto za = da.find_first_not_of('0'), zb = db.find_first_not_of('0');
            const std::string_view na = za == std::string_view::npos ? "" : da.substr(za);
            const std::string_view nb = zb == std::string_view::npos ? "" : db.substr(zb);
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            // Equal values fall back on the zeros: "007" goes before "07". Runs of the same length
            // are identical here, and the walk goes on after them.
            if (da.size() != db.size()) return da.size() > db.size();
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // At least one string is used up here, so the one with less left goes first: "a" before "a1".
    // Equal strings give false, as std::sort requires.
    return a.size() - i < b.size() - j;
}

std::vector<std::string> FindSlices(const std::string& path) {
    std::vector<std::string> files;
    // A folder is filtered by extension; a pattern takes each regular file whose name matches,
    // whatever its extension.
    if (platform::IsDirectory(path)) {
        const auto entries = platform::ListFolder(path);
        if (!entries) throw FormatError(path + ": cannot list the folder");
        for (const auto& entry : *entries)
            if (entry.regularFile && IsSliceName(platform::PathFromUtf8(entry.name)))
                files.push_back(entry.path);
    } else {
        const fs::path p = platform::PathFromUtf8(path);
        fs::path dir = p.parent_path();
        if (HasWildcard(dir.string()))
            throw FormatError(path + ": wildcards are allowed in the file name only");
        // A bare pattern such as "s_*.tif" has no parent path and means the current folder.
        if (dir.empty()) dir = ".";
        const std::string pattern = p.filename().string();
        const auto entries = platform::ListFolder(dir.string());
        if (!entries) throw FormatError(dir.string() + ": cannot list the folder");
        for (const auto& entry : *entries)
            if (entry.regularFile && platform::NameMatches(pattern, entry.name))
                files.push_back(entry.path);
    }
    std::sort(files.begin(), files.end(), NaturalLess);
    return files;
}

Refusal NoSlicesIn(const std::string& path) {
    return Refusal{Refusal::Kind::FileUnreadable, path + ": no TIFF or PNG slices found"};
}

std::vector<std::string> ListSlices(const std::string& path) {
    std::vector<std::string> files = FindSlices(path);
    if (files.empty()) throw FormatError(NoSlicesIn(path).subject);
    return files;
}

namespace {

// A file name split around its last run of digits: "s_0012.tif" is "s_", 12, ".tif".
struct NumberedName {
    std::string head, tail;
    std::uint64_t number = 0;
};

// Scans back from the end of the file name, so digits in folder names or earlier in the name stay
// out of the number: "run2_s_0012.tif" gives "run2_s_", 12, ".tif". A name without digits gives
// nullopt.
std::optional<NumberedName> NumberOf(const std::string& path) {
    const std::string name = platform::PathFromUtf8(path).filename().string();
    std::size_t end = name.size();
    while (end > 0 && !IsDigit(name[end - 1]))
        --end;
    std::size_t begin = end;
    while (begin > 0 && IsDigit(name[begin - 1]))
        --begin;
    // Eighteen digits always fit; a longer run is no slice number.
    if (begin == end || end - begin > 18) return std::nullopt;
    NumberedName n{name.substr(0, begin), name.substr(end), 0};
    for (std::size_t i = begin; i < end; ++i)
        n.number = n.number * 10 + static_cast<std::uint64_t>(name[i] - '0');
    return n;
}

// Slices numbered in one sequence (the same name around the number) go up by one step;
// a step missed is a slice missing, which stacking would close up without a word. Names
// that are no such sequence are stacked in their natural order as they stand.
void CheckNoSliceMissing(const std::vector<std::string>& files) {
    // Two slices have a single gap, with no other to compare it to.
    if (files.size() < 3) return;
    std::vector<NumberedName> names;
    for (const std::string& f : files) {
        std::optional<NumberedName> n = NumberOf(f);
        // One name that does not fit the sequence ends the check for the whole set, without an
        // error.
        if (!n ||
            (!names.empty() && (n->head != names.front().head || n->tail != names.front().tail)))
            return;
        names.push_back(std::move(*n));
    }
    // The smallest gap is taken as the step, and a wider one is reported: 10, 20, 40 gives step 10
    // and names 30 as missing.
    std::uint64_t step = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t i = 1; i < names.size(); ++i) {
        // Falling numbers leave here too, so the unsigned subtractions below cannot wrap.
        if (names[i].number <= names[i - 1].number) return;  // equal numbers, other zeros
        step = std::min(step, names[i].number - names[i - 1].number);
    }
    for (std::size_t i = 1; i < names.size(); ++i)
        if (names[i].number - names[i - 1].number != step) {
            // The missing name, zero-padded as its neighbour is.
            std::string digits = std::to_string(names[i - 1].number + step);
            const std::string before = platform::PathFromUtf8(files[i - 1]).filename().string();
            // What the head and tail leave of the neighbour's name is its digit count. After
            // "s_0009.tif" and "s_0010.tif", a jump to 12 gives "11", padded to "0011".
            const std::size_t width =
                before.size() - names[i - 1].head.size() - names[i - 1].tail.size();
            if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
            throw FormatError(
                files[i] + ": the slice " + names[i].head + digits + names[i].tail +
                " is missing: the slices go from " + before + " to " +
                platform::PathFromUtf8(files[i]).filename().string() +
                (step > 1 ? " (a step of " + std::to_string(step) + " elsewhere)" : std::string()));
        }
}

// PNG slices, each a 2D raster of the same size and sample type, one plane after the other.
Raster ReadPngSlices(const std::vector<std::string>& files) {
    Raster first = ReadPngGrey(files.front());
    const std::int64_t W = first.W(), H = first.H(), Z = static_cast<std::int64_t>(files.size());
    // The visit fixes the sample type by the first slice: the stack is the same Volume type as
    // plane0, and get_if returns null for a slice of another type.
    return std::visit(
        [&](auto& plane0) -> Raster {
            using Stack = std::remove_cvref_t<decltype(plane0)>;
            Stack stack;
            Resize(stack, W, H, Z);
            const std::int64_t plane = W * H;
            std::copy_n(plane0.data(), plane, stack.data());
            for (std::size_t i = 1; i < files.size(); ++i) {
                Raster slice = ReadPngGrey(files[i]);
                auto* same = std::get_if<Stack>(&slice.voxels);
                // Must precede the copy, which takes W * H samples from the slice unchecked.
                if (same == nullptr || slice.W() != W || slice.H() != H)
                    throw FormatError(files[i] + ": not of the first slice's size and sample type");
                std::copy_n(same->data(), plane,
                            stack.data() + static_cast<std::int64_t>(i) * plane);
            }
            // Not marked 2D even when there is one slice, in agreement with AsSlices.
            return Raster{Voxels(std::move(stack)), false};
        },
        first.voxels);
}

}  // namespace

Raster ReadSlices(const std::vector<std::string>& files) {
    if (files.empty()) throw FormatError("no slices given");
    CheckNoSliceMissing(files);
    if (RecogniseImage(files.front()) == ImageKind::Png) return ReadPngSlices(files);
    return ReadTiffSlices(files);
}

namespace {

// The PNG slice's shape, checked against the first slice's as ReadPngSlices checks it.
ImageShape PngSliceShape(const std::string& fn, const ImageShape* first) {
    const ImageShape shape = ProbePngGrey(fn);
    if (first && (shape.W != first->W || shape.H != first->H || shape.sample != first->sample))
        throw FormatError(fn + ": not of the first slice's size and sample type");
    return shape;
}

ImageShape AsSlices(ImageShape first, std::size_t count) {
    first.kind = ImageKind::Slices;
    first.Z = static_cast<std::int64_t>(count);
    first.is2D = false;
    return first;
}

}  // namespace

ImageShape ProbeSlices(const std::vector<std::string>& files) {
    if (files.empty()) throw FormatError("no slices given");
    CheckNoSliceMissing(files);
    if (RecogniseImage(files.front()) != ImageKind::Png) return ProbeTiffSlices(files);
    const ImageShape first = PngSliceShape(files.front(), nullptr);
    // Called for its throw alone; the returned shape is not needed.
    for (std::size_t i = 1; i < files.size(); ++i)
        PngSliceShape(files[i], &first);
    return AsSlices(first, files.size());
}

ImageShape ReadSlicesBox(const std::vector<std::string>& files, const RowBox& box,
                         const PlaneRows& each) {
    if (files.empty()) throw FormatError("no slices given");
    CheckNoSliceMissing(files);
    if (RecogniseImage(files.front()) != ImageKind::Png) return ReadTiffSlicesBox(files, box, each);
    const ImageShape shape = AsSlices(PngSliceShape(files.front(), nullptr), files.size());
    // Done before the loop, which uses the box's z values as indexes into files.
    CheckBoxFits(files.front(), box, shape.W, shape.H, shape.Z);
    // One buffer serves all planes: each ReadPngGreyRows overwrites it, so the callback must use
    // or copy the rows before it returns.
    Raster rows = shape.sample == SampleType::U16
                      ? MakeRaster<std::uint16_t>(shape.W, box.Rows(), 1, false)
                      : MakeRaster<std::uint8_t>(shape.W, box.Rows(), 1, false);
    for (std::int64_t z = box.z0; z < box.z1; ++z) {
        const std::string& fn = files[static_cast<std::size_t>(z)];
        // Slice 0 gave the shape and needs no second probe. A box with z0 = 5 and z1 = 7 probes
        // files 0, 5 and 6 only.
        if (z > 0) PngSliceShape(fn, &shape);
        ReadPngGreyRows(fn, box.y0, box.y1, rows);
        each(z, rows);
    }
    return shape;
}

}  // namespace tort::formats
