// The slice-folder reader on arbitrary bytes, cut into up to four slices at the byte
// sequence "||": each slice an in-memory file, stacked in the order given as a folder's
// files are. A slice of several pages, of another size or type, or cut short is refused;
// a stack the reader takes has the probe's shape, one plane a slice, and its box reads
// the same samples.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/format_error.hpp"
#include "formats/slice_list.hpp"
#include "fuzz/input_file.hpp"
#include "fuzz/stack_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using tort::formats::FormatError;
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

    std::optional<tort::formats::ImageShape> shape;
    try {
        shape = tort::formats::ProbeSlices(files);
    } catch (const FormatError&) {
        return 0;
    }
    TORT_FUZZ_CHECK(shape->Z == static_cast<std::int64_t>(files.size()) && !shape->is2D);
    if (tort::fuzz::TooLargeToRead(*shape)) return 0;
    std::optional<tort::formats::Raster> whole;
    try {
        whole = tort::formats::ReadSlices(files);
    } catch (const FormatError&) {
    }
    if (whole)
        TORT_FUZZ_CHECK(whole->W() == shape->W && whole->H() == shape->H && whole->Z() == shape->Z);
    const std::int64_t y0 = shape->H / 2, y1 = shape->H;
    try {
        tort::formats::ReadSlicesBox(files, tort::RowBox{y0, y1, 0, shape->Z},
                                     [&](std::int64_t z, const tort::formats::Raster& rows) {
                                         tort::fuzz::CheckBoxRows(*shape, whole, z, y0, y1, 0,
                                                                  shape->Z, rows);
                                     });
    } catch (const FormatError&) {
    }
    return 0;
}
