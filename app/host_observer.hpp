// What the host sees of a measurement: the stage lines, what the grey levels were taken
// to mean, and for each point its console and report lines and the preview slice (its own
// files are the request's sink's).
#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>

#include "app/host_run.hpp"
#include "app/interruption.hpp"
#include "app/progress_line.hpp"
#include "app/reporter.hpp"
#include "measure/measure.hpp"
#include "platform/console.hpp"

namespace tort {

// The report's line on how lengths are measured, when not in the host's steps.
void ReportSteps(Reporter& out, const RunSettings& settings);

class HostObserver final : public MeasureObserver {
  public:
    HostObserver(const HostRun& run, Reporter& out)
        : run_(run),
          out_(out),
          plane_{run.settings.previewPlane, run.settings.previewAxis},
          progress_(!run.quiet),
          pointLines_(!run.policy.pointLinesOnAsk || run.verbose || !platform::IsConsole(stdout)) {}
    ~HostObserver() override { Done(); }
    // The stage under way, or last begun.
    MeasureStage Stage() const { return stage_; }
    // The points are over: the progress line goes.
    void Done() {
        out_.Attach(nullptr);
        progress_.Clear();
    }

    void StageStarted(MeasureStage stage) override;
    bool LevelsRead(const LevelInterpretation& levels, const std::vector<Notice>& notices) override;
    bool PointsReady(const MeasureInput& input, const StartingPoints& points) override;
    void PointStarted(std::int32_t k) override;
    void GeodesicStarted(std::int32_t k) override;
    void ReferenceStarted(std::int32_t k) override;
    std::optional<PreviewPlane> PreviewWanted() override;
    void PointMeasured(const PointReport& report, const PairTables& tables) override;
    void PointsInIsolatedParts(const std::vector<std::int32_t>& points) override;
    void InputReady(const MeasureInput& input) override;
    bool AxesAloneReady(const MeasureInput& input) override;
    void AxisStarted(Axis axis, std::int64_t planes) override;
    void AxisMeasured(const AxisResult& result) override;
    void RoundMeasured(const RoundReport& report) override;
    void PointsAdded(const StartingPoints& points) override;

  private:
    std::int32_t N() const { return points_->count; }
    void ReportTiming(const TimedSweeps& r, bool reference);
    // A point's stage line: on the console unless the policy keeps it off a terminal.
    template <class... A>
    void PointLine(std::string_view pattern, const A&... args) const {
        if (pointLines_) out_.Console(pattern, args...);
    }
    // A stop asked for ends the run here, unless the points done are to give statistics
    // (the loop then stops itself at its next sweep or point).
    void StopHere(std::int32_t point) const {
        if (!run_.policy.statisticsWhenStopped) StopIfInterrupted(point);
    }
    void ReportPairs(const PointResult& result, const PairTables& tables);
    void WritePreview(const PointReport& report);
    bool OpenOutputs();
    void SayPointsOutsidePhase();
    bool WriteChosenPoints();

    const HostRun& run_;
    Reporter& out_;
    MeasureStage stage_ = MeasureStage::Tests;
    const MeasureInput* input_ = nullptr;
    const StartingPoints* points_ = nullptr;
    // The preview plane as last read; the host may move it during the run.
    PreviewPlane plane_;
    pugi::xml_document rereadDocument_;
    ProgressLine progress_;
    std::set<std::pair<std::int32_t, std::int32_t>> warnedPreviews_;  // plane and axis warned about
    bool pointLines_;  // each point's stage lines reach the console
};

}  // namespace tort
