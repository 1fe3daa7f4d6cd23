/*
 * Cuts a run's starting points down to a leading part, either a first round of at most size points
 * or the points finished before a stop.
 */
#include "measure/detail/point_runs.hpp"

#include "measure/point_loop.hpp"

namespace tort {

Candidates FirstRound(StartingPoints& points, std::int32_t size) {
    // Taken before the cut, so the result still holds the candidates beyond the first round.
    Candidates all{points.voxels, points.inPhase};
    points.count = std::min(points.count, size);
    points.voxels.resize(static_cast<std::size_t>(points.count));
    points.inPhase.resize(static_cast<std::size_t>(points.count));
    return all;
}

bool KeepPointsDone(std::int32_t stoppedAt, bool statisticsWhenStopped, StartingPoints& points,
                    PairTables* tables, std::optional<FinalStatistics>& done) {
    if (stoppedAt == 0) return true;
    if (!statisticsWhenStopped || stoppedAt == 1) return false;
    // Point stoppedAt itself did not finish: a stop at 5 keeps points 1 to 4.
    const std::int32_t n = stoppedAt - 1;
    points.voxels.resize(static_cast<std::size_t>(n));
    points.inPhase.resize(static_cast<std::size_t>(n));
    points.count = n;
    if (tables) *tables = LeadingTables(*tables, n);
    done.reset();
    return true;
}

}  // namespace tort
