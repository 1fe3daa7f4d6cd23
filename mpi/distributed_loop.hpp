// The point loop spread over the processes of an MPI job. Point k is measured by rank
// (k - 1) mod R, in rounds of R points; every rank holds the phase (and the sample
// mask) and owns a slab of rows of the sum and count maps. After each round the ranks
// trade the slabs of their points' tortuosity maps (the phase voxels only: 8 bytes
// each), and each owner adds the round's points in point order: every voxel gets the same IEEE
// additions in the same order as in one process, and no floating-point value goes through a
// reduction. Rank 0 writes the console, the report and the preview in point order; each point's own
// file is written once, by the rank that measured it.
#pragma once

#include <mpi.h>

#include "app/host_run.hpp"
#include "app/input_stages.hpp"
#include "app/reporter.hpp"
#include "measure/point_loop.hpp"

namespace tort::mpi {

// Rank 0: the loop of one run, the other ranks of comm serving it.
LoopResult RunDistributedLoop(MPI_Comm comm, const HostRun& run, Reporter& out,
                              const HostInput& in);

// The other ranks: serve rank 0's loops until it releases them.
void ServeRuns(MPI_Comm comm);

// Rank 0, its run over: the other ranks may end.
void ReleaseRanks(MPI_Comm comm);

}  // namespace tort::mpi
