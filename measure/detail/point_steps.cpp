// The steps of a point measured over the slabs of a group, and the pair tables.
#include "measure/detail/point_steps.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <variant>

#include "common/clock.hpp"
#include "common/parts.hpp"
#include "common/text.hpp"
#include "distance/slab_transform.hpp"
#include "tortuosity/preview_plane.hpp"
#include "tortuosity/voxel_tortuosity.hpp"

namespace tort {

// Either Resize may run out of memory, and both failures come out as one OutOfMemory that names
// the table size.
PairTables MakePairTables(std::int32_t N) {
    PairTables t;
    try {
        Resize(t.geodesic, N, N);
        Resize(t.reference, N, N);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory(Format("the pair tables of {0} x {0} distances", N));
    }
    return t;
}

// Takes the top-left n x n corner of both tables, so t must have at least n rows and columns. The
// copy goes entry by entry because the row lengths differ: with 5 points cut to 3, entry (1, 0)
// lies at flat index 5 in t but at 3 in the lead.
PairTables LeadingTables(const PairTables& t, std::int32_t n) {
    PairTables lead;
    Resize(lead.geodesic, n, n);
    Resize(lead.reference, n, n);
    for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t j = 0; j < n; ++j) {
            lead.geodesic(i, j) = t.geodesic(i, j);
            lead.reference(i, j) = t.reference(i, j);
        }
    return lead;
}

// Takes a point whose measuring is over. rows holds 2N values, the N geodesic distances and then
// the N reference ones, and they go to table row number - 1 because point numbers start at 1. The
// tables must already have N columns.
void HearPoint(PointReport report, const double* rows, std::int32_t N, MeasureObserver& observer,
               PairTables& tables, std::vector<PointResult>& done, std::int32_t& outCount) {
    PointResult& result = report.result;
    // Set before the count goes up, so a point never counts itself: with point 1 inside and points
    // 2 and 3 outside, the three get 0, 0 and 1. This holds only if points are heard in order.
    result.outsideBefore = outCount;
    if (!result.inside) ++outCount;
    std::copy_n(rows, N, &tables.geodesic(result.number - 1, 0));
    std::copy_n(rows + N, N, &tables.reference(result.number - 1, 0));
    done.push_back(result);
    observer.PointStarted(result.number);
    // A point outside has no sweeps to announce, so the observer goes straight from its start to
    // its result.
    if (result.inside) {
        observer.GeodesicStarted(result.number);
        observer.ReferenceStarted(result.number);
    }
    observer.PointMeasured(report, tables);
}

// Builds the larger tables beside the old ones and moves them in last, so an OutOfMemory leaves
// the caller's tables as they were. Both sizes are held at once in the meantime.
void GrowTables(PairTables& tables, std::int32_t before, std::int32_t N) {
    PairTables grown = MakePairTables(N);
    for (std::int32_t i = 0; i < before; ++i)
        for (std::int32_t j = 0; j < before; ++j) {
            grown.geodesic(i, j) = tables.geodesic(i, j);
            grown.reference(i, j) = tables.reference(i, j);
        }
    tables = std::move(grown);
}

// Row i of an earlier point was filled before the later points were there, so its new columns are
// mirrored from the later points' rows, which must be filled first. With before = 2 and measured =
// 4, entries (0,2), (0,3), (1,2) and (1,3) come from (2,0), (3,0), (2,1) and (3,1).
void PairsAcrossRounds(PairTables& tables, std::int32_t before, std::int32_t measured) {
    for (std::int32_t i = 0; i < before; ++i)
        for (std::int32_t j = before; j < measured; ++j) {
            tables.geodesic(i, j) = tables.geodesic(j, i);
            tables.reference(i, j) = tables.reference(j, i);
        }
}

