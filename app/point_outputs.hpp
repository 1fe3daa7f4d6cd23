// What the host sees of each point: its console and report lines, its own files and the
// preview slice, written as the library's loop reports the point.
#pragma once

#include <set>
#include <utility>

#include "app/host_run.hpp"
#include "app/input_stages.hpp"
#include "app/progress_line.hpp"
#include "app/reporter.hpp"
#include "measure/point_loop.hpp"

namespace tort {

class HostPointOutputs : public PointObserver {
  public:
    HostPointOutputs(const HostRun& run, Reporter& out, const HostInput& in)
        : run_(run),
          out_(out),
          in_(in),
          plane_(run.settings.Plan3D),
          axis_(run.settings.Axe3D),
          progress_(!run.quiet) {
        out_.Attach(&progress_);
    }
    ~HostPointOutputs() { Done(); }
    // The loop is over: the progress line goes.
    void Done() {
        out_.Attach(nullptr);
        progress_.Clear();
    }

    void PointStarted(std::int32_t k) override;
    void GeodesicStarted(std::int32_t k) override;
    void ReferenceStarted(std::int32_t k) override;
    void PointMeasured(const PointResult& result, const PointMaps& maps,
                       const PairTables& tables) override;

  private:
    std::int32_t N() const { return in_.points.nbStartPts; }
    void ReportTiming(const TimedSweeps& r);
    void ReportPairs(const PointResult& result, const PairTables& tables);
    void WritePointFiles(const PointMaps& maps);
    void WritePreview(const PointMaps& maps);

    const HostRun& run_;
    Reporter& out_;
    const HostInput& in_;
    // The preview plane and axis as last read; the host may move them during the run.
    std::int32_t plane_, axis_;
    pugi::xml_document rereadDocument_;
    ProgressLine progress_;
    std::set<std::pair<std::int32_t, std::int32_t>> warnedPreviews_;  // plane and axis warned about
};

}  // namespace tort
