/*
 * Turns given coordinates, or a random or grid choice, into voxel indices of the cropped volume
 * that agree at every slab. Points are handled in the coordinates of the image as loaded and
 * become indices at the end, which MarkInPhase and IsolatedPoints later take apart again to find
 * the slab that holds each one. Questions about a voxel are answered by the slab that owns its row
 * while the others hold 0, and a sum over the slabs spreads the answer. The functions that take a
 * Comm therefore have to be entered by all its slabs together, with the same points or choice.
 */
#include "measure/detail/points.hpp"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

#include "analysis/phase_parts.hpp"
#include "analysis/point_choice.hpp"
#include "image/points_file.hpp"
#include "measure/detail/geometry.hpp"
#include "measure/detail/particles.hpp"
#include "measure/detail/points.hpp"
#include "measure/point_source.hpp"

namespace tort {

namespace {

// Both ends of the box are inclusive, so a box with minX equal to maxX is one voxel wide.
bool InBox(std::int64_t x, std::int64_t y, std::int64_t z, const CropBox& b) {
    return x >= b.minX && x <= b.maxX && y >= b.minY && y <= b.maxY && z >= b.minZ && z <= b.maxZ;
}

// Each slab's points at every slab, in the whole volume's raster order.
std::vector<ChosenPoint> GatherPoints(Comm& comm, const std::vector<ChosenPoint>& mine) {
    std::vector<ChosenPoint> all = AllGatherFrom(comm, mine);
    // Slabs split the rows, so in a volume of several planes the slabs' lists joined end to end
    // are not in raster order. Sorting by z, then y, then x gives an order that does not depend on
    // the split.
    std::sort(all.begin(), all.end(), [](const ChosenPoint& a, const ChosenPoint& b) {
        return std::tie(a.z, a.y, a.x) < std::tie(b.z, b.y, b.x);
    });
    return all;
}

// The slab's own rows of the phase's parts that touch a face of the volume (OpenFaces).
Volume<unsigned char> OpenParts(const Volume<unsigned char>& own, const MeasureInput& s,
                                Comm& comm) {
    const CropBox& b = s.box;
    const PhaseParts parts = FindPhaseParts(own, s.firstRow, b.H, nullptr, comm);
    const std::uint8_t bounding = OpenFaces(s);
    Volume<unsigned char> open;
    Resize(open, own.W, own.H, own.Z);
    for (std::int64_t w = 0; w < own.size(); ++w) {
        // Label 0 is no part; label l is described by partOf[l - 1], hence the test for 0 before
        // the lookup.
        const std::int32_t l = parts.labels.Data[w];
        open.Data[w] =
            l != 0 && (parts.partOf[static_cast<std::size_t>(l) - 1].faces & bounding) != 0 ? 255
                                                                                            : 0;
    }
    return open;
}

}  // namespace

std::uint8_t OpenFaces(const MeasureInput& in) {
    return OpenFaces(in.box, in.W, in.H, in.Z);
}

Checked<StartingPoints> PointsInBox(const Image<std::int32_t>& coordinates, const CropBox& b) {
    PointsOutsideBox outside{{}, b.minX, b.maxX, b.minY, b.maxY, b.minZ, b.maxZ};
    for (std::int32_t k = 0; k < coordinates.H; ++k) {
        const std::int64_t x = coordinates(k, 0), y = coordinates(k, 1), z = coordinates(k, 2);
        // Points are named from 1. The loop runs on after a bad point so that the refusal can list
        // all of them.
        if (!InBox(x, y, z, b)) outside.points.push_back({k + 1, x, y, z, InBox(z, y, x, b)});
    }
    if (!outside.points.empty())
        return Refusal{Refusal::Kind::GivenPointsOutside, {}, std::move(outside)};
    Checked<std::vector<std::int64_t>> indices = IndicesInBox(coordinates, b);
    if (!indices) return indices.refusal();
    StartingPoints points;
    points.count = static_cast<std::int32_t>(indices->size());
    points.voxels = std::move(*indices);
    return points;
}

// Both conditions must hold. With 9 points and 6 inside, 3 are outside and 3 * 3 >= 9 passes, so
// the answer is yes from 7 points inside when turned round; with 7 inside it is no whatever the
// other count.
bool LooksTurnedRound(const TurnedRoundCounts& c, std::int64_t points) {
    const std::int64_t outsideThePhase = points - c.inside;
    // Points given in the wrong order land in the solid wholesale, and turned round fit.
    return outsideThePhase > 0 && 3 * outsideThePhase >= points &&
           c.insideTurnedRound > points - outsideThePhase;
}

std::int64_t DrawCount(const PointChoice& choice, std::int64_t phaseVoxels) {
    // An empty phase keeps the asked count instead of cutting it to 0, so RandomRefused is given
    // the real request.
    return choice.drawOrder && phaseVoxels > 0 ? std::min(choice.count, phaseVoxels) : choice.count;
}

// The index runs x first, then y, then z. In a box with W = 10 and H = 5, a point at offsets (3,
// 2, 1) gets (1 * 5 + 2) * 10 + 3 = 73.
StartingPoints PointsOfChosen(const std::vector<ChosenPoint>& chosen, const CropBox& b) {
    StartingPoints points;
    points.count = static_cast<std::int32_t>(chosen.size());
    for (const ChosenPoint& p : chosen)
        points.voxels.push_back(((p.z - b.minZ) * b.H + (p.y - b.minY)) * b.W + (p.x - b.minX));
    return points;
}

Checked<StartingPoints> PointsChosen(const MeasureInput& s, const PointChoice& choice, Comm& comm) {
    const CropBox& b = s.box;
    Volume<unsigned char> where = OwnRowsOf(s.phase, s);
    // Done before the voxels are counted, so the total, the refusals and the ranks all refer to
    // the open parts alone.
    if (!choice.anywhere) where = OpenParts(where, s, comm);
    // The slab's first own row lies firstRow rows into the box, so both are added to place its
    // voxels in the image as loaded.
    const PhasePlacement at{{b.minX, b.minY + s.firstRow, b.minZ}, {s.W, s.H, s.Z}};
    const std::int64_t total = AllSumOf(comm, PhaseVoxels(where));
    std::vector<ChosenPoint> chosen;
    if (choice.kind == PointChoice::Kind::Random) {
        const std::int64_t count = DrawCount(choice, total);
        // The total is already summed over the slabs, so they all refuse or all go on; one leaving
        // alone would miss the sums that follow.
        if (MaybeRefusal refused = RandomRefused(count, total)) return *refused;
        RankDraw draw = DrawRanks(total, count, choice.seed);
        // The rank of each plane's first phase voxel in this slab: the voxels of the planes
        // before, and of the slabs before in this plane.
        const std::int64_t plane = where.W * where.H;
        const int n = comm.Size();
        // One entry per plane and slab, at z * n + slab; this slab fills its own column.
        std::vector<std::int64_t> counts(static_cast<std::size_t>(b.Z * n), 0);
        for (std::int64_t z = 0; z < b.Z; ++z)
            counts[static_cast<std::size_t>(z * n + comm.Rank())] = PhaseVoxels(
                VolumeView<const unsigned char>(where.data() + z * plane, where.W, where.H, 1));
        comm.AllSum(counts);  // each slab's count of each plane, the others' 0
        std::vector<ChosenPoint> mine;
        // Every slab walks all planes and slabs to keep the running rank. With two slabs holding 3
        // and 2 voxels in plane 0 and 4 and 1 in plane 1, the starting ranks are 0, 3, 5 and 9.
        std::int64_t rank = 0;
        for (std::int64_t z = 0; z < b.Z; ++z)
            for (int slab = 0; slab < n; ++slab) {
                if (slab == comm.Rank()) {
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
        // The shuffle needs the same list and the same generator state at every slab, so it comes
        // after the gathering and sorting.
        if (choice.drawOrder) ShuffleInDrawOrder(chosen, draw.generator);
    } else {
        if (MaybeRefusal refused = GridRefused(choice.count, total)) return *refused;
        const std::int64_t longest = std::max({s.W, s.H, s.Z});
        // Each step tried costs a sum over the slabs. They all see the same count, so their
        // searches try the same steps and stay matched.
        const std::int64_t step = NearestGridStep(choice.count, longest, [&](std::int64_t st) {
            return AllSumOf(comm, GridNodeCount(where, at, st));
        });
        chosen = GatherPoints(comm, GridNodes(where, at, step));
    }
    return PointsOfChosen(chosen, b);
}

Checked<StartingPoints> PointsFromCoordinates(const Image<std::int32_t>& coordinates,
                                              const MeasureInput& s, Comm& comm) {
    const CropBox& b = s.box;
    Checked<StartingPoints> points = PointsInBox(coordinates, b);
    if (!points) return points;
    const SlabGeometry g(s, comm.Size());
    // The counts of PointsLookTurnedRound, each point in the phase counted by its slab.
    const TurnedRoundCounts mine =
        CountTurnedRound(coordinates, [&](std::int64_t x, std::int64_t y, std::int64_t z) {
            // Coordinates read z, y, x may fall outside the box even though the given points
            // passed, so the box is tested before the volume is indexed. The ownership test keeps
            // a voxel in a halo row from being counted by two slabs.
            if (x < b.minX || x > b.maxX || y < b.minY || y > b.maxY || z < b.minZ || z > b.maxZ ||
                !g.Owns(y - b.minY))
                return false;
            return s.phase.Data[g.LocalOf(x - b.minX, y - b.minY, z - b.minZ)] != 0;
        });
    std::vector<std::int64_t> counts{mine.inside, mine.insideTurnedRound};
    comm.AllSum(counts);
    points->lookTurnedRound = LooksTurnedRound({counts[0], counts[1]}, coordinates.H);
    return points;
}

Volume<unsigned char> OwnRowsOf(const Volume<unsigned char>& v, const MeasureInput& slab) {
    Volume<unsigned char> own;
    Resize(own, v.W, slab.rows, v.Z);
    // The source planes are v.H rows high, halo included, and the copied ones slab.rows. With W =
    // 4, v.H = 12, one halo row before and 10 own rows, plane 2 is read from byte (2 * 12 + 1) * 4
    // = 100 and written at 2 * 10 * 4 = 80.
    for (std::int64_t z = 0; z < v.Z; ++z)
        std::memcpy(own.data() + z * slab.rows * v.W,
                    v.data() + (z * v.H + slab.halo.haloBefore) * v.W,
                    static_cast<std::size_t>(slab.rows * v.W));
    return own;
}

void MarkInPhase(StartingPoints& points, const MeasureInput& slab, Comm& comm) {
    const SlabGeometry g(slab, comm.Size());
    std::vector<std::int64_t> in(points.voxels.size(), 0);
    for (std::size_t k = 0; k < in.size(); ++k) {
        const std::int64_t u = points.voxels[k];
        // u / W % H recovers the row within the box: index 73 with W = 10 and H = 5 gives 7 % 5 =
        // 2.
        if (g.Owns(u / g.W % g.H)) in[k] = slab.phase.Data[g.Local(u)] != 0 ? 1 : 0;
    }
    comm.AllSum(in);
    points.inPhase.assign(in.begin(), in.end());
}

std::vector<std::int32_t> IsolatedPoints(const StartingPoints& points, const MeasureInput& slab,
                                         Comm& comm) {
    const SlabGeometry g(slab, comm.Size());
    // The parts are found on own rows without the halo, which is why the label is looked up with
    // OwnOf below and not with Local as in MarkInPhase.
    const PhaseParts parts =
        FindPhaseParts(OwnRowsOf(slab.phase, slab), slab.firstRow, g.H, nullptr, comm);
    const std::uint8_t bounding = OpenFaces(slab);
    std::vector<std::int64_t> isolated(points.voxels.size(), 0);
    for (std::size_t k = 0; k < isolated.size(); ++k) {
        const std::int64_t u = points.voxels[k];
        if (!g.Owns(u / g.W % g.H)) continue;
        const std::int32_t l = parts.labels.Data[g.OwnOf(u)];
        // A point outside the phase has label 0 and is not listed as isolated.
        isolated[k] =
            l != 0 && (parts.partOf[static_cast<std::size_t>(l) - 1].faces & bounding) == 0 ? 1 : 0;
    }
    comm.AllSum(isolated);
    std::vector<std::int32_t> list;
    for (std::size_t k = 0; k < isolated.size(); ++k)
        if (isolated[k] != 0) list.push_back(static_cast<std::int32_t>(k) + 1);
    return list;
}

PointChoice PointChoiceOf(const RunSettings& s) {
    const bool grid = !s.randomPoints && s.gridPoints;
    // Rounds toward a target width draw every point they may take, in order.
    const bool rounds = !grid && s.targetWidth.has_value();
    // Random points win over a grid when both are set, and a grid wins over a target width. With a
    // target width and no grid in force, the count comes from maxPoints and randomPoints is not
    // read for it.
    return {grid ? PointChoice::Kind::Grid : PointChoice::Kind::Random,
            grid     ? *s.gridPoints
            : rounds ? s.maxPoints.value_or(kDefaultMostPoints)
                     : s.randomPoints.value_or(kDefaultRandomPoints),
            static_cast<std::uint64_t>(s.seed.value_or(0)), s.pointsAnywhere, rounds};
}

}  // namespace tort
