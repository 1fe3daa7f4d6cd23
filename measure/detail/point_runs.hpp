// What every measurement of points does alike, over the whole volume or its slabs: rounds
// of points toward a target width, and the points a stop leaves.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "measure/measure.hpp"
#include "measure/observer.hpp"
#include "measure/point_result.hpp"
#include "measure/starting_points.hpp"
#include "measure/statistics.hpp"

namespace tort {

// The points that rounds may take, in the order to take them: all the source gave.
struct Candidates {
    std::vector<std::int64_t> voxels;
    std::vector<std::uint8_t> inPhase;
};

// The candidates of points (their inPhase flags set), which keep the first round's size.
Candidates FirstRound(StartingPoints& points, std::int32_t size);

// Rounds of points from the candidates (points holds the first round) until the interval
// of the M-scalar of the points with pairs is narrower than the width, or no candidate is
// left. measure(points) measures the points appended since the last round (false: a stop
// ended it); statistics(points) gives the statistics of the points so far where they are
// made (none elsewhere: the observer hears them where they are); last(yes) gives the word
// of the process that made them, at every process. done receives the last round's
// statistics.
template <class MeasureRound, class StatisticsNow, class Last>
void MeasureInRounds(const Candidates& candidates, StartingPoints& points,
                     const MeasureOptions::Rounds& asked, MeasureObserver& observer,
                     MeasureRound&& measure, StatisticsNow&& statistics, Last&& lastOf,
                     std::optional<FinalStatistics>& done, std::int32_t& rounds) {
    const auto total = static_cast<std::int32_t>(candidates.voxels.size());
    for (std::int32_t round = 1;; ++round) {
        if (!measure(points)) break;
        rounds = round;
        bool last = points.count >= total;
        std::optional<FinalStatistics> stats = statistics(points);
        if (stats) {
            last = last || (stats->interval &&
                            stats->interval->upper - stats->interval->lower < asked.width);
            observer.RoundMeasured({round, points.count, &*stats, asked.width, last});
        }
        if (lastOf(last)) {
            done = std::move(stats);
            break;
        }
        const std::int32_t next = std::min(total, points.count + asked.size);
        points.voxels.assign(candidates.voxels.begin(), candidates.voxels.begin() + next);
        points.inPhase.assign(candidates.inPhase.begin(), candidates.inPhase.begin() + next);
        points.count = next;
        observer.PointsAdded(points);
    }
}

// After the points: a stop that keeps the statistics of the points done before it (and
// a point done) cuts the points and the tables (where they are held: not null) to those,
// as a run of those points alone, and drops the last round's statistics. Whether the
// statistics and the mean map are made.
bool KeepPointsDone(std::int32_t stoppedAt, bool statisticsWhenStopped, StartingPoints& points,
                    PairTables* tables, std::optional<FinalStatistics>& done);

}  // namespace tort
