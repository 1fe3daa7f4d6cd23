#include "analysis/phase_parts.hpp"

#include "analysis/labelling.hpp"

namespace tort {

PhaseParts FindPhaseParts(const Volume<unsigned char>& phase) {
    PhaseParts p;
    const std::int32_t n = LabelParticles(phase, p.labels);
    p.faces.assign(static_cast<std::size_t>(n) + 1, 0);
    p.voxels.assign(static_cast<std::size_t>(n) + 1, 0);
    const std::int64_t W = p.labels.W, H = p.labels.H, Z = p.labels.Z;
    const std::int32_t* l = p.labels.data();
    for (std::int64_t w = 0; w < p.labels.size(); ++w)
        ++p.voxels[static_cast<std::size_t>(l[w])];
    p.voxels[0] = 0;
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

PartClass ClassAlong(std::uint8_t faces, Axis axis) {
    const bool first = (faces & FirstFace(axis)) != 0, last = (faces & LastFace(axis)) != 0;
    if (first && last) return PartClass::Through;
    if (first) return PartClass::BlindFromInlet;
    if (last) return PartClass::BlindFromOutlet;
    return PartClass::Isolated;
}

PartCounts CountAlong(const PhaseParts& parts, Axis axis) {
    PartCounts c;
    for (std::size_t k = 1; k < parts.faces.size(); ++k) {
        const std::int64_t n = parts.voxels[k];
        switch (ClassAlong(parts.faces[k], axis)) {
            case PartClass::Through:
                c.through += n;
                break;
            case PartClass::BlindFromInlet:
                c.blindFromInlet += n;
                break;
            case PartClass::BlindFromOutlet:
                c.blindFromOutlet += n;
                break;
            case PartClass::Isolated:
                c.isolated += n;
                break;
        }
    }
    return c;
}

void ClassMapAlong(const PhaseParts& parts, Axis axis, VolumeView<std::uint8_t> out) {
    std::vector<std::uint8_t> code(parts.faces.size(), 0);
    for (std::size_t k = 1; k < parts.faces.size(); ++k)
        code[k] = static_cast<std::uint8_t>(ClassAlong(parts.faces[k], axis));
    const std::int32_t* l = parts.labels.data();
    for (std::int64_t w = 0; w < out.size(); ++w)
        out[w] = code[static_cast<std::size_t>(l[w])];
}

std::uint8_t BoundingFaces(std::int64_t W, std::int64_t H, std::int64_t Z) {
    std::uint8_t faces = 0;
    for (const Axis a : kAxes)
        if (ExtentAlong(a, W, H, Z) > 1) faces |= FirstFace(a) | LastFace(a);
    return faces;
}

}  // namespace tort
