// The points of a run spread over the processes of an MPI job (see PointSchedule): the
// data each round moves, and the run the reporting process sends the others. Only MPI's
// own calls are here; the loop does every addition.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <memory>

#include "measure/input.hpp"
#include "measure/point_schedule.hpp"
#include "measure/settings.hpp"
#include "measure/slab_comm.hpp"
#include "measure/starting_points.hpp"

namespace tort::mpi {

// What the other processes need of a run: the cropped input, the points, the settings
// (for the points' own files) and the threads.
struct SharedRun {
    MeasureInput input;
    StartingPoints points;
    RunSettings settings;
    int threads = 1;
};

class RoundsSchedule final : public PointSchedule {
  public:
    // At the reporting process: settings and threads are sent with the run at Begin.
    // inRounds is set while the other processes are inside the rounds, so that a failure
    // there ends the job instead of leaving them waiting.
    RoundsSchedule(MPI_Comm comm, const RunSettings* settings, int threads, bool* inRounds);
    ~RoundsSchedule() override;
    RoundsSchedule(const RoundsSchedule&) = delete;
    RoundsSchedule& operator=(const RoundsSchedule&) = delete;

    int Processes() const override { return size_; }
    int Process() const override { return rank_; }
    void Begin(const MeasureInput& input, const StartingPoints& points) override;
    std::optional<PreviewPlane> SharePreview(std::optional<PreviewPlane> plane) override;
    RoundGathered Exchange(const RoundPart& mine, const Slabs& slabs,
                           const std::vector<bool>& inside, double* received) override;
    void Collect(const MapAccumulator& slab, const Slabs& slabs, Volume<double>* sum,
                 CountMap* count) override;

  private:
    MPI_Comm comm_;
    int rank_ = 0, size_ = 1;
    const RunSettings* settings_;
    int threads_;
    bool* inRounds_;
    MPI_Datatype rowOfDoubles_ = MPI_DATATYPE_NULL, rowOfCounts_ = MPI_DATATYPE_NULL;
};

// The reporting process, a run split into slabs about to begin: the others join it with
// the same settings. running: see MpiSlabs.
std::unique_ptr<SlabGroups> StartSlabs(MPI_Comm comm, const RunSettings& settings, bool* running);

// The other processes: serve the reporting process's runs until it releases them.
void ServeRuns(MPI_Comm comm);

// The reporting process, its run over: the other processes may end.
void ReleaseProcesses(MPI_Comm comm);

}  // namespace tort::mpi
