// The console line of the MPI build's own fault.
#pragma once

namespace tort::mpi::text {

// Rank 0, when the job is being ended under it: another process died or failed, or
// mpirun passed on a signal.
inline constexpr const char* kRunAbandoned =
    "ERROR MPI: THE JOB WAS STOPPED (A PROCESS DIED, FAILED OR WAS SIGNALLED): THE RUN IS "
    "ABANDONED";

}  // namespace tort::mpi::text
