// The per-point loop of a measurement: for every starting point in order, its geodesic
// map in the phase and its reference map, its rows of the pair tables and its share of
// the sum and count maps; the observer follows it (console lines, files, previews).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/executor.hpp"
#include "common/stop_flag.hpp"
#include "distance/steps.hpp"
#include "distance/weight_sets.hpp"
#include "image/containers.hpp"
#include "measure/count_map.hpp"
#include "measure/input.hpp"
#include "measure/observer.hpp"
#include "measure/point_result.hpp"
#include "measure/point_schedule.hpp"
#include "measure/starting_points.hpp"

namespace tort {

// The transforms' settings: the host's sweep pairs per map (the command line and the
// Python package may ask for others), and the weights.
constexpr std::int32_t kSweepPairs = 10;
constexpr RealWeights kWeights = RealWeights::Euclidean;

struct LoopResult {
    Volume<double> sum;  // sum of the points' tortuosity per voxel
    CountMap count;      // points that reached each voxel
    PairTables tables;
    std::vector<PointResult> points;
    std::int32_t outCount = 0;   // points outside the phase
    std::int32_t stoppedAt = 0;  // the point abandoned when a stop was asked for; 0: none
};

// Tables for N points (OutOfMemory names them when they do not fit); their values unset.
PairTables MakePairTables(std::int32_t N);

// The top-left n x n of both tables.
PairTables LeadingTables(const PairTables& tables, std::int32_t n);

// A point measured elsewhere, heard at the reporting process in point order: its result
// (its points outside before it taken from outCount, which it raises when it is outside),
// its rows of the tables (rows: the geodesic row of N, then the reference row), its
// report; the observer hears it as if it were measured here, and done receives it.
void HearPoint(PointReport report, const double* rows, std::int32_t N, MeasureObserver& observer,
               PairTables& tables, std::vector<PointResult>& done, std::int32_t& outCount);

// Rounds of points: the tables of `before` points grown to N (the earlier rows keep their
// columns, the new points' rows come whole); and once the new points are measured up to
// `measured`, a pair across rounds taking its distances from the later point's map (the
// earlier maps are gone: the same path lengths, up to the rounding of their sums).
void GrowTables(PairTables& tables, std::int32_t before, std::int32_t N);
void PairsAcrossRounds(PairTables& tables, std::int32_t before, std::int32_t measured);

// Allocates the accumulators (OutOfMemory names them when they do not fit), then visits
// every point, the executor's threads running the two maps of a point side by side and
// sharing the accumulation; the results are the same bytes with any number of threads.
// stop (optional): once set, the loop ends at the next point boundary or sweep
// boundary, abandoning the current point (stoppedAt); what it returns then holds the
// points done before. schedule (optional): the points spread over processes, every
// process calling the loop with the same input and points; only the reporting process's
// result holds the maps and tables (a stop is for one process only and is not polled).
// maxPairs: the sweep pairs each map may take; steps: the steps of both maps.
// The loop in rounds: each round measures the points appended since the last one, adding
// to the same sum and count maps in point order. A pair of points of different rounds
// takes its distances from the later point's map, in both tables. One process only.
class PointRounds {
  public:
    // Accumulators for up to mostPoints points (OutOfMemory names them when they do not fit).
    PointRounds(const MeasureInput& input, std::int32_t mostPoints, Executor& executor);
    ~PointRounds();
    PointRounds(const PointRounds&) = delete;
    PointRounds& operator=(const PointRounds&) = delete;

    // Measures the points of points after those measured so far (points holds them first,
    // in the same order); false when a stop ended the round (Current().stoppedAt).
    bool Measure(const StartingPoints& points, MeasureObserver& observer, const StopFlag* stop,
                 std::int32_t maxPairs, const Steps& steps);
    // The tables and the points so far (the maps are taken at the end).
    const LoopResult& Current() const { return r_; }
    LoopResult Take() &&;

  private:
    const MeasureInput& input_;
    Executor& executor_;
    std::unique_ptr<MapAccumulator> maps_;
    LoopResult r_;
    std::int32_t measured_ = 0;
};

LoopResult RunPointLoop(const MeasureInput& input, const StartingPoints& points, Executor& executor,
                        MeasureObserver& observer, const StopFlag* stop = nullptr,
                        PointSchedule* schedule = nullptr, std::int32_t maxPairs = kSweepPairs,
                        const Steps& steps = {});

}  // namespace tort
