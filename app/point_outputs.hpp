// What the host sees of each point: its console and report lines, its own files and the
// preview slice, written as the library's loop reports the point.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>

#include "app/host_run.hpp"
#include "app/input_stages.hpp"
#include "app/progress_line.hpp"
#include "app/reporter.hpp"
#include "measure/point_loop.hpp"

namespace tort {

// The preview slice of a point's tortuosity map: the plane p along axis of the cropped
// volume, with the markers for voxels outside the phase and phase voxels without
// tortuosity. A plane or axis outside the volume gives a single 0.0 pixel.
Image<double> PreviewSlice(const MeasureInput& in, const PointMaps& maps, std::int32_t p,
                           std::int32_t axis);

// The name of point k's own file, or empty when the settings ask for none.
std::string PointFileName(const RunSettings& set, std::int32_t k);

// Writes the point's own file when the settings ask for one; an existing file is left
// alone. The name of a file that could not be written, if any.
std::optional<std::string> WritePointFile(const RunSettings& set, const HostInput& in,
                                          const PointMaps& maps);

class HostPointOutputs : public PointObserver {
  public:
    HostPointOutputs(const HostRun& run, Reporter& out, const HostInput& in)
        : run_(run),
          in_(in),
          plane_(run.settings.Plan3D),
          axis_(run.settings.Axe3D),
          out_(out),
          progress_(!run.quiet) {
        out_.Attach(&progress_);
    }
    ~HostPointOutputs() override { Done(); }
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

  protected:
    // Where each point's preview and own files come from; a front door that measures
    // the points elsewhere hands over what was made there.
    // Sets plane_ and axis_ for the next preview: re-read for a volume.
    virtual void ReadPreviewPlane();
    virtual Image<double> PreviewOf(const PointMaps& maps);
    virtual std::optional<std::string> PointFilesOf(const PointMaps& maps);

    const HostRun& run_;
    const HostInput& in_;
    // The preview plane and axis as last read; the host may move them during the run.
    std::int32_t plane_, axis_;

  private:
    std::int32_t N() const { return in_.points.count; }
    void ReportTiming(const TimedSweeps& r);
    void ReportPairs(const PointResult& result, const PairTables& tables);
    void WritePreview(const PointMaps& maps);

    Reporter& out_;
    pugi::xml_document rereadDocument_;
    ProgressLine progress_;
    std::set<std::pair<std::int32_t, std::int32_t>> warnedPreviews_;  // plane and axis warned about
};

}  // namespace tort
