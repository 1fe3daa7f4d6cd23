#include "measure/map_sinks.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "distance/steps.hpp"
#include "measure/detail/geometry.hpp"
#include "tortuosity/path_map.hpp"
#include "tortuosity/preview_plane.hpp"

namespace tort {

namespace {

using Side = SeamLink::Side;

// Each slab's lists to the slabs before and after it, and theirs to it, appended to in.
void Trade(Comm& comm, const std::vector<std::int64_t>& toBefore,
           const std::vector<std::int64_t>& toAfter, std::vector<std::int64_t>& in) {
    SeamLink& seam = comm.Seam();
    const bool before = comm.Rank() > 0, after = comm.Rank() + 1 < comm.Size();
    if (before) seam.Send(Side::Before, BytesOf(toBefore));
    if (after) seam.Send(Side::After, BytesOf(toAfter));
    const auto take = [&](Side from) {
        const std::vector<std::int64_t> got = ValuesOf<std::int64_t>(seam.Receive(from));
        in.insert(in.end(), got.begin(), got.end());
    };
    if (before) take(Side::Before);
    if (after) take(Side::After);
}

// The own-row voxels (indices of the slab's own rows) of the paths from every other
// reached point down to the point, as DrawPaths marks them over the whole volume.
std::vector<std::int64_t> PathMarks(const MeasureInput& s, const StartingPoints& points,
                                    const SlabPointMaps& maps, Comm& comm) {
    const SlabGeometry g(s, comm.Size());
    // The map's halo rows hold their owners' values (SlabDistanceTransform leaves them so):
    // a walk in this slab's rows reads the steps beyond them as the whole map's walk does.
    const Volume<double>& map = *maps.geodesic;
    const std::vector<Step> list = StepList(Steps{});
    const auto valueAt = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
        return map.Data[g.LocalOf(x, y, z)];
    };
    const auto inDomain = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
        return s.phase.Data[g.LocalOf(x, y, z)] != 0;
    };
    std::vector<std::int64_t> own, beforeMarks, afterMarks;
    const auto mark = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
        const std::int64_t u = (z * g.H + y) * g.W + x;
        if (g.Owns(y))
            own.push_back(g.OwnOf(u));
        else
            (y < g.firstRow ? beforeMarks : afterMarks).push_back(u);
    };
    // The walks that start in this slab's rows, then those handed to it, until none is
    // left anywhere.
    std::vector<std::int64_t> walks;
    for (std::int32_t j = 1; j <= points.count; ++j) {
        const std::int64_t v = points.voxels[static_cast<std::size_t>(j) - 1];
        if (j == maps.number || !g.Owns(v / g.W % g.H) || map.Data[g.Local(v)] == 0.0) continue;
        walks.push_back(v);
        mark(v % g.W, v / g.W % g.H, v / (g.W * g.H));
    }
    for (;;) {
        std::vector<std::int64_t> toBefore, toAfter;
        for (const std::int64_t at : walks) {
            std::int64_t x = at % g.W, y = at / g.W % g.H, z = at / (g.W * g.H);
            while (g.Owns(y)) {
                const Step* step = StepDown(list, x, y, z, g.W, g.H, g.Z, valueAt, inDomain);
                if (step == nullptr) break;
                for (const VoxelOffset& c : step->crossed)
                    mark(x + c.dx, y + c.dy, z + c.dz);
                x += step->offset.dx, y += step->offset.dy, z += step->offset.dz;
                mark(x, y, z);
                if (!g.Owns(y))
                    (y < g.firstRow ? toBefore : toAfter).push_back((z * g.H + y) * g.W + x);
            }
        }
        walks.clear();
        Trade(comm, toBefore, toAfter, walks);
        std::vector<std::int64_t> left{walks.empty() ? 0 : 1};
        comm.AllMax(left);
        if (left[0] == 0) break;
    }
    // The marks in the rows of the slabs next to this one, to them.
    std::vector<std::int64_t> theirs;
    Trade(comm, beforeMarks, afterMarks, theirs);
    for (const std::int64_t u : theirs)
        own.push_back(g.OwnOf(u));
    return own;
}

// The largest value of the slabs' own rows of a map of values that are never negative:
// their bits order as the values do, so the integer maximum of the bits is the map's.
double LargestOverSlabs(const Volume<double>& own, Comm& comm) {
    const double largest = *std::max_element(own.data(), own.data() + own.size());
    std::vector<std::int64_t> bits(1);
    std::memcpy(bits.data(), &largest, sizeof largest);
    comm.AllMax(bits);
    double all = 0.0;
    std::memcpy(&all, bits.data(), sizeof all);
    return all;
}

}  // namespace

std::string PointFileName(const RunSettings& set, std::int32_t k) {
    if (!set.pointFiles || (!set.pointMaps && !set.pointPaths)) return {};
    const char* infix =
        set.pointMaps ? (set.pointPaths ? "_TorMapPaths_Pt" : "_TorMap_Pt") : "_Paths_Pt";
    return set.pointFolder + set.name + infix + std::to_string(k) + ".fda";
}

bool PlaneInside(const MeasureInput& in, const PreviewPlane& p) {
    const CropBox& b = in.box;
    return p.plane >= 0 && p.plane < preview::ShapeAlong(p.axis, b.W, b.H, b.Z).planes;
}

std::optional<SlabPointFileRows> SlabPointFile(const RunSettings& set, const SlabPointMaps& maps,
                                               Comm& comm) {
    if (PointFileName(set, maps.number).empty()) return std::nullopt;
    SlabPointFileRows file;
    if (!maps.inPhase || !set.pointPaths) {
        file.tortuosity = maps.tortuosity;
        return file;
    }
    const std::vector<std::int64_t> marks = PathMarks(*maps.input, *maps.points, maps, comm);
    const Volume<double>& t = *maps.tortuosity;
    if (!set.pointMaps) {
        Volume<unsigned char> paths;
        Resize(paths, t.W, maps.box.Rows(), t.Z);
        std::fill_n(paths.data(), paths.size(), static_cast<unsigned char>(0));
        for (const std::int64_t m : marks)
            paths.Data[m] = 255;
        file.own = std::move(paths);
        return file;
    }
    // The map with the paths marked at ten times its largest tortuosity.
    Volume<double> map;
    Resize(map, t.W, maps.box.Rows(), t.Z);
    for (std::int64_t z = 0; z < t.Z; ++z)
        std::copy_n(t.data() + (z * t.H + maps.first) * t.W, maps.box.Rows() * t.W,
                    map.data() + z * maps.box.Rows() * t.W);
    const double marker = LargestOverSlabs(map, comm) * 10.0;
    for (const std::int64_t m : marks)
        map.Data[m] = marker;
    file.own = std::move(map);
    return file;
}

}  // namespace tort
