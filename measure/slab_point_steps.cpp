// The steps of a point measured over the slabs of a group, shared by the loops.
#include "measure/detail/slab_point_steps.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <variant>

#include "common/clock.hpp"
#include "distance/slab_transform.hpp"
#include "measure/point_loop.hpp"
#include "measure/point_outputs.hpp"
#include "tortuosity/preview_plane.hpp"
#include "tortuosity/voxel_tortuosity.hpp"

namespace tort::slab_steps {

// Lists the points by owning slab, as indexes from 0 in rising order: owners 1, 0, 1, 1 give {1}
// and {0, 2, 3}. Each slab builds the same lists, so FillPairRow can send bare distances without
// saying which points they belong to.
std::vector<std::vector<std::int32_t>> PointsOfSlabs(const StartingPoints& points,
                                                     const SlabGeometry& g) {
    std::vector<std::vector<std::int32_t>> of(static_cast<std::size_t>(g.slabs));
    for (std::int32_t j = 0; j < points.count; ++j)
        of[static_cast<std::size_t>(g.OwnerOf(points.voxels[static_cast<std::size_t>(j)]))]
            .push_back(j);
    return of;
}

// The volumes cover the slab's own rows without halo, so no voxel is summed in two slabs. The
// bound on the points settles the counter type, hence the visits; it must cover the later rounds
// as well, as the maps are kept between them.
void AllocateSums(Volume<double>& sum, CountMap& count, std::int64_t W, std::int64_t rows,
                  std::int64_t Z, std::int32_t mostPoints) {
    Allocate(sum, W, rows, Z, "the sum and count maps");
    count = CountMapFor(mostPoints);
    std::visit([&](auto& c) { Allocate(c, W, rows, Z, "the sum and count maps"); }, count);
    std::fill_n(sum.data(), sum.size(), 0.0);
    std::visit([](auto& c) { std::fill_n(c.data(), c.size(), 0); }, count);
}

// One distance map grown from the seed, an index into the local volume or -1 where another slab
// holds it. The slabs must call it together, as the transform exchanges rows over the seam. The
// seconds are this slab's wall time, exchanges included.
Checked<TimedSweeps> Sweep(const SlabInput& s, const SlabGeometry& g, std::int64_t seed,
                           VolumeView<const unsigned char> domain, Volume<double>& map,
                           std::int32_t maxPairs, const Steps& steps, const StopFlag* stop,
                           SlabComm& comm) {
    const MsClock clock;
    TransformOptions<double> options{kWeights, maxPairs, nullptr, stop};
    options.steps = steps;
    const Checked<SweepOutcome> outcome = SlabDistanceTransform(
        Seeds::Single(g.W, g.localRows, g.Z, seed), domain, map, options, s.halo, comm.Seam());
    if (!outcome) return outcome.refusal();
    return TimedSweeps{outcome->pairs, outcome->stillChanging, clock.ElapsedMs() / 1000.0};
}

// Both maps start from the same seed: the geodesic one is kept to the phase, the reference one to
// the mask, if there is one. A refusal of either sweep gives none and drops its reason; after a
// refused first sweep the second is not begun, and the workspace then holds no usable pair of
// maps.
std::optional<PointSweeps> SweepPoint(const SlabInput& s, const SlabGeometry& g, std::int32_t k,
                                      std::int64_t seed, Workspace& ws, std::int32_t maxPairs,
                                      const Steps& steps, const StopFlag* stop, SlabComm& comm,
                                      MeasureObserver* observer) {
    if (observer) observer->GeodesicStarted(k);
    const Checked<TimedSweeps> geodesic =
        Sweep(s, g, seed, s.input.phase, ws.geodesic, maxPairs, steps, stop, comm);
    if (!geodesic) return std::nullopt;
    if (observer) observer->ReferenceStarted(k);
    const Checked<TimedSweeps> reference =
        Sweep(s, g, seed, s.input.MaskOrNone(), ws.reference, maxPairs, steps, stop, comm);
    if (!reference) return std::nullopt;
    return PointSweeps{*geodesic, *reference};
}

// Turns the reference map into the tortuosity before anything else, so the pair row and the sums
// must have been taken from the workspace already. The sink and the preview then both read the
// converted map.
PointOutputs FinishPoint(const SlabInput& s, const SlabGeometry& g, std::int32_t k, bool inPhase,
                         std::int64_t seed, Workspace& ws, const StartingPoints& points,
                         const SlabPointSink& sink,
                         const std::function<std::optional<PreviewPlane>()>& planeOf,
                         SlabComm& comm) {
    TortuosityInPlace(ws, inPhase, seed, g);
    const SlabPointMaps maps{k,
                             inPhase,
                             &ws.reference,
                             inPhase ? &ws.geodesic : nullptr,
                             RowBox{g.firstRow, g.firstRow + g.rows, 0, g.Z},
                             g.haloBefore,
                             &points,
                             &s};
    PointOutputs out;
    // Without a sink nothing counts as failed; with one, its answer of false does.
    out.filesFailed = sink && !sink(maps);
    // Asked on every slab, since the caller's planeOf may itself be an exchange, as SharePlane is
    // in the point loop.
    if (const std::optional<PreviewPlane> plane = planeOf())
        out.preview = Preview(s, g, ws, *plane, comm);
    return out;
}

// Point k's row of both tables at slab 0: each slab's distances at the points in its
// rows, in point order (0 on the diagonal, and over the row of a point outside).
void FillPairRow(const StartingPoints& points, std::int32_t k, bool inPhase,
                 const std::vector<std::vector<std::int32_t>>& pointsOf, const SlabGeometry& g,
                 const Workspace& ws, SlabComm& comm, double* geodesic, double* reference) {
    const int me = comm.Slab();
    // Two values for each point, geodesic at the even places and reference at the odd ones: points
    // {0, 2, 3} give six values, those of point 2 at places 2 and 3.
    const auto distances = [&](const std::vector<std::int32_t>& js) {
        std::vector<double> d(2 * js.size(), 0.0);
        for (std::size_t i = 0; i < js.size(); ++i) {
            if (js[i] == k - 1) continue;
            const std::int64_t v = g.Local(points.voxels[static_cast<std::size_t>(js[i])]);
            d[2 * i] = ws.geodesic.Data[v];
            d[2 * i + 1] = ws.reference.Data[v];
        }
        return d;
    };
    // Cleared first because the loops below write only what a slab reports; this is what leaves
    // zeros over the row of a point outside.
    if (me == 0) {
        std::fill_n(geodesic, points.count, 0.0);
        std::fill_n(reference, points.count, 0.0);
    }
    // Every slab leaves here for a point outside, so no message is sent that slab 0 would not
    // receive.
    if (!inPhase) return;
    const std::vector<std::int32_t>& mine = pointsOf[static_cast<std::size_t>(me)];
    if (me != 0) {
        // A slab without points sends nothing, and slab 0 skips it by the same list; the two tests
        // must stay in step or one side waits for the other.
        if (!mine.empty()) comm.SendValues(0, distances(mine));
        return;
    }
    for (int s = 0; s < comm.Slabs(); ++s) {
        const std::vector<std::int32_t>& js = pointsOf[static_cast<std::size_t>(s)];
        if (js.empty()) continue;
        std::vector<double> d;
        if (s == 0) {
            d = distances(js);
        } else {
            // The receiver sizes the buffer from its own copy of the lists, as the message carries
            // no count.
            d.assign(2 * js.size(), 0.0);
            comm.ReceiveValues(s, d);
        }
        for (std::size_t i = 0; i < js.size(); ++i) {
            geodesic[js[i]] = d[2 * i];
            reference[js[i]] = d[2 * i + 1];
        }
    }
}

// The point added into the slab's own rows of the sum and count maps, plane by plane.
void Accumulate(const Workspace& ws, std::int64_t seed, const SlabGeometry& g, Volume<double>& sum,
                CountMap& count) {
    std::visit(
        [&](auto& c) {
            for (std::int64_t z = 0; z < g.Z; ++z) {
                // Two offsets for one plane: the distance maps include halo rows, the sums do not.
                // With W = 10, 4 own rows and one halo row on either side, plane 2 starts at (2 *
                // 6 + 1) * 10 = 130 in the maps and at 2 * 4 * 10 = 80 in the sums.
                const std::int64_t at = g.PlaneStart(z), own = g.OwnStart(z);
                // The seed is passed relative to the plane's start: seed 135 becomes 5 in a plane
                // starting at 130, while in plane 0, starting at 10, it becomes 125 and lies
                // beyond the 40 voxels visited.
                AccumulateTortuosity(ws.geodesic.data() + at, ws.reference.data() + at,
                                     sum.data() + own, c.data() + own, 0, g.rows * g.W,
                                     seed >= 0 ? seed - at : -1);
            }
        },
        count);
}

// The point's tortuosity over the slab's own rows, written over its reference map (read
// before it is written): PointMaps::Tortuosity at every voxel, 0 for a point outside.
void TortuosityInPlace(Workspace& ws, bool inPhase, std::int64_t seed, const SlabGeometry& g) {
    for (std::int64_t z = 0; z < g.Z; ++z) {
        const std::int64_t at = g.PlaneStart(z);
        double* t = ws.reference.data() + at;
        // No sweep ran for a point outside, so the workspace may still hold an earlier point's
        // distances; the rows are cleared instead of computed.
        if (!inPhase) {
            std::fill_n(t, g.rows * g.W, 0.0);
            continue;
        }
        const double* G = ws.geodesic.data() + at;
        // At the seed both distances are 0 and give no ratio, so its value is set to 1. The halo
        // rows are not converted and go on holding distances.
        for (std::int64_t w = 0; w < g.rows * g.W; ++w)
            t[w] = at + w == seed ? 1.0 : VoxelTortuosity(G[w], t[w]);
    }
}

// Passes slab 0's answer to all the slabs as three integers, the first telling whether there is a
// plane: plane 12 on axis 2 travels as {1, 12, 2}, no plane as {0, 0, 0}. What the other slabs
// pass in is overwritten.
std::optional<PreviewPlane> SharePlane(SlabComm& comm, std::optional<PreviewPlane> plane) {
    std::vector<std::int32_t> v{plane ? 1 : 0, plane ? plane->plane : 0, plane ? plane->axis : 0};
    ShareFrom(comm, v, 0);
    if (v[0] == 0) return std::nullopt;
    return PreviewPlane{v[1], v[2]};
}

// The preview slice at slab 0: PreviewSlice of the whole volume, each slab's pixels
// handed over in pixel order.
std::optional<Image<double>> Preview(const SlabInput& s, const SlabGeometry& g, const Workspace& ws,
                                     const PreviewPlane& p, SlabComm& comm) {
    const int me = comm.Slab();
    // For a plane outside the volume slab 0 gives a single pixel of 0, and nothing is sent or
    // received.
    if (!PlaneInside(s.input, p)) {
        if (me != 0) return std::nullopt;
        Image<double> none(1, 1);
        none.Data[0] = 0.0;
        return none;
    }
    const preview::PlaneShape shape = preview::ShapeAlong(p.axis, g.W, g.H, g.Z);
    const auto cols = static_cast<std::int32_t>(shape.cols),
               rows = static_cast<std::int32_t>(shape.rows);
    // This walk is the order of the messages: the senders push their pixels in it and slab 0 takes
    // them out in it, so a change to it must reach both sides.
    const auto each = [&](auto&& f) {  // f(pixel index, voxel) over the slice, in order
        for (std::int32_t row = 0; row < rows; ++row)
            for (std::int32_t col = 0; col < cols; ++col)
                f(std::int64_t{row} * cols + col, preview::VoxelAt(p.axis, p.plane, col, row));
    };
    // Reads the reference map as tortuosity, which holds only after TortuosityInPlace. The voxel
    // must lie in this slab's rows.
    const auto value = [&](const preview::Voxel& v) {
        const std::int64_t w = g.LocalOf(v.x, v.y, v.z);
        return preview::Value(s.input.phase.Data[w] == 255, ws.reference.Data[w]);
    };
    std::vector<double> mine;
    each([&](std::int64_t, const preview::Voxel& v) {
        if (g.OwnerOfRow(v.y) == me) mine.push_back(value(v));
    });
    if (me != 0) {
        if (!mine.empty()) comm.SendValues(0, mine);
        return std::nullopt;
    }
    std::vector<std::vector<double>> from(static_cast<std::size_t>(comm.Slabs()));
    from[0] = std::move(mine);
    std::vector<std::size_t> counts(from.size(), 0), next(from.size(), 0);
    // Slab 0 finds by the same walk how many pixels each slab sends, and so can size the buffers
    // and skip the slabs the slice does not cross.
    each([&](std::int64_t, const preview::Voxel& v) {
        ++counts[static_cast<std::size_t>(g.OwnerOfRow(v.y))];
    });
    for (std::size_t k = 1; k < from.size(); ++k)
        if (counts[k] > 0) {
            from[k].assign(counts[k], 0.0);
            comm.ReceiveValues(static_cast<int>(k), from[k]);
        }
    Image<double> slice(cols, rows);
    // Merges the lists with one cursor for each slab: owners 0, 0, 1, 0 take values 0 and 1 of
    // slab 0, value 0 of slab 1, then value 2 of slab 0.
    each([&](std::int64_t i, const preview::Voxel& v) {
        const auto k = static_cast<std::size_t>(g.OwnerOfRow(v.y));
        slice.Data[i] = from[k][next[k]++];
    });
    return slice;
}

}  // namespace tort::slab_steps
