/*
 * Draws one walk as a mask: a cleared volume, then WalkDown marking into it.
 */
#include "tortuosity/path_map.hpp"

#include <algorithm>

namespace tort {

void PathMap(Volume<unsigned char>& Path, const Volume<double>& Map3D,
             const Volume<unsigned char>& M, const std::int32_t& startPoint, const Steps& steps) {
    // Path must not be M, since the clearing would erase the phase before WalkDown reads it.
    Resize(Path, Map3D.GetW(), Map3D.GetH(), Map3D.GetZ());
    std::fill_n(Path.data(), Path.size(), static_cast<unsigned char>(0));
    WalkDown(Map3D, M, startPoint, steps, [&](std::int64_t u) { Path.Data[u] = 255; });
}

}  // namespace tort
