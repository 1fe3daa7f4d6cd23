#include "measure/detail/particles.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "analysis/phase_parts.hpp"
#include "analysis/projection.hpp"
#include "measure/detail/geometry.hpp"
#include "measure/detail/input_stage.hpp"
#include "measure/detail/levels.hpp"

namespace tort {

namespace {

// The grey levels present over every slab's share of the image.
int LevelsPresent(const VolumeView<const unsigned char>* share, Comm& comm) {
    std::vector<std::int64_t> present(256, 0);
    if (share) {
        const LevelCounts counts = CountLevels(*share);
        for (int l = 0; l < 256; ++l)
            present[static_cast<std::size_t>(l)] = counts.voxels[static_cast<std::size_t>(l)] != 0;
    }
    comm.AllMax(present);
    return static_cast<int>(std::count(present.begin(), present.end(), 1));
}

// The particles of the whole volume in the order LabelParticles numbers them (by their
// first voxels): label l at l - 1.
std::vector<PartSummary> AllParticles(const PhaseParts& parts, Comm& comm) {
    std::vector<PartSummary> all;
    for (const std::vector<std::byte>& b : comm.AllGather(PackParts(parts.endHere))) {
        const std::vector<PartSummary> theirs = UnpackParts(b);
        all.insert(all.end(), theirs.begin(), theirs.end());
    }
    std::sort(all.begin(), all.end(),
              [](const PartSummary& a, const PartSummary& b) { return a.first < b.first; });
    return all;
}

// Where each label lies: its voxel (-1: none) and the label of each labelled voxel.
struct Labelled {
    std::vector<std::int64_t> voxelOf;        // label l at l; 0 unused
    std::map<std::int64_t, std::int32_t> at;  // voxel -> label, in raster order

