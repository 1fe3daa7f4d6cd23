// The steps of one point over the slabs of a group (slab_point_loop.hpp): both maps swept
// through the seams, the point's row of the pair tables and its preview at slab 0, its
// tortuosity over the slab's own rows and its share of the sum and count maps.
#pragma once

#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <vector>

#include "common/out_of_memory.hpp"
#include "common/refusal.hpp"
#include "common/stop_flag.hpp"
#include "distance/point_maps.hpp"
#include "distance/steps.hpp"
#include "image/containers.hpp"
#include "image/volume_view.hpp"
#include "measure/count_map.hpp"
#include "measure/observer.hpp"
#include "measure/point_result.hpp"
#include "measure/slab_comm.hpp"
#include "measure/slab_geometry.hpp"
#include "measure/slab_input.hpp"
#include "measure/slab_point_loop.hpp"
#include "measure/starting_points.hpp"

namespace tort::slab_steps {

// A point's maps over the slab's volumes, halo rows included.
struct Workspace {
    Volume<double> geodesic, reference;
};

// The points (0-based) in each slab's rows, in point order.
std::vector<std::vector<std::int32_t>> PointsOfSlabs(const StartingPoints& points,
                                                     const SlabGeometry& g);

// Sum and count maps of W x rows x Z voxels for up to mostPoints points, all 0.
void AllocateSums(Volume<double>& sum, CountMap& count, std::int64_t W, std::int64_t rows,
                  std::int64_t Z, std::int32_t mostPoints);

// A map from the seed (a voxel of the slab's volumes, or -1 in another slab's), swept with
// the slabs of comm; its own seconds.
Checked<TimedSweeps> Sweep(const SlabInput& s, const SlabGeometry& g, std::int64_t seed,
                           VolumeView<const unsigned char> domain, Volume<double>& map,
                           std::int32_t maxPairs, const Steps& steps, const StopFlag* stop,
                           SlabComm& comm);

// A point's two maps over the slabs of comm from its seed (its voxel in this slab's
// volumes, or -1 in another's): the geodesic map in the phase, then the reference map (in
// the sample mask, or unobstructed), the observer (optional) told as each starts; none
// when a stop ended them.
struct PointSweeps {
    TimedSweeps geodesic, reference;
};
std::optional<PointSweeps> SweepPoint(const SlabInput& s, const SlabGeometry& g, std::int32_t k,
                                      std::int64_t seed, Workspace& ws, std::int32_t maxPairs,
                                      const Steps& steps, const StopFlag* stop, SlabComm& comm,
                                      MeasureObserver* observer);

// The end of a point, its row of the tables and its sums taken: its tortuosity over the
// reference map, its own files (the sink: slab 0's word whether they failed), then its
// preview at slab 0 on the plane planeOf() gives (at every slab) once the files are
// written.
struct PointOutputs {
    bool filesFailed = false;
    std::optional<Image<double>> preview;
};
PointOutputs FinishPoint(const SlabInput& s, const SlabGeometry& g, std::int32_t k, bool inPhase,
                         std::int64_t seed, Workspace& ws, const StartingPoints& points,
                         const SlabPointSink& sink,
                         const std::function<std::optional<PreviewPlane>()>& planeOf,
                         SlabComm& comm);

// Point k's row of both tables at slab 0 of comm (geodesic, reference: its rows there,
// null elsewhere): each slab's distances at the points in its rows (pointsOf), in point
// order; 0 on the diagonal, and over the row of a point outside the phase.
void FillPairRow(const StartingPoints& points, std::int32_t k, bool inPhase,
                 const std::vector<std::vector<std::int32_t>>& pointsOf, const SlabGeometry& g,
                 const Workspace& ws, SlabComm& comm, double* geodesic, double* reference);

// The point added into the slab's own rows of the sum and count maps, plane by plane.
void Accumulate(const Workspace& ws, std::int64_t seed, const SlabGeometry& g, Volume<double>& sum,
                CountMap& count);

// The point's tortuosity over the slab's own rows, written over its reference map (read
// before it is written): PointMaps::Tortuosity at every voxel, 0 for a point outside.
void TortuosityInPlace(Workspace& ws, bool inPhase, std::int64_t seed, const SlabGeometry& g);

// Slab 0's plane, at every slab.
std::optional<PreviewPlane> SharePlane(SlabComm& comm, std::optional<PreviewPlane> plane);

// The preview slice at slab 0 (PreviewSlice of the whole volume, from the tortuosity over
// the reference map), each slab's pixels handed over in pixel order; none elsewhere.
std::optional<Image<double>> Preview(const SlabInput& s, const SlabGeometry& g, const Workspace& ws,
                                     const PreviewPlane& p, SlabComm& comm);

template <class T>
void Allocate(Volume<T>& v, std::int64_t W, std::int64_t H, std::int64_t Z, const char* what) {
    try {
        Resize(v, W, H, Z);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory(what);
    }
}

}  // namespace tort::slab_steps
