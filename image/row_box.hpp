// A band of rows across planes: rows [y0, y1) of planes [z0, z1), every x. What one
// process of a split run holds of a volume, reads from its input and writes of a map.
#pragma once

#include <cstdint>

namespace tort {

struct RowBox {
    std::int64_t y0 = 0, y1 = 0;
    std::int64_t z0 = 0, z1 = 0;

    std::int64_t Rows() const { return y1 - y0; }
    std::int64_t Planes() const { return z1 - z0; }

    bool operator==(const RowBox&) const = default;
};

// Whether the box lies within an image of H rows and Z planes (an empty box anywhere
// inside it included).
constexpr bool BoxFits(const RowBox& box, std::int64_t H, std::int64_t Z) {
    return 0 <= box.y0 && box.y0 <= box.y1 && box.y1 <= H && 0 <= box.z0 && box.z0 <= box.z1 &&
           box.z1 <= Z;
}

}  // namespace tort
