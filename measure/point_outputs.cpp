/*
 * Turns one point's distance maps into a slice for display or into the content of its own file,
 * reading the tortuosity voxel by voxel through PointMaps. PointFile asks PointFileName first, so
 * a name and a content exist under the same settings. No state is kept between calls, and the
 * returned images and volumes are independent of the maps, which need to be valid only during the
 * call.
 */
#include "measure/point_outputs.hpp"

#include <algorithm>

#include "tortuosity/path_map.hpp"
#include "tortuosity/preview_plane.hpp"

namespace tort {

namespace {

preview::PlaneShape ShapeOf(const MeasureInput& in, const PreviewPlane& p) {
    const CropBox& b = in.box;
    return preview::ShapeAlong(p.axis, b.W, b.H, b.Z);
}

Volume<double> TortuosityVolume(const CropBox& b, const PointMaps& maps) {
    Volume<double> t;
    Resize(t, b.W, b.H, b.Z);
    const std::int64_t T = t.size();
    for (std::int64_t w = 0; w < T; ++w)
        t.Data[w] = maps.Tortuosity(w);
    return t;
}

// Draws the paths from every other reached starting point down to this one.
template <class Mark>
void DrawPaths(const MeasureInput& in, const StartingPoints& points, const PointMaps& maps,
               Mark&& mark) {
    // The geodesic map is dereferenced without a check, so callers must test InPhase first.
    for (std::int32_t j = 1; j <= points.count; ++j) {
        if (j == maps.number) continue;
        const std::int32_t v = points.voxels[j - 1];
        // A zero here means this point's map never reached v, so there is no path to walk down.
        if (maps.geodesic->Data[v] == 0.0) continue;
        WalkDown(*maps.geodesic, in.phase, v, mark);
    }
}

}  // namespace

bool PlaneInside(const MeasureInput& in, const PreviewPlane& p) {
    return p.plane >= 0 && p.plane < ShapeOf(in, p).planes;
}

Image<double> PreviewSlice(const MeasureInput& in, const PointMaps& maps, const PreviewPlane& p) {
    if (!PlaneInside(in, p)) {
        Image<double> none(1, 1);
        none.Data[0] = 0.0;
        return none;
    }
    const preview::PlaneShape shape = ShapeOf(in, p);
    const auto cols = static_cast<std::int32_t>(shape.cols),
               rows = static_cast<std::int32_t>(shape.rows);
    Image<double> slice(cols, rows);
    const std::int64_t W = in.box.W, H = in.box.H;
    for (std::int32_t row = 0; row < rows; ++row) {
        for (std::int32_t col = 0; col < cols; ++col) {
            const preview::Voxel v = preview::VoxelAt(p.axis, p.plane, col, row);
            // x runs fastest, then y, then z: with W = 10 and H = 5, voxel (3, 2, 1) is (1 * 5 +
            // 2) * 10 + 3 = 73.
            const std::int64_t w = (v.z * H + v.y) * W + v.x;
            slice(row, col) = preview::Value(in.phase.Data[w] == 255, maps.Tortuosity(w));
        }
    }
    return slice;
}

std::string PointFileName(const RunSettings& set, std::int32_t k) {
    if (!set.pointFiles || (!set.pointMaps && !set.pointPaths)) return {};
    const char* infix =
        set.pointMaps ? (set.pointPaths ? "_TorMapPaths_Pt" : "_TorMap_Pt") : "_Paths_Pt";
    // The folder is joined as it stands, so it must already end with its separator.
    return set.pointFolder + set.name + infix + std::to_string(k) + ".fda";
}

std::optional<PointFileContent> PointFile(const RunSettings& set, const MeasureInput& in,
                                          const StartingPoints& points, const PointMaps& maps) {
    if (PointFileName(set, maps.number).empty()) return std::nullopt;
    const CropBox& b = in.box;
    // A point outside the phase has no paths to draw: even when only paths are asked for, it falls
    // through to the map of doubles, all zero.
    if (maps.InPhase() && set.pointPaths && !set.pointMaps) {
        Volume<unsigned char> paths;
        Resize(paths, b.W, b.H, b.Z);
        std::fill_n(paths.data(), paths.size(), static_cast<unsigned char>(0));
        DrawPaths(in, points, maps, [&](std::int64_t w) { paths.Data[w] = 255; });
        return paths;
    }
    Volume<double> map = TortuosityVolume(b, maps);
    if (maps.InPhase() && set.pointPaths) {
        // Ten times the largest tortuosity of the map (its seed's 1 at least) marks the paths.
        const double marker = *std::max_element(map.data(), map.data() + map.size()) * 10.0;
        // The marker is fixed before any path is drawn, so every path gets the same value: a
        // largest tortuosity of 2.5 gives 25.
        DrawPaths(in, points, maps, [&](std::int64_t w) { map.Data[w] = marker; });
    }
    return map;
}

}  // namespace tort