namespace point_steps {

namespace {

// Planes of a slab worth a thread of their own.
std::int64_t PlanesWorthAThread(const SlabGeometry& g) {
    // The inner max keeps a slab without rows from dividing by zero; the outer one gives at least
    // one plane when a single plane already exceeds the threshold.
    return std::max<std::int64_t>(kWorthAThread / std::max<std::int64_t>(g.rows * g.W, 1), 1);
}

// The point's tortuosity over the slab's own rows, written over its reference map (read
// before it is written): the ratio of its distances at every voxel (1 at its seed), 0 for
// a point outside; the planes shared by the executor's threads.
void TortuosityInPlace(Workspace& ws, bool inPhase, std::int64_t seed, const SlabGeometry& g,
                       Executor& executor) {
    ForParts(
        executor, g.Z,
        [&](std::int64_t z0, std::int64_t z1, int) {
            for (std::int64_t z = z0; z < z1; ++z) {
                const std::int64_t at = g.PlaneStart(z);
                double* t = ws.reference.data() + at;
                if (!inPhase) {
                    std::fill_n(t, g.rows * g.W, 0.0);
                    continue;
                }
                const double* G = ws.geodesic.data() + at;
                // The seed is an index into the slab's local map, as at + w is, and gets 1 without
                // a ratio being taken. A negative seed matches no voxel.
                for (std::int64_t w = 0; w < g.rows * g.W; ++w)
                    t[w] = at + w == seed ? 1.0 : VoxelTortuosity(G[w], t[w]);
            }
        },
        PlanesWorthAThread(g));
}

// The preview slice at slab 0: the plane of the point's tortuosity map, with the markers
// for voxels outside the phase and phase voxels without tortuosity (a plane or axis
// outside the volume gives a single 0.0 pixel), each slab's pixels handed over in pixel
// order; none elsewhere.
std::optional<Image<double>> Preview(const MeasureInput& s, const SlabGeometry& g,
                                     const PreviewPlane& p, Comm& comm,
                                     const std::function<double(std::int64_t)>& tortuosity) {
    const int me = comm.Rank();
    // Every process must reach the same answer here, or slab 0 would wait for pixels that nobody
    // sends.
    if (!PlaneInside(s, p)) {
        if (me != 0) return std::nullopt;
        Image<double> none(1, 1);
        none.Data[0] = 0.0;
        return none;
    }
    const preview::PlaneShape shape = preview::ShapeAlong(p.axis, g.W, g.H, g.Z);
    const auto cols = static_cast<std::int32_t>(shape.cols),
               rows = static_cast<std::int32_t>(shape.rows);
    // Senders and slab 0 walk the slice through this one function, so pixels can travel as bare
    // values without their positions.
    const auto each = [&](auto&& f) {  // f(pixel index, voxel) over the slice, in order
        for (std::int32_t row = 0; row < rows; ++row)
            for (std::int32_t col = 0; col < cols; ++col)
                f(std::int64_t{row} * cols + col, preview::VoxelAt(p.axis, p.plane, col, row));
    };
    // The local index is used only for voxels in the slab's own rows, so callers check the owner
    // first.
    const auto value = [&](const preview::Voxel& v) {
        const std::int64_t w = g.LocalOf(v.x, v.y, v.z);
        return preview::Value(s.phase.Data[w] == 255, tortuosity(w));
    };
    std::vector<double> mine;
    each([&](std::int64_t, const preview::Voxel& v) {
        if (g.OwnerOfRow(v.y) == me) mine.push_back(value(v));
    });
    // An empty message is never sent. Slab 0 counts the same pixels by owner below and skips the
    // slabs with a count of 0, so sends and receives pair up.
    if (me != 0) {
        if (!mine.empty()) comm.SendValues(0, mine);
        return std::nullopt;
    }
    std::vector<std::vector<double>> from(static_cast<std::size_t>(comm.Size()));
    from[0] = std::move(mine);
    std::vector<std::size_t> counts(from.size(), 0), next(from.size(), 0);
    each([&](std::int64_t, const preview::Voxel& v) {
        ++counts[static_cast<std::size_t>(g.OwnerOfRow(v.y))];
    });
    for (std::size_t k = 1; k < from.size(); ++k)
        if (counts[k] > 0) {
            from[k].assign(counts[k], 0.0);
            comm.ReceiveValues(static_cast<int>(k), from[k]);
        }
    Image<double> slice(cols, rows);
    // Each slab's values are used up in order through its own cursor. Pixels owned by slabs 0, 0,
    // 1, 1, 0, 0 take from[0][0], from[0][1], from[1][0], from[1][1], from[0][2] and from[0][3].
    each([&](std::int64_t i, const preview::Voxel& v) {
        const auto k = static_cast<std::size_t>(g.OwnerOfRow(v.y));
        slice.Data[i] = from[k][next[k]++];
    });
    return slice;
}

}  // namespace

// The lists hold indices from 0 in rising order, not point numbers. FillPairRow relies on every
// process building the same lists, since only distances are sent.
std::vector<std::vector<std::int32_t>> PointsOfSlabs(const StartingPoints& points,
                                                     const SlabGeometry& g) {
    std::vector<std::vector<std::int32_t>> of(static_cast<std::size_t>(g.slabs));
    for (std::int32_t j = 0; j < points.count; ++j)
        of[static_cast<std::size_t>(g.OwnerOf(points.voxels[static_cast<std::size_t>(j)]))]
            .push_back(j);
    return of;
}

void AllocateSums(Volume<double>& sum, CountMap& count, std::int64_t W, std::int64_t rows,
                  std::int64_t Z, std::int32_t mostPoints, Executor& executor) {
    Allocate(sum, W, rows, Z, "the sum and count maps");
    count = CountMapFor(mostPoints);
    std::visit(
        [&](auto& c) {
            Allocate(c, W, rows, Z, "the sum and count maps");
            // Accumulate adds onto what is there, so both maps must start at zero. They have the
            // same dimensions, which lets one index range serve both.
            ForParts(executor, sum.size(), [&](std::int64_t begin, std::int64_t end, int) {
                std::fill(sum.data() + begin, sum.data() + end, 0.0);
                std::fill(c.data() + begin, c.data() + end, 0);
            });
        },
        count);
}

std::optional<PointMapTimings> SweepPoint(const MeasureInput& s, const SlabGeometry& g,
                                          std::int32_t k, std::int64_t seed, Workspace& ws,
                                          std::int32_t maxPairs, const Steps& steps,
                                          const StopFlag* stop, Comm& comm, Executor& executor,
                                          MeasureObserver* observer) {
    const MsClock clock;
    // The seed is a local index over localRows.
    PointMapInputs in{s.phase,  s.MaskOrNone(), Seeds::Single(g.W, g.localRows, g.Z, seed),
                      maxPairs, kWeights,       stop,
                      steps};
    // The sweep exchanges values with the neighbouring slabs through the seam, so the slabs of a
    // group must sweep the same point together.
    in.slab = &s.halo;
    in.link = &comm.Seam();
    if (observer) observer->GeodesicStarted(k);
    const Checked<PointMapTimings> timings =
        ComputePointMaps(in, ws.geodesic, ws.reference, executor, clock, [&] {
            if (observer) observer->ReferenceStarted(k);
        });
    // The weights are fixed and the volumes all of the slab's size: a stop is the only
    // refusal there can be.
    if (!timings) return std::nullopt;
    return *timings;
}

// With a sink or tortuosityWanted, the reference map holds tortuosity afterwards and its distances
// are gone. FillPairRow and Accumulate read those distances, so they must run before this.
PointOutputs FinishPoint(const MeasureInput& s, const SlabGeometry& g, std::int32_t k, bool inPhase,
                         std::int64_t seed, Workspace& ws, const StartingPoints& points,
                         const PointMapsSink& sink,
                         const std::function<std::optional<PreviewPlane>()>& planeOf, Comm& comm,
                         Executor& executor, bool tortuosityWanted) {
    // The tortuosity over the reference map only when a volume of it is wanted; the
    // preview's pixels take theirs from the two maps otherwise.
    const bool inPlace = tortuosityWanted || static_cast<bool>(sink);
    if (inPlace) TortuosityInPlace(ws, inPhase, seed, g, executor);
    PointOutputs out;
    if (sink) {
        // The reference map handed over already holds tortuosity, all zeros in the slab's own rows
        // for a point outside, which also gets no geodesic map. A sink that returns false only
        // marks filesFailed; the preview is still made.
        const SlabPointMaps maps{k,
                                 inPhase,
                                 &ws.reference,
                                 inPhase ? &ws.geodesic : nullptr,
                                 RowBox{g.firstRow, g.firstRow + g.rows, 0, g.Z},
                                 g.haloBefore,
                                 &points,
                                 &s};
        out.filesFailed = !sink(maps);
    }
    // Once the map is overwritten its value is the answer, and taking the ratio again would divide
    // by a tortuosity instead of a distance.
    const std::function<double(std::int64_t)> tortuosity = [&](std::int64_t w) {
        if (inPlace) return ws.reference.Data[w];
        if (!inPhase) return 0.0;
        return w == seed ? 1.0 : VoxelTortuosity(ws.geodesic.Data[w], ws.reference.Data[w]);
    };
    // Preview gathers pixels from all slabs of the group, so planeOf must give the same plane, or
    // none, at each of them.
    if (const std::optional<PreviewPlane> plane = planeOf())
        out.preview = Preview(s, g, *plane, comm, tortuosity);
    return out;
}

// Point k's row of both tables at slab 0: each slab's distances at the points in its
// rows, in point order (0 on the diagonal, and over the row of a point outside).
void FillPairRow(const StartingPoints& points, std::int32_t k, bool inPhase,
                 const std::vector<std::vector<std::int32_t>>& pointsOf, const SlabGeometry& g,
                 const Workspace& ws, Comm& comm, double* geodesic, double* reference) {
    const int me = comm.Rank();
    const auto distances = [&](const std::vector<std::int32_t>& js) {
        // The two distances of a point sit side by side: for js = {1, 4} the buffer is geodesic 1,
        // reference 1, geodesic 4, reference 4.
        std::vector<double> d(2 * js.size(), 0.0);
        for (std::size_t i = 0; i < js.size(); ++i) {
            // k counts from 1 and js from 0. The point's own entry keeps the zeros the buffer
            // started with.
            if (js[i] == k - 1) continue;
            const std::int64_t v = g.Local(points.voxels[static_cast<std::size_t>(js[i])]);
            d[2 * i] = ws.geodesic.Data[v];
            d[2 * i + 1] = ws.reference.Data[v];
        }
        return d;
    };
    // Cleared ahead of the return for a point outside, so that its rows are zeros and not
    // leftovers. Only slab 0 touches the two row pointers.
    if (me == 0) {
        std::fill_n(geodesic, points.count, 0.0);
        std::fill_n(reference, points.count, 0.0);
    }
    if (!inPhase) return;
    const std::vector<std::int32_t>& mine = pointsOf[static_cast<std::size_t>(me)];
    if (me != 0) {
        if (!mine.empty()) comm.SendValues(0, distances(mine));
        return;
    }
    // Slabs without points send nothing and are skipped here by the same list, so no receive is
    // left waiting.
    for (int s = 0; s < comm.Size(); ++s) {
        const std::vector<std::int32_t>& js = pointsOf[static_cast<std::size_t>(s)];
        if (js.empty()) continue;
        std::vector<double> d;
        if (s == 0) {
            d = distances(js);
        } else {
            d.assign(2 * js.size(), 0.0);
            comm.ReceiveValues(s, d);
        }
        for (std::size_t i = 0; i < js.size(); ++i) {
            geodesic[js[i]] = d[2 * i];
            reference[js[i]] = d[2 * i + 1];
        }
    }
}

// Adds one point's tortuosity onto the sums, reading both maps as distances. Threads split the
// work by planes, so no two write the same voxel, and each voxel's additions follow the order of
// the calls.
void Accumulate(const Workspace& ws, std::int64_t seed, const SlabGeometry& g, Volume<double>& sum,
                CountMap& count, Executor& executor) {
    std::visit(
        [&](auto& c) {
            ForParts(
                executor, g.Z,
                [&](std::int64_t z0, std::int64_t z1, int) {
                    for (std::int64_t z = z0; z < z1; ++z) {
                        // The maps and the sums are laid out differently, so each plane needs a
                        // start in both.
                        const std::int64_t at = g.PlaneStart(z), own = g.OwnStart(z);
                        AccumulateTortuosity(ws.geodesic.data() + at, ws.reference.data() + at,
                                             sum.data() + own, c.data() + own, 0, g.rows * g.W,
                                             seed >= 0 ? seed - at : -1);
                    }
                },
                PlanesWorthAThread(g));
        },
        count);
}

std::optional<PreviewPlane> SharePlane(Comm& comm, std::optional<PreviewPlane> plane) {
    // Three values are sent even when there is no plane, the first telling whether the others
    // count, so every process shares a buffer of the same length. Only the plane passed at rank 0
    // matters.
    std::vector<std::int32_t> v{plane ? 1 : 0, plane ? plane->plane : 0, plane ? plane->axis : 0};
    AllShareFrom(comm, v, 0);
    if (v[0] == 0) return std::nullopt;
    return PreviewPlane{v[1], v[2]};
}

}  // namespace point_steps

}  // namespace tort
