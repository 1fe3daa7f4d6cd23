// The per-point loop of a measurement: for every starting point in order, its geodesic
// map in the phase and its reference map, its rows of the pair tables and its share of
// the sum and count maps. A front door follows the loop through a PointObserver, which
// sees each point's maps while they are valid (to write files or draw previews).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "distance/point_maps.hpp"
#include "image/containers.hpp"
#include "measure/count_map.hpp"
#include "measure/input.hpp"
#include "measure/starting_points.hpp"

namespace tort {

// The transforms' fixed settings.
constexpr std::int32_t kSweepPairs = 10;
constexpr RealWeights kWeights = RealWeights::Euclidean;

struct PointResult {
    std::int32_t k = 0;               // 1-based point number
    std::int32_t u = 0;               // its voxel in the cropped volume
    bool inside = false;              // in the phase; a point outside has no maps and a zero row
    std::int32_t outBefore = 0;       // points outside the phase met before this one
    TimedSweeps geodesic, reference;  // pairs, convergence and seconds of each map
};

// The maps of the point just visited, valid during the observer's call. For a point
// outside the phase geo and ref are null and the tortuosity is 0 everywhere.
struct PointMaps {
    std::int32_t k = 0;
    std::int32_t u = 0;
    const Volume<double>* geo = nullptr;
    const Volume<double>* ref = nullptr;
    double maxTortuosity = 0.0;  // largest tortuosity the point added to the sum map

    bool InPhase() const { return geo != nullptr; }
    // The tortuosity of the point at voxel w, as the loop accumulates it.
    double Tortuosity(std::int64_t w) const;
};

// Geodesic (geodesic) and reference (reference) distances between every pair of
// points, N x N, row k - 1 holding the distances from point k.
struct PairTables {
    Image<double> geodesic;
    Image<double> reference;
};

class PointObserver {
  public:
    virtual ~PointObserver() = default;
    virtual void PointStarted(std::int32_t /*k*/) {}
    virtual void GeodesicStarted(std::int32_t /*k*/) {}
    virtual void ReferenceStarted(std::int32_t /*k*/) {}
    // After the point's row of the tables and its accumulation.
    virtual void PointMeasured(const PointResult& /*result*/, const PointMaps& /*maps*/,
                               const PairTables& /*tables*/) {}
};

struct LoopResult {
    Volume<double> sum;  // sum of the points' tortuosity per voxel
    CountMap count;      // points that reached each voxel
    PairTables tables;
    std::vector<PointResult> points;
    std::int32_t outCount = 0;   // points outside the phase
    std::int32_t stoppedAt = 0;  // the point abandoned when a stop was asked for; 0: none
};

// Allocates the accumulators (OutOfMemory names them when they do not fit), then visits
// every point. threads >= 2 lets the two maps of a point run side by side, each shared
// by several threads, and shares the accumulation; the results are the same bytes with
// any number of threads. stop (optional): once set, the loop ends at the next point
// boundary or sweep boundary, abandoning the current point (stoppedAt); what it returns
// then holds the points done before.
LoopResult RunPointLoop(const MeasureInput& input, const StartingPoints& points, Executor& executor,
                        PointObserver& observer, const StopFlag* stop = nullptr);

// One point at a time, as RunPointLoop measures each: for a front door that hands the
// points out itself (to other processes) and accumulates them its own way. The maps are
// the same bytes as the loop's.
class SinglePointMeasurer {
  public:
    SinglePointMeasurer(const MeasureInput& input, Executor& executor);
    ~SinglePointMeasurer();
    SinglePointMeasurer(const SinglePointMeasurer&) = delete;
    SinglePointMeasurer& operator=(const SinglePointMeasurer&) = delete;

    // Point k at voxel u: its maps (none outside the phase) with the timings in result.
    // The maps stay valid until the next call.
    PointMaps Measure(std::int32_t k, std::int32_t u, PointResult& result);
    // The reference map's volume, free for the caller once it has read the point's maps.
    Volume<double>& ReferenceScratch();

  private:
    struct Workspace;
    const MeasureInput& input_;
    Executor& executor_;
    std::unique_ptr<Workspace> ws_;
};

}  // namespace tort
