// How a front door follows a measurement: the stages as they begin (the host prints a
// line for each), what the grey levels were taken to mean, each point as it is measured,
// and the outputs it wants of each point. Every call comes from the thread that called
// Measure or RunPointLoop; an exception thrown here leaves the measurement there, with
// nothing half done (containers free themselves).
#pragma once

#include <cstdint>
#include <optional>

#include "measure/levels.hpp"
#include "measure/point_result.hpp"

namespace tort {

struct MeasureInput;
struct StartingPoints;

enum class MeasureStage {
    Tests,          // the grey levels and the size
    PreProcessing,  // the centre of mass and the crop follow
    CentreOfMass,
    Cut,
    StartingPoints,  // the front door's point source
};

class MeasureObserver {
  public:
    virtual ~MeasureObserver() = default;

    virtual void StageStarted(MeasureStage /*stage*/) {}
    // The levels passed the checks: what they were taken to mean. False declines them:
    // the measurement ends here (Refusal LevelsDeclined).
    virtual bool LevelsRead(const LevelInterpretation& /*levels*/) { return true; }
    // Before the first point; false ends the measurement here (Refusal NoStartingPoint).
    virtual bool PointsReady(const MeasureInput& /*input*/, const StartingPoints& /*points*/) {
        return true;
    }

    // The point loop, on the process that reports.
    virtual void PointStarted(std::int32_t /*k*/) {}
    virtual void GeodesicStarted(std::int32_t /*k*/) {}
    virtual void ReferenceStarted(std::int32_t /*k*/) {}
    // On the process that measured point k, while its maps are valid: its own files.
    // False when one could not be written.
    virtual bool KeepPointMaps(const PointMaps& /*maps*/) { return true; }
    // The preview slice wanted of the point(s) just measured, if any.
    virtual std::optional<PreviewPlane> PreviewWanted() { return std::nullopt; }
    // After the point's row of the tables and its accumulation, in point order.
    virtual void PointMeasured(const PointReport& /*report*/, const PairTables& /*tables*/) {}
};

}  // namespace tort
