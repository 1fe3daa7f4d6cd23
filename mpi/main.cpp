// The MPI build's program: the same run as the ordinary one, with the point loop spread
// over the processes mpirun starts. One process (no mpirun, or -np 1) is the ordinary
// program exactly.
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/run.hpp"
#include "common/console.hpp"
#include "mpi/fault_watch.hpp"
#include "mpi/rounds_schedule.hpp"
#include "mpi/slab_comm.hpp"

namespace {

// Without TORTUOSITY_THREADS, the processes of one machine share its cores instead of
// each taking them all.
void ShareCores(MPI_Comm world) {
    if (std::getenv("TORTUOSITY_THREADS")) return;
    MPI_Comm node;
    MPI_Comm_split_type(world, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &node);
    int here = 1;
    MPI_Comm_size(node, &here);
    MPI_Comm_free(&node);
    const unsigned cores = std::thread::hardware_concurrency();
    const int threads = std::max(1, static_cast<int>(cores == 0 ? 1 : cores) / here);
    setenv("TORTUOSITY_THREADS", std::to_string(threads).c_str(), 1);
}

// A rank other than 0 that cannot go on says why and ends the job: OpenMPI then stops
// every other process (rank 0 removes its temporary files and prints its own line).
[[noreturn]] void Abort(const std::string& line) {
    tort::mpi::MarkAborting();
    tort::PrintLine(line);
    MPI_Abort(MPI_COMM_WORLD, 1);
    std::_Exit(1);
}

void Serve(MPI_Comm world) {
    try {
        tort::mpi::ServeRuns(world);
    } catch (...) {
        Abort(tort::FailureLine(std::current_exception()));
    }
}

// Every process's id, so that a survivor can remove what a killed process was writing.
std::vector<int> JobPids(MPI_Comm world, int size) {
    const int pid = static_cast<int>(::getpid());
    std::vector<int> pids(static_cast<std::size_t>(size));
    MPI_Allgather(&pid, 1, MPI_INT, pids.data(), 1, MPI_INT, world);
    return pids;
}

}  // namespace

int main(int argc, char** argv) {
    // Before MPI starts threads of its own, so that only the fault watch takes them.
    tort::mpi::BlockStopSignals();
    // A slab's threads share its sweeps and take turns at the seam: one thread at a time
    // calls MPI, from any of them.
    int provided = 0;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided);
    int rank = 0, size = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    if (provided < MPI_THREAD_SERIALIZED) {
        if (rank == 0)
            tort::PrintLine(
                "ERROR MPI: THE MPI LIBRARY DOES NOT LET THREADS CALL IT IN TURN "
                "(MPI_THREAD_SERIALIZED)");
        MPI_Finalize();
        return 1;
    }
    if (size == 1) {
        tort::mpi::UnblockStopSignals();
        // One process is the ordinary program; with --slabs, its one slab.
        const int code =
            tort::RunMain(argc, argv, {}, {1, [](const tort::RunSettings&) {
                                               return std::make_unique<tort::mpi::MpiGroups>(
                                                   MPI_COMM_WORLD, 1, nullptr);
                                           }});
        MPI_Finalize();
        return code;
    }
    ShareCores(MPI_COMM_WORLD);
    tort::mpi::StartFaultWatch(rank == 0, JobPids(MPI_COMM_WORLD, size));
    if (rank != 0) {
        Serve(MPI_COMM_WORLD);
        MPI_Finalize();
        return 0;
    }
    // A failure inside the rounds leaves the other ranks in the middle of one: the run has
    // printed its ERROR line, and the job ends here.
    bool inRounds = false;
    const int code =
        tort::RunMain(argc, argv,
                      [&](const tort::RunSettings& settings, int threads) {
                          return std::make_unique<tort::mpi::RoundsSchedule>(
                              MPI_COMM_WORLD, &settings, threads, &inRounds);
                      },
                      {size, [&](const tort::RunSettings& settings) {
                           return tort::mpi::StartSlabs(MPI_COMM_WORLD, settings, &inRounds);
                       }});
    if (inRounds) {
        tort::mpi::MarkAborting();
        MPI_Abort(MPI_COMM_WORLD, 1);
        return 1;
    }
    tort::mpi::ReleaseProcesses(MPI_COMM_WORLD);
    MPI_Finalize();
    return code;
}
