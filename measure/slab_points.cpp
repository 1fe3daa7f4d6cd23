/*
 * Finds the starting points of a split run, each slab searching its own rows and the findings then
 * being summed or gathered so that all slabs end with the same list. SlabPointSourceOf picks the
 * way from the settings and returns a function that does the work later, once the slab's input is
 * there. Marking the points in the phase and listing the isolated ones work on a finished list:
 * the owner of a point's row answers for it and the others add 0. As these steps exchange values,
 * the slabs must call them together and in the same order.
 */
#include "measure/slab_points.hpp"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

#include "analysis/phase_parts.hpp"
#include "analysis/point_choice.hpp"
#include "measure/detail/starting_points.hpp"
#include "measure/point_source.hpp"
#include "measure/slab_geometry.hpp"
#include "measure/slab_particles.hpp"
#include "measure/slab_parts.hpp"

namespace tort {

namespace {

std::int64_t SumOver(SlabComm& comm, std::int64_t mine) {
    std::vector<std::int64_t> v{mine};
    comm.Sum(v);
    return v[0];
}

// Each slab's points at every slab, in the whole volume's raster order.
std::vector<ChosenPoint> GatherPoints(SlabComm& comm, const std::vector<ChosenPoint>& mine) {
    // The gathered points come from separate bands of rows, so joining them does not give raster
    // order; sorting by z, then y, then x does. No two are equal, as a voxel belongs to one slab.
    std::vector<ChosenPoint> all = GatherFrom(comm, mine);
    std::sort(all.begin(), all.end(), [](const ChosenPoint& a, const ChosenPoint& b) {
        return std::tie(a.z, a.y, a.x) < std::tie(b.z, b.y, b.x);
    });
    return all;
}

// The slab's own rows of the phase's parts that touch a bounding face (PartsTouchingFaces).
Volume<unsigned char> OpenParts(const Volume<unsigned char>& own, const SlabInput& s,
                                SlabComm& comm) {
    const CropBox& b = s.input.box;
    const SlabParts parts = FindPartsInSlabs(own, s.firstRow, b.H, nullptr, comm);
    const std::uint8_t bounding = BoundingFaces(b.W, b.H, b.Z);
    Volume<unsigned char> open;
    Resize(open, own.W, own.H, own.Z);
    for (std::int64_t w = 0; w < own.size(); ++w) {
        const std::int32_t l = parts.labels.Data[w];
        // Labels count from 1, so part l is at index l - 1, and label 0 belongs to no part. The
        // labels cover the own rows only, like the volume returned.
        open.Data[w] =
            l != 0 && (parts.partOf[static_cast<std::size_t>(l) - 1].faces & bounding) != 0 ? 255
                                                                                            : 0;
    }
    return open;
}

// PointsChosen over the slabs: the same draw or grid, each slab finding its own points.
Checked<StartingPoints> ChosenInSlabs(const SlabInput& s, const PointChoice& choice,
                                      SlabComm& comm) {
    const CropBox& b = s.input.box;
    // The halo rows are dropped before counting, as a neighbour owns them and their voxels would
    // be counted twice.
    Volume<unsigned char> where = OwnRows(s.input.phase, s);
    if (!choice.anywhere) where = OpenParts(where, s, comm);
    // The origin includes the slab's first row, so the points found come out in the coordinates of
    // the whole image.
    const PhasePlacement at{{b.minX, b.minY + s.firstRow, b.minZ},
                            {s.input.W, s.input.H, s.input.Z}};
    const std::int64_t total = SumOver(comm, PhaseVoxels(where));
    std::vector<ChosenPoint> chosen;
    if (choice.kind == PointChoice::Kind::Random) {
        const std::int64_t count = DrawCount(choice, total);
        // Count and total are the same at every slab, so either all refuse or none does, and no
        // slab is left alone in the exchanges that follow.
        if (MaybeRefusal refused = RandomRefused(count, total)) return *refused;
        // Every slab draws for itself, but from the same total, count and seed, so the ranks agree
        // without being sent.
        RankDraw draw = DrawRanks(total, count, choice.seed);
        // The rank of each plane's first phase voxel in this slab: the voxels of the planes
        // before, and of the slabs before in this plane.
        const std::int64_t plane = where.W * where.H;
        const int n = comm.Slabs();
        std::vector<std::int64_t> counts(static_cast<std::size_t>(b.Z * n), 0);
        for (std::int64_t z = 0; z < b.Z; ++z)
            counts[static_cast<std::size_t>(z * n + comm.Slab())] = PhaseVoxels(
                VolumeView<const unsigned char>(where.data() + z * plane, where.W, where.H, 1));
        comm.Sum(counts);  // each slab's count of each plane, the others' 0
        std::vector<ChosenPoint> mine;
        // Raster order runs through all the slabs within a plane before the next plane. With 3 and
        // 2 phase voxels in plane 0 and 4 and 1 in plane 1 for two slabs, slab 1 starts at rank 3
        // in plane 0, slab 0 at 5 in plane 1 and slab 1 at 9.
        std::int64_t rank = 0;
        for (std::int64_t z = 0; z < b.Z; ++z)
            for (int slab = 0; slab < n; ++slab) {
                if (slab == comm.Slab()) {
                    const PhasePlacement planeAt{{at.origin[0], at.origin[1], at.origin[2] + z},
                                                 at.extent};
                    const std::vector<ChosenPoint> here =
                        PointsAtRanks(VolumeView<const unsigned char>(where.data() + z * plane,
                                                                      where.W, where.H, 1),
                                      draw.ranks, rank, planeAt);
                    mine.insert(mine.end(), here.begin(), here.end());
                }
                rank += counts[static_cast<std::size_t>(z * n + slab)];
            }
        chosen = GatherPoints(comm, mine);
        // Shuffled after the sort, with a generator in the same state at every slab, so a point
        // has the same number everywhere.
        if (choice.drawOrder) ShuffleInDrawOrder(chosen, draw.generator);
    } else {
        if (MaybeRefusal refused = GridRefused(choice.count, total)) return *refused;
        const std::int64_t longest = std::max({s.input.W, s.input.H, s.input.Z});
        // Each step tried costs one sum over the slabs. They try the same steps because the search
        // sees only summed counts and the extent of the whole image.
        const std::int64_t step = NearestGridStep(choice.count, longest, [&](std::int64_t st) {
            return SumOver(comm, GridNodeCount(where, at, st));
        });
        chosen = GatherPoints(comm, GridNodes(where, at, step));
    }
    return PointsOfChosen(chosen, b);
}

Checked<StartingPoints> CoordinatesInSlabs(const Image<std::int32_t>& coordinates,
                                           const SlabInput& s, SlabComm& comm) {
    const CropBox& b = s.input.box;
    // Checked before any exchange: with the same coordinates and box, the slabs refuse alike.
    Checked<StartingPoints> points = PointsInBox(coordinates, b);
    if (!points) return points;
    const SlabGeometry g(s, comm.Slabs());
    // The counts of PointsLookTurnedRound, each point in the phase counted by its slab.
    const TurnedRoundCounts mine =
        CountTurnedRound(coordinates, [&](std::int64_t x, std::int64_t y, std::int64_t z) {
            // A position read the other way round may fall outside the box, so the bounds are
            // tested before the row and the voxel are looked up. Rows count from the box: with
            // minY = 10, y = 25 is row 15.
            if (x < b.minX || x > b.maxX || y < b.minY || y > b.maxY || z < b.minZ || z > b.maxZ ||
                !g.Owns(y - b.minY))
                return false;
            return s.input.phase.Data[g.LocalOf(x - b.minX, y - b.minY, z - b.minZ)] != 0;
        });
    std::vector<std::int64_t> counts{mine.inside, mine.insideTurnedRound};
    comm.Sum(counts);
    points->lookTurnedRound = LooksTurnedRound({counts[0], counts[1]}, coordinates.H);
    return points;
}

}  // namespace

// Copies plane by plane, since the source planes have halo rows and the copy's do not. With 6 rows
// in a source plane, 4 of them own and one halo row before, plane 2 takes source rows 13 to 16
// into rows 8 to 11.
Volume<unsigned char> OwnRows(const Volume<unsigned char>& v, const SlabInput& slab) {
    Volume<unsigned char> own;
    Resize(own, v.W, slab.rows, v.Z);
    for (std::int64_t z = 0; z < v.Z; ++z)
        std::memcpy(own.data() + z * slab.rows * v.W,
                    v.data() + (z * v.H + slab.halo.haloBefore) * v.W,
                    static_cast<std::size_t>(slab.rows * v.W));
    return own;
}

// The functions returned hold their settings and inputs by value or by move, because they run
// after this call has ended. With no kind of point set, the result is an empty function, which the
// caller must test before calling.
SlabPointSource SlabPointSourceOf(const RunSettings& s, SlabGivenPoints given) {
    switch (PointKindOf(s, given.coordinates != nullptr)) {
        case PointKind::Coordinates:
            return [coordinates = std::move(given.coordinates)](const SlabInput& slab,
                                                                SlabComm& comm) {
                return CoordinatesInSlabs(*coordinates, slab, comm);
            };
        case PointKind::Particles: {
            const ParticleOptions options{s.centres, s.project};
            return [open = std::move(given.particles), announce = std::move(given.announce),
                    options](const SlabInput& slab, SlabComm& comm) -> Checked<StartingPoints> {
                // The image is opened only when the source runs. A slab whose own reader opened
                // still gives a refusal if another's did not, so that none goes on alone.
                Checked<std::unique_ptr<SlabReader>> reader = open();
                // A slab that cannot read the image stops them all.
                if (AnySlab(comm, !reader))
                    return reader ? Refusal{Refusal::Kind::FileUnreadable, {}} : reader.refusal();
                return PointsFromParticlesInSlabs(**reader, slab, comm, options, announce);
            };
        }
        case PointKind::Random:
        case PointKind::Grid: {
            const PointChoice choice = PointChoiceOf(s);
            return [choice](const SlabInput& slab, SlabComm& comm) {
                return ChosenInSlabs(slab, choice, comm);
            };
        }
        case PointKind::None:
            break;
    }
    return {};
}

// Replaces the flags of all the points, so every slab then takes the same branch for a point in
// the loop.
void MarkInPhaseInSlabs(StartingPoints& points, const SlabInput& slab, SlabComm& comm) {
    const SlabGeometry g(slab, comm.Slabs());
    std::vector<std::int64_t> in(points.voxels.size(), 0);
    for (std::size_t k = 0; k < in.size(); ++k) {
        const std::int64_t u = points.voxels[k];
        // The row is u / W % H: with W = 10 and H = 8, voxel 253 gives 25 % 8 = 1, row 1 of plane
        // 3. One slab owns that row, so the sum is the flag itself.
        if (g.Owns(u / g.W % g.H)) in[k] = slab.input.phase.Data[g.Local(u)] != 0 ? 1 : 0;
    }
    comm.Sum(in);
    points.inPhase.assign(in.begin(), in.end());
}

// The points in parts of the phase that touch no bounding face, the reverse of OpenParts. The
// parts are joined across the slabs first, so one that reaches a face in another slab is not taken
// for isolated here.
std::vector<std::int32_t> IsolatedPointsInSlabs(const StartingPoints& points, const SlabInput& slab,
                                                SlabComm& comm) {
    const SlabGeometry g(slab, comm.Slabs());
    const SlabParts parts =
        FindPartsInSlabs(OwnRows(slab.input.phase, slab), slab.firstRow, g.H, nullptr, comm);
    const std::uint8_t bounding = BoundingFaces(g.W, g.H, g.Z);
    std::vector<std::int64_t> isolated(points.voxels.size(), 0);
    for (std::size_t k = 0; k < isolated.size(); ++k) {
        const std::int64_t u = points.voxels[k];
        if (!g.Owns(u / g.W % g.H)) continue;
        // OwnOf, not Local, as the labels were made from the own rows without halo. A point
        // outside the phase has label 0 and is not listed.
        const std::int32_t l = parts.labels.Data[g.OwnOf(u)];
        isolated[k] =
            l != 0 && (parts.partOf[static_cast<std::size_t>(l) - 1].faces & bounding) == 0 ? 1 : 0;
    }
    comm.Sum(isolated);
    std::vector<std::int32_t> list;
    // Index k is point number k + 1, as in the loop: the flag at index 4 lists point 5.
    for (std::size_t k = 0; k < isolated.size(); ++k)
        if (isolated[k] != 0) list.push_back(static_cast<std::int32_t>(k) + 1);
    return list;
}

}  // namespace tort
