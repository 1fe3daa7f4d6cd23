// The TIFF stack reader on arbitrary bytes: the probe (every page's directory, walked
// with TIFFReadDirectory), the whole read and the read of a box of rows. Whatever the
// chain of directories says, no page is written past the volume made for the pages
// counted; a stack the whole read takes has the probe's shape, and every box of it reads
// the whole read's samples.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "formats/format_error.hpp"
#include "formats/tiff_io.hpp"
#include "fuzz/input_file.hpp"
#include "fuzz/stack_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using tort::formats::FormatError;
    const tort::fuzz::InputFile in(data, size);
    std::optional<tort::formats::ImageShape> shape;
    try {
        shape = tort::formats::ProbeTiffStack(in.Path());
    } catch (const FormatError&) {
        return 0;  // the readers count the pages as the probe does, and refuse alike
    }
    TORT_FUZZ_CHECK(shape->Z >= 1 && shape->W >= 0 && shape->H >= 0);
    if (tort::fuzz::TooLargeToRead(*shape)) return 0;
    std::optional<tort::formats::Raster> whole;
    try {
        whole = tort::formats::ReadTiffStack(in.Path());
    } catch (const FormatError&) {
    }
    if (whole) {
        TORT_FUZZ_CHECK(whole->W() == shape->W && whole->H() == shape->H && whole->Z() == shape->Z);
        TORT_FUZZ_CHECK(whole->image2D == shape->is2D);
    }
    // A box of the middle rows and the last planes, read page by page and strip by strip.
    const std::int64_t y0 = shape->H / 3, y1 = std::max(y0, shape->H - shape->H / 4);
    const std::int64_t z0 = shape->Z / 2, z1 = shape->Z;
    try {
        tort::formats::ReadTiffStackBox(in.Path(), tort::RowBox{y0, y1, z0, z1},
                                        [&](std::int64_t z, const tort::formats::Raster& rows) {
                                            tort::fuzz::CheckBoxRows(*shape, whole, z, y0, y1, z0,
                                                                     z1, rows);
                                        });
    } catch (const FormatError&) {
    }
    return 0;
}
