// The console lines of the MPI build's own faults.
#pragma once

namespace tort::mpi::text {

inline constexpr const char* kRunAbandoned =
    "ERROR MPI: A PROCESS OF THE RUN STOPPED; THE RUN ENDS WITHOUT ITS FINAL MAP";
inline constexpr const char* kRankFailed = "ERROR MPI: PROCESS {0} OF {1}: {2}";

}  // namespace tort::mpi::text
