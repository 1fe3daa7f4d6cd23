// The slice-folder reader on arbitrary bytes, cut into up to four slices at the byte
// sequence "||": each slice an in-memory file, stacked in the order given as a folder's
// files are. A slice of several pages, of another size or type, or cut short is refused;
// a stack the reader takes has the probe's shape, one plane a slice, and its box reads
// the same samples.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "formats/format_error.hpp"
#include "formats/slice_list.hpp"
#include "fuzz/input_file.hpp"

namespace {

using tort::formats::FormatError;
using tort::formats::ImageShape;
using tort::formats::Raster;

constexpr std::int64_t kMostSamples = std::int64_t{1} << 22;

std::vector<std::uint8_t> Bytes(const Raster& r) {
    return std::visit(
        [](const auto& v) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(v.data());
            return std::vector<std::uint8_t>(p, p + v.size() * sizeof(v.Data[0]));
        },
        r.voxels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::unique_ptr<tort::fuzz::InputFile>> slices;
    std::size_t at = 0;
    while (slices.size() < 4) {
        const std::size_t cut = bytes.find("||", at);
        const std::size_t end = cut == std::string_view::npos ? size : cut;
        slices.push_back(std::make_unique<tort::fuzz::InputFile>(data + at, end - at));
        if (cut == std::string_view::npos) break;
        at = cut + 2;
    }
    std::vector<std::string> files;
    for (const auto& s : slices)
        files.push_back(s->Path());

    std::optional<ImageShape> shape;
    try {
        shape = tort::formats::ProbeSlices(files);
    } catch (const FormatError&) {
        return 0;
    }
    TORT_FUZZ_CHECK(shape->Z == static_cast<std::int64_t>(files.size()) && !shape->is2D);
    if (shape->Voxels() > kMostSamples || shape->W * shape->H > kMostSamples) return 0;
    std::optional<Raster> whole;
    try {
        whole = tort::formats::ReadSlices(files);
    } catch (const FormatError&) {
    }
    if (whole)
        TORT_FUZZ_CHECK(whole->W() == shape->W && whole->H() == shape->H && whole->Z() == shape->Z);
    const std::vector<std::uint8_t> all = whole ? Bytes(*whole) : std::vector<std::uint8_t>();
    const std::int64_t y0 = shape->H / 2, y1 = shape->H;
    try {
        tort::formats::ReadSlicesBox(
            files, tort::RowBox{y0, y1, 0, shape->Z}, [&](std::int64_t z, const Raster& rows) {
                TORT_FUZZ_CHECK(z >= 0 && z < shape->Z);
                TORT_FUZZ_CHECK(rows.W() == shape->W && rows.H() == y1 - y0);
                if (!whole || y1 == y0) return;
                const std::vector<std::uint8_t> got = Bytes(rows);
                const std::size_t rowBytes = got.size() / static_cast<std::size_t>(y1 - y0);
                const std::size_t from = static_cast<std::size_t>(z * shape->H + y0) * rowBytes;
                TORT_FUZZ_CHECK(from + got.size() <= all.size());
                TORT_FUZZ_CHECK(std::equal(got.begin(), got.end(), all.begin() + from));
            });
    } catch (const FormatError&) {
    }
    return 0;
}
