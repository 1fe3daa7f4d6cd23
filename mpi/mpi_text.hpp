// The console lines of the MPI build's own: its faults and where its processes run.
#pragma once

namespace tort::mpi::text {

// Rank 0, when the job is being ended under it: another process died or failed, or
// mpirun passed on a signal.
inline constexpr const char* kRunAbandoned =
    "ERROR MPI: THE JOB WAS STOPPED (A PROCESS DIED, FAILED OR WAS SIGNALLED): THE RUN IS "
    "ABANDONED";

// A process heard no beat of another for the limit (--lost-after): said by the one that
// waited (rank 0 on the console, another on its standard error).
inline constexpr const char* kProcessLost =
    "ERROR MPI: RANK {0} ON {1} HEARD NOTHING FROM RANK {2} ON {3} FOR {4} S: ITS NODE OR ITS "
    "LINK IS LOST AND THE RUN IS ABANDONED (--lost-after SECONDS WAITS LONGER)";

// At the start, per node (the first few): its ranks, their threads (each count that
// occurs) and the cores they run on, of those the job may use there.
inline constexpr const char* kNodePlacement =
    "Node {0}: ranks {1}: {2} processes x {3} threads on {4} of the {5} cores the job may use "
    "there ({6})";
inline constexpr const char* kMoreNodes = "Nodes: {0} more, alike or not, not listed";
// Once, when a node's processes run more threads than they have cores after their
// binding (or one of them does).
inline constexpr const char* kFewerCoresThanThreads =
    "WARNING: NODE {0} RUNS {1} THREADS ON {2} CORES (NODES WITH FEWER CORES THAN THREADS: {3} "
    "OF {4}): THE THREADS WAIT FOR ONE ANOTHER; START FEWER PROCESSES A NODE OR FEWER "
    "THREADS, OR GIVE EACH PROCESS AS MANY CORES AS THREADS";

}  // namespace tort::mpi::text
