/*
 * Reports each point of the measuring loop and writes its results: console and report lines, an
 * optional file per point and the preview slice. The observer methods follow the loop's order, and
 * PointMeasured does the bulk of the work once the maps of a point exist. The file and the slice
 * are made by free functions that take the settings, input and maps as arguments; virtual methods
 * wrap them so that a derived class can supply its own. A file that cannot be written gives a
 * console line and the run goes on.
 */
#include "app/point_outputs.hpp"

#include <algorithm>
#include <new>

#include "app/console_text.hpp"
#include "app/interruption.hpp"
#include "app/output_files.hpp"
#include "image/fda.hpp"
#include "image/points_file.hpp"
#include "tortuosity/path_map.hpp"
#include "tortuosity/preview_plane.hpp"
#include "tortuosity/voxel_tortuosity.hpp"

namespace tort {

void HostPointOutputs::PointStarted(std::int32_t k) {
    // Checked before the line is printed, so that a stopped run does not announce a point it will
    // not measure.
    StopIfInterrupted(k);
    out_.Both(text::kPoint, k, N());
}

void HostPointOutputs::GeodesicStarted(std::int32_t k) {
    out_.Console(text::kGeodesicTransform, k, N());
}

void HostPointOutputs::ReferenceStarted(std::int32_t k) {
    out_.Console(in_.input.hasMask ? text::kMaskTransform : text::kEuclideanTransform, k, N());
}

// The timing line, and a warning when the map was cut off before it settled: its
// distances may then be too long, or 0 beyond the front.
void HostPointOutputs::ReportTiming(const TimedSweeps& r) {
    out_.Report(text::kReportTiming, r.seconds, r.pairs, kSweepPairs);
    if (r.stillChanging) out_.Console(text::kNotConverged, r.pairs);
}

// One line per later point: both points' coordinates in the cropped volume, the two
// distances and their ratio (all 0 for a point outside the phase).
void HostPointOutputs::ReportPairs(const PointResult& result, const PairTables& tables) {
    const CropBox& b = in_.input.box;
    std::int32_t kx = 0, ky = 0, kz = 0;
    VoxelCoordinates(kx, ky, kz, b.Wnew, b.Hnew, b.Znew, result.u);
    // Only later points are listed, so each pair appears once: of 4 points, point 2 reports its
    // pairs with 3 and 4, and point 4 reports none. Point numbers start at 1, table and voxel
    // positions at 0, hence the - 1.
    for (std::int32_t j = result.k + 1; j <= N(); ++j) {
        std::int32_t x = 0, y = 0, z = 0;
        VoxelCoordinates(x, y, z, b.Wnew, b.Hnew, b.Znew, in_.points.voxels[j - 1]);
        const double g = tables.geodesic(result.k - 1, j - 1);
        const double e = tables.reference(result.k - 1, j - 1);
        out_.Report(text::kReportPair, kx, ky, kz, x, y, z, g, e, VoxelTortuosity(g, e));
    }
}

void HostPointOutputs::PointMeasured(const PointResult& result, const PointMaps& maps,
                                     const PairTables& tables) {
    // A point whose maps a signal interrupted is abandoned: none of its lines or files.
    StopIfInterrupted(result.k);
    if (result.inside) {
        ReportTiming(result.geodesic);
        ReportTiming(result.reference);
        if (run_.settings.distTorPair) ReportPairs(result, tables);
        out_.Console(text::kCurrentMap, result.k, N());
    } else {
        out_.Console(text::kPointOut, result.outBefore, N(), result.k, N());
        const CropBox& b = in_.input.box;
        std::int32_t x = 0, y = 0, z = 0;
        VoxelCoordinates(x, y, z, b.Wnew, b.Hnew, b.Znew, result.u);
        // The crop offsets are added back, so this line gives the position in the uncropped image,
        // unlike the pair lines: x = 5 in the crop with minX = 10 prints 15.
        out_.Console(text::kPointOutside, result.k, x + b.minX, y + b.minY, z + b.minZ);
        if (run_.settings.distTorPair) ReportPairs(result, tables);
        out_.Console(text::kOutsideMaps, result.k, N());
    }
    if (const auto failed = PointFilesOf(maps)) out_.Console(text::kCannotWrite, *failed);
    WritePreview(maps);
    // Comes last, so that the point counts as done only after its file and preview have been dealt
    // with.
    progress_.Update(result.k, N());
}

namespace {

// Evaluates the tortuosity at every voxel into a new volume of doubles, 8 bytes per voxel;
// WritePointFile catches the failure to allocate it.
Volume<double> TortuosityVolume(const CropBox& b, const PointMaps& maps) {
    Volume<double> t;
    Resize(t, b.Wnew, b.Hnew, b.Znew);
    const std::int64_t T = t.size();
    for (std::int64_t w = 0; w < T; ++w)
        t.Data[w] = maps.Tortuosity(w);
    return t;
}

// Draws the paths from every other reached starting point down to this one.
template <class Mark>
void DrawPaths(const HostInput& in, const PointMaps& maps, Mark&& mark) {
    for (std::int32_t j = 1; j <= in.points.count; ++j) {
        // This point is where the paths end, so it has none of its own.
        if (j == maps.k) continue;
        const std::int32_t v = in.points.voxels[j - 1];
        // Distance 0 at another starting point means that the map did not reach it, so there is no
        // slope to walk down.
        if (maps.geo->Data[v] == 0.0) continue;
        WalkDown(*maps.geo, in.input.phase, v, mark);
    }
}

// False when the file could not be written and no other writer made it meanwhile.
template <class T>
bool Save(const Volume<T>& map, const std::string& fn, bool is2D) {
    return SaveMap(map, fn, is2D, false) || FileExists(fn);
}

}  // namespace

Image<double> PreviewSlice(const MeasureInput& in, const PointMaps& maps, std::int32_t p,
                           std::int32_t axis) {
    const CropBox& b = in.box;
    const preview::PlaneShape shape = preview::ShapeAlong(axis, b.Wnew, b.Hnew, b.Znew);
    if (p < 0 || p >= shape.planes) {
        Image<double> none(1, 1);
        none.Data[0] = 0.0;
        return none;
    }
    const auto cols = static_cast<std::int32_t>(shape.cols),
               rows = static_cast<std::int32_t>(shape.rows);
    Image<double> slice(cols, rows);
    const std::int64_t W = b.Wnew, H = b.Hnew;
    for (std::int32_t row = 0; row < rows; ++row) {
        for (std::int32_t col = 0; col < cols; ++col) {
            const preview::Voxel v = preview::VoxelAt(axis, p, col, row);
            // W and H are 64-bit so that the product cannot overflow in volumes of more than 2^31
            // voxels. With W = 10 and H = 5, voxel x = 3, y = 2, z = 1 is at (1 * 5 + 2) * 10 + 3
            // = 73.
            const std::int64_t w = (v.z * H + v.y) * W + v.x;
            // Only the value 255 counts as phase here, whereas the tortuosity is passed on for
            // every voxel.
            slice(row, col) = preview::Value(in.phase.Data[w] == 255, maps.Tortuosity(w));
        }
    }
    return slice;
}

// savePerPts switches all point files on or off; the other two flags choose the infix. The folder
// and name are joined as they stand, so the folder must bring its own separator: "out/" and "a"
// with paths only give "out/a_Paths_Pt7.fda" for point 7.
std::string PointFileName(const RunSettings& set, std::int32_t k) {
    if (!set.savePerPts || (!set.Tor3DMapS && !set.path)) return {};
    const char* infix = set.Tor3DMapS ? (set.path ? "_TorMapPaths_Pt" : "_TorMap_Pt") : "_Paths_Pt";
    return set.FileDirSave + set.FileName + infix + std::to_string(k) + ".fda";
}

std::optional<std::string> WritePointFile(const RunSettings& set, const HostInput& in,
                                          const PointMaps& maps) {
    const std::string fn = PointFileName(set, maps.k);
    // Having nothing to write counts as success. A rerun with the same folder and name therefore
    // keeps the earlier files, even if other settings have changed.
    if (fn.empty() || FileExists(fn)) return std::nullopt;  // never replaced
    const CropBox& b = in.input.box;
    const bool is2D = in.input.is2D;
    try {
        // Paths alone need only a byte volume, 255 on a path and 0 elsewhere. A point outside the
        // phase has no paths and takes the map of doubles below, whatever the flags.
        if (maps.InPhase() && set.path && !set.Tor3DMapS) {
            Volume<unsigned char> paths;
            Resize(paths, b.Wnew, b.Hnew, b.Znew);
            std::fill_n(paths.data(), paths.size(), static_cast<unsigned char>(0));
            DrawPaths(in, maps, [&](std::int64_t w) { paths.Data[w] = 255; });
            if (!Save(paths, fn, is2D)) return fn;
            return std::nullopt;
        }
        Volume<double> map = TortuosityVolume(b, maps);
        if (maps.InPhase() && set.path) {
            // Ten times the point's largest tortuosity lifts the paths clear of the map's own
            // values: a maximum of 1.8 gives 18. The marker replaces the tortuosity of the voxels
            // on a path.
            const double marker = maps.maxTortuosity * 10.0;
            DrawPaths(in, maps, [&](std::int64_t w) { map.Data[w] = marker; });
        }
        if (!Save(map, fn, is2D)) return fn;
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported like a failed write, so the remaining points are still
        // measured.
        return fn;
    }
    return std::nullopt;
}

std::optional<std::string> HostPointOutputs::PointFilesOf(const PointMaps& maps) {
    return WritePointFile(run_.settings, in_, maps);
}

void HostPointOutputs::ReadPreviewPlane() {
    if (in_.input.is2D) {
        // A flat image has a single plane, so the keys of the parameter file are not consulted.
        plane_ = 0;
        axis_ = 0;
    } else {
        RereadPreviewKeys(run_.parameterFile, rereadDocument_, plane_, axis_);
    }
}

Image<double> HostPointOutputs::PreviewOf(const PointMaps& maps) {
    return PreviewSlice(in_.input, maps, plane_, axis_);
}

// The preview slice of the point's tortuosity map, on the plane the parameter file
// names now (re-read for a volume).
void HostPointOutputs::WritePreview(const PointMaps& maps) {
    out_.Console(text::kDisplay, maps.k, N());
    // Must come before the shape and the slice are worked out, since both depend on the plane and
    // axis it sets.
    ReadPreviewPlane();
    const std::string& OUTPREV = run_.settings.OUTPREV;
    if (OUTPREV.empty()) return;
    const CropBox& b = in_.input.box;
    const preview::PlaneShape shape = preview::ShapeAlong(axis_, b.Wnew, b.Hnew, b.Znew);
    // The insertion succeeds only the first time a plane and axis pair is seen, so a wrong plane
    // kept for 500 points is warned about once. The one-pixel slice is still written.
    if ((plane_ < 0 || plane_ >= shape.planes) && warnedPreviews_.insert({plane_, axis_}).second)
        out_.Console(text::kPreviewOutside, plane_, axis_);
    try {
        const Image<double> slice = PreviewOf(maps);
        if (!SaveSliceReplacing(slice, OUTPREV)) out_.Console(text::kCannotWrite, OUTPREV);
    } catch (const std::bad_alloc&) {
        out_.Console(text::kCannotWrite, OUTPREV);
    }
}

}  // namespace tort
