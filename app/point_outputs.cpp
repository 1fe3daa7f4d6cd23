#include "app/point_outputs.hpp"

#include <algorithm>
#include <new>

#include "app/output_files.hpp"
#include "image/fda.hpp"
#include "tortuosity/path_map.hpp"
#include "tortuosity/preview_plane.hpp"

namespace tort {

namespace {

std::string PointFileName(const RunState& s, const char* infix, std::int32_t k) {
    return s.settings.FileDirSave + s.settings.FileName + infix + std::to_string(k) + ".fda";
}

F3DTModel<double> TortuosityVolume(const RunState& s, const PointMaps& maps) {
    F3DTModel<double> t;
    Resize(t, s.Wnew, s.Hnew, s.Znew);
    const std::int64_t T = t.size();
    for (std::int64_t w = 0; w < T; ++w)
        t.Data[w] = maps.Tortuosity(w);
    return t;
}

// Draws the paths from every other reached starting point down to this one.
template <class Mark>
void DrawPaths(const RunState& s, const PointMaps& maps, Mark&& mark) {
    for (std::int32_t j = 1; j <= s.nbStartPts; ++j) {
        if (j == maps.k) continue;
        const std::int32_t v = s.Index[j - 1];
        if (maps.geo->Data[v] == 0.0) continue;
        WalkDown(*maps.geo, s.phase, v, mark);
    }
}

template <class T>
void Save(const RunState& s, Reporter& out, const F3DTModel<T>& map, const std::string& fn) {
    if (!SaveMap(map, fn, s.img2D, false) && !FileExists(fn))
        out.Console("WARNING FILE: CANNOT WRITE '{0}'", fn);
}

}  // namespace

void WritePointFiles(const RunState& s, Reporter& out, const PointMaps& maps) {
    const RunSettings& set = s.settings;
    if (!set.savePerPts || (!set.Tor3DMapS && !set.path)) return;
    const char* infix = set.Tor3DMapS ? (set.path ? "_TorMapPaths_Pt" : "_TorMap_Pt") : "_Paths_Pt";
    const std::string fn = PointFileName(s, infix, maps.k);
    if (FileExists(fn)) return;  // never replaced
    try {
        if (maps.InPhase() && set.path && !set.Tor3DMapS) {
            F3DTModel<unsigned char> paths;
            Resize(paths, s.Wnew, s.Hnew, s.Znew);
            std::fill_n(paths.data(), paths.size(), static_cast<unsigned char>(0));
            DrawPaths(s, maps, [&](std::int64_t w) { paths.Data[w] = 255; });
            Save(s, out, paths, fn);
            return;
        }
        F3DTModel<double> map = TortuosityVolume(s, maps);
        if (maps.InPhase() && set.path) {
            const double marker = maps.maxTortuosity * 10.0;
            DrawPaths(s, maps, [&](std::int64_t w) { map.Data[w] = marker; });
        }
        Save(s, out, map, fn);
    } catch (const std::bad_alloc&) {
        out.Console("WARNING FILE: CANNOT WRITE '{0}'", fn);
    }
}

namespace {

// The plane p along axis of the cropped volume, with the preview's markers. A plane or
// axis outside the volume gives a single 0.0 pixel.
F2DTModel<double> PreviewSlice(const RunState& s, const PointMaps& maps, std::int32_t p,
                               std::int32_t axis) {
    const preview::PlaneShape shape = preview::ShapeAlong(axis, s.Wnew, s.Hnew, s.Znew);
    if (p < 0 || p >= shape.planes) {
        F2DTModel<double> none(1, 1);
        none.Data[0] = 0.0;
        return none;
    }
    const auto cols = static_cast<std::int32_t>(shape.cols),
               rows = static_cast<std::int32_t>(shape.rows);
    F2DTModel<double> slice(cols, rows);
    const std::int64_t W = s.Wnew, H = s.Hnew;
    for (std::int32_t row = 0; row < rows; ++row) {
        for (std::int32_t col = 0; col < cols; ++col) {
            const preview::Voxel v = preview::VoxelAt(axis, p, col, row);
            const std::int64_t w = (v.z * H + v.y) * W + v.x;
            slice(row, col) = preview::Value(s.phase.Data[w] == 255, maps.Tortuosity(w));
        }
    }
    return slice;
}

}  // namespace

void WritePreview(RunState& s, Reporter& out, const PointMaps& maps) {
    out.Console("Display: slice of the 3D current map of tortuosities ({0}/{1})", maps.k,
                s.nbStartPts);
    RunSettings& set = s.settings;
    if (s.img2D) {
        set.Plan3D = 0;
        set.Axe3D = 0;
    } else {
        RereadPreviewKeys(s.parameterFile, s.document, set.Plan3D, set.Axe3D);
    }
    if (set.OUTPREV.empty()) return;
    try {
        const F2DTModel<double> slice = PreviewSlice(s, maps, set.Plan3D, set.Axe3D);
        if (!SaveSliceReplacing(slice, set.OUTPREV))
            out.Console("WARNING FILE: CANNOT WRITE '{0}'", set.OUTPREV);
    } catch (const std::bad_alloc&) {
        out.Console("WARNING FILE: CANNOT WRITE '{0}'", set.OUTPREV);
    }
}

}  // namespace tort
