// The point loop of a run split into slabs in groups (SlabGroups): each group holds the
// whole volume in slabs and measures every G-th point, so that the G groups measure G
// points at once, in rounds of G points. Each process owns the sums of a band of its
// slab's rows. After a round, the processes that hold the same slab trade their points'
// tortuosity over one another's bands, and each adds the round's points into its band of
// the sum and count maps in point order: every voxel gets the same additions, in the same
// order, as in one process. The reporting process (group 0's slab 0) then hears the
// round's points in order, each with its row of the pair tables and its preview, as
// RunPointLoop reports them.
#pragma once

#include <cstdint>

#include "common/stop_flag.hpp"
#include "distance/steps.hpp"
#include "image/containers.hpp"
#include "image/row_box.hpp"
#include "measure/observer.hpp"
#include "measure/slab_comm.hpp"
#include "measure/slab_input.hpp"
#include "measure/slab_point_loop.hpp"
#include "measure/starting_points.hpp"

namespace tort {

// The band of a slab's own rows that group `group` of `groups` owns the sums of: rows
// [first, first + rows) of the cropped volume.
struct Band {
    std::int64_t first = 0, rows = 0;
};
inline Band BandOf(const SlabInput& slab, int group, int groups) {
    const std::int64_t from = FirstRowOf(group, groups, slab.rows);
    return {slab.firstRow + from, FirstRowOf(group + 1, groups, slab.rows) - from};
}

class GroupPointLoop {
  public:
    // Sums of the process's band for up to mostPoints points (OutOfMemory names them).
    GroupPointLoop(const SlabInput& slab, std::int32_t mostPoints, SlabGroups& groups);
    // The points after those measured so far, as SlabPointLoop::Measure, in rounds of G;
    // the maps are swept to their end (a stop is seen between rounds). The observer is the
    // reporting process's (silent elsewhere); the sink is each group's own.
    bool Measure(const StartingPoints& points, MeasureObserver& observer, const StopFlag* stop,
                 std::int32_t maxPairs, const Steps& steps, const SlabPointSink& sink);
    // The tables, the points' results and the counts at the reporting process; the band's
    // sums at every one.
    const SlabLoopResult& Current() const { return r_; }
    SlabLoopResult Take() && { return std::move(r_); }
    Band OwnBand() const { return band_; }

  private:
    const SlabInput& slab_;
    SlabGroups& groups_;
    Band band_;
    Volume<unsigned char> bandPhase_;  // the phase of the band's rows
    SlabLoopResult r_;
    std::int32_t measured_ = 0;
};

}  // namespace tort
