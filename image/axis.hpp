// The three axes of a volume (x fastest), for the measurements that run from one face of
// the volume to the opposite one: the planes across an axis and a voxel's plane.
#pragma once

#include <array>
#include <cstdint>

namespace tort {

enum class Axis : std::uint8_t { X = 0, Y = 1, Z = 2 };

inline constexpr std::array<Axis, 3> kAxes = {Axis::X, Axis::Y, Axis::Z};

inline char AxisLetter(Axis axis) {
    return "xyz"[static_cast<int>(axis)];
}

// The volume's extent along the axis: the number of planes across it.
inline std::int64_t ExtentAlong(Axis axis, std::int64_t W, std::int64_t H, std::int64_t Z) {
    return axis == Axis::X ? W : (axis == Axis::Y ? H : Z);
}

// The plane across the axis that holds voxel (x, y, z).
inline std::int64_t PlaneOf(Axis axis, std::int64_t x, std::int64_t y, std::int64_t z) {
    return axis == Axis::X ? x : (axis == Axis::Y ? y : z);
}

}  // namespace tort
