// The per-point loop over the processes of a run in groups (ProcessGroups): each group
// holds the whole volume in slabs and measures every G-th point, in rounds of G points,
// its slabs sweeping each point's two maps through their seams. Each process owns the
// sums of a band of its slab's rows. A group alone (G = 1, any number of slabs) adds each
// point into its band as soon as it is measured, the reporting process hearing it as it
// goes; otherwise, after a round, the processes that hold the same slab trade their
// points' tortuosity over one another's bands, and each adds the round's points into its
// band of the sum and count maps in point order, the reporting process (group 0's slab 0)
// then hearing the round's points in order. Either way every voxel gets the same
// additions, in the same order, as in one process, and every table row and preview is
// that of the whole volume.
#pragma once

#include <cstdint>
#include <vector>

#include "common/comm.hpp"
#include "common/executor.hpp"
#include "common/stop_flag.hpp"
#include "distance/steps.hpp"
#include "image/containers.hpp"
#include "measure/detail/count_map.hpp"
#include "measure/detail/geometry.hpp"
#include "measure/detail/point_steps.hpp"
#include "measure/input.hpp"
#include "measure/map_sinks.hpp"
#include "measure/observer.hpp"
#include "measure/point_result.hpp"
#include "measure/starting_points.hpp"

namespace tort {

// The band of a slab's own rows that group `group` of `groups` owns the sums of: rows
// [first, first + rows) of the cropped volume.
struct Band {
    std::int64_t first = 0, rows = 0;
};
inline Band BandOf(const MeasureInput& slab, int group, int groups) {
    const std::int64_t from = FirstRowOf(group, groups, slab.rows);
    return {slab.firstRow + from, FirstRowOf(group + 1, groups, slab.rows) - from};
}

struct LoopResult {
    Volume<double> sum;  // the process's band of rows (W x rows x Z)
    CountMap count;
    PairTables tables;                // at the reporting process only
    std::vector<PointResult> points;  // the points done, at the reporting process
    std::int32_t outCount = 0;
    std::int32_t stoppedAt = 0;  // the point a stop abandoned (every process alike); 0: none
};

class PointLoop {
  public:
    // Sums of the process's band for up to mostPoints points (OutOfMemory names them); the
    // executor's threads sweep the process's maps and share its passes over them.
    PointLoop(const MeasureInput& slab, std::int32_t mostPoints, ProcessGroups& groups,
              Executor& executor);
    // Measures the points after those measured so far (points holds them first, in the
    // same order, their inPhase set); false when a stop ended the round (a group alone
    // sees it at a point's start and at the end of a sweep pair, groups between rounds,
    // every process together). The observer is the reporting process's (silent
    // elsewhere); the sink is each group's own. A pair of points of different rounds takes
    // its distances from the later point's map.
    bool Measure(const StartingPoints& points, MeasureObserver& observer, const StopFlag* stop,
                 std::int32_t maxPairs, const Steps& steps, const PointMapsSink& sink);
    // The tables, the points' results and the counts at the reporting process; the band's
    // sums at every one.
    const LoopResult& Current() const { return r_; }
    LoopResult Take() && { return std::move(r_); }
    Band OwnBand() const { return band_; }

  private:
    // What the reporting process hears of a point measured by another group: its record,
    // then its rows of the tables and its preview's pixels.
    struct PointRecord {
        std::int32_t number = 0;
        std::int32_t geoPairs = 0, refPairs = 0;
        std::int32_t previewW = 0, previewH = 0;
        std::uint8_t inside = 0, geoChanging = 0, refChanging = 0, filesFailed = 0;
        double geoSeconds = 0.0, refSeconds = 0.0;
    };
    struct PointHeard {
        PointRecord record;
        std::vector<double> body;
    };
    // A round's work space: the points of each slab, the point's maps, and the buffers of
    // the trade over the bands, kept from round to round.
    struct Round {
        std::vector<std::vector<std::int32_t>> pointsOf;
        point_steps::Workspace ws;
        std::vector<std::vector<double>> out, in;
    };

    void MeasureAlone(const StartingPoints& points, std::int32_t before, MeasureObserver& observer,
                      const StopFlag* stop, std::int32_t maxPairs, const Steps& steps,
                      const PointMapsSink& sink);
    void MeasureInRounds(const StartingPoints& points, std::int32_t before,
                         MeasureObserver& observer, const StopFlag* stop, std::int32_t maxPairs,
                         const Steps& steps, const PointMapsSink& sink);
    PointHeard MeasureGroupsPoint(const StartingPoints& points, std::int32_t k0,
                                  const std::optional<PreviewPlane>& plane, std::int32_t maxPairs,
                                  const Steps& steps, const PointMapsSink& sink,
                                  const SlabGeometry& g, Round& round);
    void AddRound(const StartingPoints& points, std::int32_t k0, const SlabGeometry& g,
                  Round& round);
    void HearRound(const StartingPoints& points, std::int32_t k0, const PointHeard& mine,
                   MeasureObserver& observer);
    static PointRecord RecordOf(const PointResult& r, const point_steps::PointOutputs& outputs);
    static PointResult ResultOf(const PointRecord& p, const StartingPoints& points);

    const MeasureInput& slab_;
    ProcessGroups& groups_;
    Executor& executor_;
    Band band_;
    Volume<unsigned char> bandPhase_;  // the phase of the band's rows, with groups
    LoopResult r_;
    std::int32_t measured_ = 0;
};

}  // namespace tort
