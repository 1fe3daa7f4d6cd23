// What the fuzz targets of the stack readers (TIFF pages, folders of slices) check alike:
// a box's rows, handed over a plane at a time, are the whole read's samples.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "formats/image_shape.hpp"
#include "formats/raster.hpp"
#include "fuzz/input_file.hpp"

namespace tort::fuzz {

// Larger stacks are the memory check's to refuse before anything is read: a header alone
// may announce them.
inline constexpr std::int64_t kMostSamples = std::int64_t{1} << 22;

inline bool TooLargeToRead(const formats::ImageShape& shape) {
    return shape.Voxels() > kMostSamples;
}

// The bytes of a raster's samples, whatever their type, where they are.
inline std::span<const std::uint8_t> SampleBytes(const formats::Raster& r) {
    return std::visit(
        [](const auto& v) {
            return std::span<const std::uint8_t>(
                reinterpret_cast<const std::uint8_t*>(v.data()),
                static_cast<std::size_t>(v.size()) * sizeof(v.Data[0]));
        },
        r.voxels);
}

// Plane z's rows [y0, y1) of a box: of the shape's width, within the box's planes, and
// the same bytes as the whole read's (when there is one).
inline void CheckBoxRows(const formats::ImageShape& shape,
                         const std::optional<formats::Raster>& whole, std::int64_t z,
                         std::int64_t y0, std::int64_t y1, std::int64_t z0, std::int64_t z1,
                         const formats::Raster& rows) {
    TORT_FUZZ_CHECK(z >= z0 && z < z1);
    TORT_FUZZ_CHECK(rows.W() == shape.W && rows.H() == y1 - y0 && rows.Z() == 1);
    if (!whole || y1 == y0) return;
    const std::span<const std::uint8_t> all = SampleBytes(*whole), got = SampleBytes(rows);
    const std::size_t rowBytes = got.size() / static_cast<std::size_t>(y1 - y0);
    const std::size_t from = static_cast<std::size_t>(z * shape.H + y0) * rowBytes;
    TORT_FUZZ_CHECK(from + got.size() <= all.size());
    TORT_FUZZ_CHECK(
        std::equal(got.begin(), got.end(), all.begin() + static_cast<std::ptrdiff_t>(from)));
}

}  // namespace tort::fuzz
