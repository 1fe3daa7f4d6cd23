// How a front door follows a measurement at its reporting process: the stages as they
// begin (the host prints a line for each), what the grey levels were taken to mean, each
// point as it is measured, and the preview it wants of each point. Every call comes from
// the thread that called Measure; an exception thrown here leaves the measurement there,
// with nothing half done (containers free themselves). The other processes of a run have
// a silent observer (this class as it is); their answers count for nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "image/axis.hpp"
#include "measure/levels.hpp"
#include "measure/notices.hpp"
#include "measure/point_result.hpp"

namespace tort {

struct MeasureInput;
struct StartingPoints;
struct AxisResult;
struct FinalStatistics;

// A round of points measured toward a target width of the interval of the M-scalar.
struct RoundReport {
    std::int32_t round = 0;                       // 1-based
    std::int32_t points = 0;                      // measured so far
    const FinalStatistics* statistics = nullptr;  // of those points
    double target = 0.0;                          // the width asked for
    bool last = false;  // the interval is narrow enough, or no point is left to draw
};

enum class MeasureStage {
    Tests,          // the grey levels and the size
    PreProcessing,  // the centre of mass and the crop follow
    CentreOfMass,
    Cut,
    StartingPoints,  // the front door's point source
    Parts,           // the parts of the phase that hold points (asked for by the options)
    Axes,            // the tortuosity along the axes (asked for by the options)
};

class MeasureObserver {
  public:
    virtual ~MeasureObserver() = default;

    virtual void StageStarted(MeasureStage /*stage*/) {}
    // The levels passed the checks: what they were taken to mean, and what that is worth a
    // word for (LevelNotices). False declines them: the measurement ends here (Refusal
    // LevelsDeclined).
    virtual bool LevelsRead(const LevelInterpretation& /*levels*/,
                            const std::vector<Notice>& /*notices*/) {
        return true;
    }
    // The input is checked and cropped.
    virtual void InputReady(const MeasureInput& /*input*/) {}
    // Before the first point; false ends the measurement here (Refusal NoStartingPoint).
    virtual bool PointsReady(const MeasureInput& /*input*/, const StartingPoints& /*points*/) {
        return true;
    }

    // The point loop. With groups, each point is heard once its round is done.
    virtual void PointStarted(std::int32_t /*k*/) {}
    virtual void GeodesicStarted(std::int32_t /*k*/) {}
    virtual void ReferenceStarted(std::int32_t /*k*/) {}
    // The preview slice wanted of the point(s) just measured, if any.
    virtual std::optional<PreviewPlane> PreviewWanted() { return std::nullopt; }
    // After the point's row of the tables and its accumulation, in point order.
    virtual void PointMeasured(const PointReport& /*report*/, const PairTables& /*tables*/) {}

    // Rounds of points: after each round, its statistics; then, unless it was the last,
    // the points of the next round were appended (points).
    virtual void RoundMeasured(const RoundReport& /*report*/) {}
    virtual void PointsAdded(const StartingPoints& /*points*/) {}

    // Before the points: the points (1-based) inside the phase whose part touches no face
    // of the volume, when they were looked for and there are some.
    virtual void PointsInIsolatedParts(const std::vector<std::int32_t>& /*points*/) {}

    // The axes alone (no point to measure), once they are checked: false ends the
    // measurement here (Refusal AxesDeclined).
    virtual bool AxesAloneReady(const MeasureInput& /*input*/) { return true; }
    // The tortuosity along the axes, axis by axis (its maps, when asked for, go to the
    // request's sink).
    virtual void AxisStarted(Axis /*axis*/, std::int64_t /*planes*/) {}
    virtual void AxisMeasured(const AxisResult& /*result*/) {}
};

}  // namespace tort
