// How many points reached each voxel of a run. A voxel's count never exceeds the number
// of points, so the elements are as narrow as that number allows: a run of up to 255
// points holds one byte per voxel, up to 65535 two, more four.
#pragma once

#include <cstdint>
#include <limits>
#include <variant>

#include "image/containers.hpp"

namespace tort {

using CountMap = std::variant<Volume<std::uint8_t>, Volume<std::uint16_t>, Volume<std::int32_t>>;

// An empty map whose elements hold counts up to points (sized by Resize through
// std::visit).
inline CountMap CountMapFor(std::int32_t points) {
    if (points <= std::numeric_limits<std::uint8_t>::max()) return Volume<std::uint8_t>();
    if (points <= std::numeric_limits<std::uint16_t>::max()) return Volume<std::uint16_t>();
    return Volume<std::int32_t>();
}

}  // namespace tort
