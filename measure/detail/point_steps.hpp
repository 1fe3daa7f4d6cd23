// The steps of one point over the slabs of a group (point_loop.hpp): both maps swept
// through the seams, the point's row of the pair tables and its preview at the group's
// slab 0, its tortuosity over the slab's own rows and its share of the sum and count maps;
// and the pair tables as the points come.
#pragma once

#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <vector>

#include "common/comm.hpp"
#include "common/executor.hpp"
#include "common/out_of_memory.hpp"
#include "common/refusal.hpp"
#include "common/stop_flag.hpp"
#include "distance/point_maps.hpp"
#include "distance/steps.hpp"
#include "distance/weight_sets.hpp"
#include "image/containers.hpp"
#include "measure/detail/count_map.hpp"
#include "measure/detail/geometry.hpp"
#include "measure/input.hpp"
#include "measure/map_sinks.hpp"
#include "measure/observer.hpp"
#include "measure/point_result.hpp"
#include "measure/starting_points.hpp"

namespace tort {

// The weights of every map of a measurement.
constexpr RealWeights kWeights = RealWeights::Euclidean;

// Tables for N points (OutOfMemory names them when they do not fit); their values unset.
PairTables MakePairTables(std::int32_t N);

// The top-left n x n of both tables.
PairTables LeadingTables(const PairTables& tables, std::int32_t n);

// Rounds of points: the tables of `before` points grown to N (the earlier rows keep their
// columns, the new points' rows come whole); and once the new points are measured up to
// `measured`, a pair across rounds taking its distances from the later point's map (the
// earlier maps are gone: the same path lengths, up to the rounding of their sums).
void GrowTables(PairTables& tables, std::int32_t before, std::int32_t N);
void PairsAcrossRounds(PairTables& tables, std::int32_t before, std::int32_t measured);

// A point measured elsewhere, heard at the reporting process in point order: its result
// (its points outside before it taken from outCount, which it raises when it is outside),
// its rows of the tables (rows: the geodesic row of N, then the reference row), its
// report; the observer hears it as if it were measured here, and done receives it.
void HearPoint(PointReport report, const double* rows, std::int32_t N, MeasureObserver& observer,
               PairTables& tables, std::vector<PointResult>& done, std::int32_t& outCount);

namespace point_steps {

// A point's maps over the slab's volumes, halo rows included.
struct Workspace {
    Volume<double> geodesic, reference;
};

// The points (0-based) in each slab's rows, in point order.
std::vector<std::vector<std::int32_t>> PointsOfSlabs(const StartingPoints& points,
                                                     const SlabGeometry& g);

// Sum and count maps of W x rows x Z voxels for up to mostPoints points, all 0 (the
// executor's threads share the first touch).
void AllocateSums(Volume<double>& sum, CountMap& count, std::int64_t W, std::int64_t rows,
                  std::int64_t Z, std::int32_t mostPoints, Executor& executor);

// A point's two maps over the slabs of comm from its seed (its voxel in this slab's
// volumes, or -1 in another's): the geodesic map in the phase and the reference map (in
// the sample mask, or unobstructed), by the executor's threads; the observer (optional)
// told as each starts; none when a stop ended them.
std::optional<PointMapTimings> SweepPoint(const MeasureInput& s, const SlabGeometry& g,
                                          std::int32_t k, std::int64_t seed, Workspace& ws,
                                          std::int32_t maxPairs, const Steps& steps,
                                          const StopFlag* stop, Comm& comm, Executor& executor,
                                          MeasureObserver* observer);

// The end of a point, its row of the tables and its sums taken: its tortuosity over the
// reference map when a volume of it is wanted (tortuosityWanted, or a sink), its own files
// (the sink, when there is one: slab 0's word whether they failed), then its preview at
// slab 0 on the plane planeOf() gives (at every slab) once the files are written.
struct PointOutputs {
    bool filesFailed = false;
    std::optional<Image<double>> preview;
};
PointOutputs FinishPoint(const MeasureInput& s, const SlabGeometry& g, std::int32_t k, bool inPhase,
                         std::int64_t seed, Workspace& ws, const StartingPoints& points,
                         const PointMapsSink& sink,
                         const std::function<std::optional<PreviewPlane>()>& planeOf, Comm& comm,
                         Executor& executor, bool tortuosityWanted);

// Point k's row of both tables at slab 0 of comm (geodesic, reference: its rows there,
// null elsewhere): each slab's distances at the points in its rows (pointsOf), in point
// order; 0 on the diagonal, and over the row of a point outside the phase.
void FillPairRow(const StartingPoints& points, std::int32_t k, bool inPhase,
                 const std::vector<std::vector<std::int32_t>>& pointsOf, const SlabGeometry& g,
                 const Workspace& ws, Comm& comm, double* geodesic, double* reference);

// The point added into the slab's own rows of the sum and count maps, the planes shared
// by the executor's threads (each voxel gets the one addition, whatever the split).
void Accumulate(const Workspace& ws, std::int64_t seed, const SlabGeometry& g, Volume<double>& sum,
                CountMap& count, Executor& executor);

// Slab 0's plane, at every slab.
std::optional<PreviewPlane> SharePlane(Comm& comm, std::optional<PreviewPlane> plane);

template <class T>
void Allocate(Volume<T>& v, std::int64_t W, std::int64_t H, std::int64_t Z, const char* what) {
    try {
        Resize(v, W, H, Z);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory(what);
    }
}

}  // namespace point_steps

}  // namespace tort
