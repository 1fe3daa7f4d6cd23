// The TIFF stack reader on arbitrary bytes: the probe (every page's directory, walked
// with TIFFReadDirectory), the whole read and the read of a box of rows. Whatever the
// chain of directories says, no page is written past the volume made for the pages
// counted; a stack the whole read takes has the probe's shape, and every box of it reads
// the whole read's samples.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <variant>

#include "formats/format_error.hpp"
#include "formats/tiff_io.hpp"
#include "fuzz/input_file.hpp"

namespace {

using tort::formats::FormatError;
using tort::formats::ImageShape;
using tort::formats::Raster;

// Larger stacks are the memory check's to refuse before anything is read: a header alone
// may announce them.
constexpr std::int64_t kMostSamples = std::int64_t{1} << 22;

// The bytes of a raster's samples, whatever their type.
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
    const tort::fuzz::InputFile in(data, size);
    std::optional<ImageShape> shape;
    try {
        shape = tort::formats::ProbeTiffStack(in.Path());
    } catch (const FormatError&) {
        return 0;  // a stack the probe refuses the readers refuse too (below, by its count)
    }
    TORT_FUZZ_CHECK(shape->Z >= 1 && shape->W >= 0 && shape->H >= 0);
    if (shape->Voxels() > kMostSamples || shape->W * shape->H > kMostSamples) return 0;
    std::optional<Raster> whole;
    try {
        whole = tort::formats::ReadTiffStack(in.Path());
    } catch (const FormatError&) {
    }
    if (whole) {
        TORT_FUZZ_CHECK(whole->W() == shape->W && whole->H() == shape->H && whole->Z() == shape->Z);
        TORT_FUZZ_CHECK(whole->image2D == shape->is2D);
    }
    // A box of the middle rows and planes, read page by page and strip by strip.
    const std::int64_t y0 = shape->H / 3, y1 = std::max(y0, shape->H - shape->H / 4);
    const std::int64_t z0 = shape->Z / 2, z1 = shape->Z;
    const std::vector<std::uint8_t> all = whole ? Bytes(*whole) : std::vector<std::uint8_t>();
    try {
        tort::formats::ReadTiffStackBox(
            in.Path(), tort::RowBox{y0, y1, z0, z1}, [&](std::int64_t z, const Raster& rows) {
                TORT_FUZZ_CHECK(z >= z0 && z < z1);
                TORT_FUZZ_CHECK(rows.W() == shape->W && rows.H() == y1 - y0 && rows.Z() == 1);
                if (!whole) return;
                const std::vector<std::uint8_t> got = Bytes(rows);
                const std::size_t rowBytes =
                    got.size() / static_cast<std::size_t>(std::max<std::int64_t>(y1 - y0, 1));
                const std::size_t at = static_cast<std::size_t>((z * shape->H + y0)) * rowBytes;
                TORT_FUZZ_CHECK(at + got.size() <= all.size());
                TORT_FUZZ_CHECK(std::equal(got.begin(), got.end(), all.begin() + at));
            });
    } catch (const FormatError&) {
    }
    return 0;
}
