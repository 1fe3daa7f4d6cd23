/*
 * Turns what a measurement found into notices, drawn from the input's levels, the starting points
 * and the sweeps of each point's maps. Each function reads only its arguments and returns an empty
 * list when there is nothing to say. Measure gathers them in that order, the sweeps last, since
 * they need the points' results and pair tables.
 */
#include "measure/notices.hpp"

#include <algorithm>
#include <cmath>

namespace tort {

std::vector<Notice> LevelNotices(const LevelInterpretation& l) {
    std::vector<Notice> notices;
    if (l.phaseFraction < kSmallPhase) {
        Notice n;
        n.kind = Notice::Kind::SmallPhase;
        n.fraction = l.phaseFraction;
        notices.push_back(n);
    }
    if (l.chosen && !l.phaseRange && l.levelCount > 4) {
        Notice n;
        n.kind = Notice::Kind::UnsegmentedPhase;
        n.levels = l.levelCount;
        n.moreLevels = l.moreLevels;
        n.level = l.phase.empty() ? 0 : l.phase.front();
        n.fraction = l.phaseFraction;
        notices.push_back(n);
    }
    if (!l.chosen && !l.sampleMask && l.found.size() == 2 && l.phaseFraction > 0.5) {
        Notice n;
        n.kind = Notice::Kind::MostlyPhase;
        // Names the level that was not taken as the phase: found levels 0 and 255 with phase 255
        // give 0.
        n.level = l.found.front() == l.phase.front() ? l.found.back() : l.found.front();
        n.fraction = l.phaseFraction;
        notices.push_back(n);
    }
    return notices;
}

std::vector<Notice> PointNotices(const StartingPoints& points) {
    const auto outside =
        static_cast<std::int64_t>(std::count(points.inPhase.begin(), points.inPhase.end(), 0));
    if (outside == 0) return {};
    Notice n;
    n.kind = Notice::Kind::PointsOutside;
    n.count = outside;
    n.of = points.count;
    n.turnedRound = points.lookTurnedRound;
    return {n};
}

std::vector<Notice> SweepNotices(const std::vector<PointResult>& points, const PairTables& tables) {
    Notice n;
    n.kind = Notice::Kind::MapsStillChanging;
    for (const PointResult& p : points) {
        if (!p.inside) continue;
        // Two maps a point: three inside points with one unsettled map give 1 of 6.
        n.of += 2;
        n.count += (p.geodesic.stillChanging ? 1 : 0) + (p.reference.stillChanging ? 1 : 0);
    }
    if (n.count == 0) return {};
    const auto N = static_cast<std::int32_t>(points.size());
    for (std::int32_t i = 0; i < N; ++i)
        for (std::int32_t j = i + 1; j < N; ++j) {
            const PointResult& a = points[static_cast<std::size_t>(i)];
            const PointResult& b = points[static_cast<std::size_t>(j)];
            if (!a.inside || !b.inside) continue;
            // When only reference maps still change, the notice keeps its count but no pair adds
            // to it.
            if (!a.geodesic.stillChanging && !b.geodesic.stillChanging) continue;
            const double g = tables.geodesic(i, j), h = tables.geodesic(j, i);
            if ((g == 0.0) != (h == 0.0)) ++n.oneSided;
            // A zero in either direction gives no ratio; otherwise 10 one way and 8 back give 2 /
            // 10 = 0.2.
            if (g == 0.0 || h == 0.0) continue;
            n.largest = std::max(n.largest, std::abs(g - h) / std::max(g, h));
        }
    return {n};
}

}  // namespace tort