    explicit Labelled(std::size_t n) : voxelOf(n + 1, -1) {}
    void Put(std::int32_t label, std::int64_t voxel) {
        // A later label takes the voxel from an earlier one.
        if (const auto held = at.find(voxel); held != at.end()) voxelOf[held->second] = -1;
        at[voxel] = label;
        voxelOf[static_cast<std::size_t>(label)] = voxel;
    }
    void Take(std::int32_t label) {
        at.erase(voxelOf[static_cast<std::size_t>(label)]);
        voxelOf[static_cast<std::size_t>(label)] = -1;
    }
};

// ProjectOntoPhase over the slabs: each label in turn, a point outside the phase moved to
// the phase voxel at the least 29-41-50 chamfer distance (the first in raster order among
// equals, none beyond kProjectionBound), each slab offering its nearest and the least
// (distance, voxel) taken by an integer reduction.
void ProjectPoints(Labelled& labels, const MeasureInput& s, Comm& comm) {
    const SlabGeometry g(s, comm.Size());
    const std::int64_t P = static_cast<std::int64_t>(labels.at.size());
    constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();
    for (std::int32_t k = 1; k <= P; ++k) {
        const std::int64_t from = labels.voxelOf[static_cast<std::size_t>(k)];
        if (from < 0) continue;  // an earlier point took its voxel
        const bool mine = g.Owns(from / g.W % g.H);
        if (AllAny(comm, mine && s.phase.Data[g.Local(from)] != 0)) continue;
        labels.Take(k);
        const std::int64_t fx = from % g.W, fy = from / g.W % g.H, fz = from / (g.W * g.H);
        std::vector<std::int64_t> least{kNone};  // the negated key: (distance, voxel)
        for (std::int64_t z = 0; z < g.Z; ++z)
            for (std::int64_t r = 0; r < g.rows; ++r) {
                const std::int64_t y = g.firstRow + r;
                const unsigned char* row = s.phase.data() + g.LocalOf(0, y, z);
                for (std::int64_t x = 0; x < g.W; ++x) {
                    if (row[x] == 0) continue;
                    const std::int64_t d = ProjectionDistance(x - fx, y - fy, z - fz);
                    if (d > kProjectionBound) continue;
                    const std::int64_t key = (d << 40) | ((z * g.H + y) * g.W + x);
                    least[0] = std::max(least[0], -key);
                }
            }
        comm.AllMax(least);
        if (least[0] != kNone) labels.Put(k, (-least[0]) & ((std::int64_t{1} << 40) - 1));
    }
}

Refusal NotOnePointPerParticle(std::int64_t found, std::int64_t n) {
    return Refusal{Refusal::Kind::PointsNotParticles,
                   std::to_string(found) + "/" + std::to_string(n)};
}

}  // namespace

Checked<StartingPoints> PointsFromParticles(VolumeReader& reader, const MeasureInput& s, Comm& comm,
                                            ParticleOptions options,
                                            const std::function<void(ParticleStep)>& announce) {
    const int k = comm.Rank(), n = comm.Size();
    const MeasureInput& input = s;
    const CropBox& b = input.box;
    // Two levels over the whole image: each slab looks at an even share of its rows.
    const RowBox share{FirstRowOf(k, n, reader.H()), FirstRowOf(k + 1, n, reader.H()), 0,
                       reader.Z()};
    if (const MaybeRefusal unprepared = reader.Prepare(share, comm)) return *unprepared;
    std::optional<Checked<ImageRows>> part;
    if (share.Rows() > 0) part = reader.Load(share);
    // A slab that failed stops them all.
    if (AllAny(comm, part && !*part))
        return part && !*part ? part->refusal() : Refusal{Refusal::Kind::FileUnreadable, {}};
    const int levels = LevelsPresent(part ? &(*part)->voxels : nullptr, comm);
    part.reset();
    if (levels != 2) return Refusal{Refusal::Kind::NotBinary, {}};
    if (reader.W() != input.W || reader.H() != input.H || reader.Z() != input.Z)
        return Refusal{Refusal::Kind::ParticlesNotSameSize, {}};

    // The slab's rows of the particles in the crop box, labelled across the seams.
    Checked<ImageRows> rows =
        reader.Load(RowBox{b.minY + s.firstRow, b.minY + s.firstRow + s.rows, b.minZ, b.maxZ + 1});
    if (AllAny(comm, !rows))
        return rows ? Refusal{Refusal::Kind::FileUnreadable, {}} : rows.refusal();
    // Cut like the input, the particle voxels 255.
    LevelTable binary;
    binary.fill(255);
    binary[0] = 0;
    const Volume<unsigned char> particles =
        CutOut(rows->voxels, binary, b.minX, b.maxX, 0, rows->voxels.H);
    rows = ImageRows{};
    reader.Release();
    const std::vector<PartSummary> all =
        AllParticles(FindPhaseParts(particles, s.firstRow, b.H, nullptr, comm), comm);
    const auto count = static_cast<std::int64_t>(all.size());

    Labelled labels(all.size());
    std::int64_t voxels = 0;  // labelled voxels, before any is taken by another label
    if (options.centres) {
        if (announce) announce(ParticleStep::Centres);
        // Each centre the integer sums of its coordinates over the count, as the whole
        // image's sums (exact, far below 2^53) give it; halves round to even.
        for (std::size_t l = 0; l < all.size(); ++l) {
            const PartSummary& p = all[l];
            const auto at = [&](std::int64_t sum) {
                return static_cast<std::int64_t>(
                    std::nearbyint(static_cast<double>(sum) / static_cast<double>(p.voxels)));
            };
            labels.Put(static_cast<std::int32_t>(l) + 1,
                       (at(p.sumZ) * b.H + at(p.sumY)) * b.W + at(p.sumX));
        }
        voxels = static_cast<std::int64_t>(labels.at.size());
    } else {
        for (std::size_t l = 0; l < all.size(); ++l) {
            voxels += all[l].voxels;
            if (all[l].voxels == 1) labels.Put(static_cast<std::int32_t>(l) + 1, all[l].first);
        }
    }
    if (options.project) {
        if (announce) announce(ParticleStep::Projection);
        if (voxels != count || static_cast<std::int64_t>(labels.at.size()) != count)
            return Refusal{Refusal::Kind::MoreThanOnePointPerLabel, {}};
        ProjectPoints(labels, s, comm);
    }
    // The points in scan order; a surplus stops at the first voxel beyond the particles.
    if (!options.centres && !options.project && voxels > count)
        return NotOnePointPerParticle(count, count);
    if (static_cast<std::int64_t>(labels.at.size()) != count)
        return NotOnePointPerParticle(static_cast<std::int64_t>(labels.at.size()), count);
    StartingPoints points;
    points.count = static_cast<std::int32_t>(count);
    for (const auto& [voxel, label] : labels.at)
        points.voxels.push_back(voxel);
    return points;
}

}  // namespace tort
