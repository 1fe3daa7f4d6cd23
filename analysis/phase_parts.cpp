#include "analysis/phase_parts.hpp"

#include <tuple>

namespace tort {

PhaseParts FindPhaseParts(const Volume<unsigned char>& phase, Neighbourhood neighbours) {
    PhaseParts p;
    const std::int32_t n = LabelParticles(phase, p.labels, neighbours);
    p.faces.assign(static_cast<std::size_t>(n) + 1, 0);
    const std::int64_t W = p.labels.W, H = p.labels.H, Z = p.labels.Z;
    const std::int32_t* l = p.labels.data();
    const auto mark = [&](std::int64_t x, std::int64_t y, std::int64_t z, std::uint8_t face) {
        p.faces[static_cast<std::size_t>(l[(z * H + y) * W + x])] |= face;
    };
    for (std::int64_t z = 0; z < Z; ++z)
        for (std::int64_t y = 0; y < H; ++y) {
            mark(0, y, z, FirstFace(Axis::X));
            mark(W - 1, y, z, LastFace(Axis::X));
        }
    for (std::int64_t z = 0; z < Z; ++z)
        for (std::int64_t x = 0; x < W; ++x) {
            mark(x, 0, z, FirstFace(Axis::Y));
            mark(x, H - 1, z, LastFace(Axis::Y));
        }
    for (std::int64_t y = 0; y < H; ++y)
        for (std::int64_t x = 0; x < W; ++x) {
            mark(x, y, 0, FirstFace(Axis::Z));
            mark(x, y, Z - 1, LastFace(Axis::Z));
        }
    p.faces[0] = 0;
    return p;
}

Volume<unsigned char> PartsTouchingFaces(const Volume<unsigned char>& phase, std::uint8_t faces) {
    const PhaseParts parts = FindPhaseParts(phase);
    const std::uint8_t bounding = faces;
    Volume<unsigned char> kept;
    Resize(kept, phase.W, phase.H, phase.Z);
    const std::int64_t n = phase.size();
    for (std::int64_t u = 0; u < n; ++u) {
        const std::int32_t label = parts.labels.Data[u];
        kept.Data[u] =
            label != 0 && (parts.faces[static_cast<std::size_t>(label)] & bounding) != 0 ? 255 : 0;
    }
    return kept;
}

std::uint8_t OpenFaces(const CropBox& b, std::int64_t W, std::int64_t H, std::int64_t Z) {
    const std::uint8_t bounding = BoundingFaces(b.W, b.H, b.Z);
    std::uint8_t onImage = 0;
    for (const auto& [axis, low, high, last] :
         {std::tuple{Axis::X, b.minX, b.maxX, W - 1}, std::tuple{Axis::Y, b.minY, b.maxY, H - 1},
          std::tuple{Axis::Z, b.minZ, b.maxZ, Z - 1}})
        onImage |= (low == 0 ? FirstFace(axis) : 0) | (high == last ? LastFace(axis) : 0);
    return (onImage & bounding) != 0 ? onImage & bounding : bounding;
}

std::uint8_t BoundingFaces(std::int64_t W, std::int64_t H, std::int64_t Z) {
    std::uint8_t faces = 0;
    for (const Axis a : kAxes)
        if (ExtentAlong(a, W, H, Z) > 1) faces |= FirstFace(a) | LastFace(a);
    return faces;
}

}  // namespace tort
