// The point loop of a volume split into slabs of rows, one per process (slab_input.hpp):
// every slab sweeps its rows of both maps of each point through the seams
// (slab_transform.hpp), adds the point into its rows of the sum and count maps, and hands
// slab 0 the distances at the points in its rows (their rows of the pair tables) and its
// pixels of the preview. Every number is the one RunPointLoop gives for the whole volume.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/stop_flag.hpp"
#include "distance/steps.hpp"
#include "image/containers.hpp"
#include "image/row_box.hpp"
#include "measure/count_map.hpp"
#include "measure/observer.hpp"
#include "measure/point_result.hpp"
#include "measure/slab_comm.hpp"
#include "measure/slab_input.hpp"
#include "measure/starting_points.hpp"

namespace tort {

// A slab's part of a point's maps while the call lasts: the slab's volumes (halo rows
// included, as their owners hold them) of its tortuosity (0 for a point outside the
// phase) and of its geodesic map (unset outside the phase), whose own rows are box
// (rows and planes of the cropped volume) from row `first` of each plane on; and the
// points and the slab's input of the loop.
struct SlabPointMaps {
    std::int32_t number = 0;
    bool inPhase = false;
    const Volume<double>* tortuosity = nullptr;
    const Volume<double>* geodesic = nullptr;
    RowBox box;
    std::int64_t first = 0;
    const StartingPoints* points = nullptr;
    const SlabInput* slab = nullptr;
};
// Every slab calls it for every point; slab 0's answer says whether the point's own file
// could be written.
using SlabPointSink = std::function<bool(const SlabPointMaps&)>;

struct SlabLoopResult {
    Volume<double> sum;  // the slab's own rows (W x rows x Z)
    CountMap count;
    PairTables tables;                // at slab 0 only
    std::vector<PointResult> points;  // the points done (seconds of this slab's maps)
    std::int32_t outCount = 0;
    std::int32_t stoppedAt = 0;  // the point a stop abandoned (every slab alike); 0: none
};

// The loop in rounds (PointRounds over the slabs): each round measures the points
// appended since the last one, adding to the same sum and count maps in point order; a
// pair of points of different rounds takes its distances from the later point's map.
class SlabPointLoop {
  public:
    // Sum and count maps for up to mostPoints points (OutOfMemory names them).
    SlabPointLoop(const SlabInput& slab, std::int32_t mostPoints, SlabComm& comm);
    // The points of points after those measured so far (points holds them first, in the
    // same order), as RunPointLoopInSlabs measures them; false when a stop ended the round.
    bool Measure(const StartingPoints& points, MeasureObserver& observer, const StopFlag* stop,
                 std::int32_t maxPairs, const Steps& steps, const SlabPointSink& sink);
    const SlabLoopResult& Current() const { return r_; }
    SlabLoopResult Take() && { return std::move(r_); }

  private:
    const SlabInput& slab_;
    SlabComm& comm_;
    SlabLoopResult r_;
    std::int32_t measured_ = 0;
};

// Every slab calls it with the same points (their inPhase flags set for the whole volume)
// and settings. The observer (slab 0's; silent elsewhere) hears what RunPointLoop's hears,
// but KeepPointMaps: the point's files go to the sink instead. stop: seen at a point's
// start and at the end of a sweep pair, by every slab together. OutOfMemory names the
// maps that do not fit.
SlabLoopResult RunPointLoopInSlabs(const SlabInput& slab, const StartingPoints& points,
                                   SlabComm& comm, MeasureObserver& observer, const StopFlag* stop,
                                   std::int32_t maxPairs, const Steps& steps,
                                   const SlabPointSink& sink);

}  // namespace tort
