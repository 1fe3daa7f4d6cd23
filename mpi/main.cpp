// The MPI build's program: the same run as the ordinary one on every process mpirun
// starts, the processes in groups of slabs: with --slabs one group (or --slab-groups N)
// splitting the volume, otherwise one group a process, the points spread over them.
// Process 0 reports; the others run silent. One process (no mpirun, or -np 1) is the
// ordinary program exactly.
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/run.hpp"
#include "common/console.hpp"
#include "mpi/fault_watch.hpp"
#include "mpi/mpi_comm.hpp"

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

// The most processes of the job on one machine: they share its memory, which the run
// weighs each process's part against. Collective.
int RanksPerNode(MPI_Comm world) {
    MPI_Comm node;
    MPI_Comm_split_type(world, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &node);
    int here = 1, most = 1;
    MPI_Comm_size(node, &here);
    MPI_Comm_free(&node);
    MPI_Allreduce(&here, &most, 1, MPI_INT, MPI_MAX, world);
    return most;
}

// Every process's id, so that a survivor can remove what a killed process was writing.
std::vector<int> JobPids(MPI_Comm world, int size) {
    const int pid = static_cast<int>(::getpid());
    std::vector<int> pids(static_cast<std::size_t>(size));
    MPI_Allgather(&pid, 1, MPI_INT, pids.data(), 1, MPI_INT, world);
    return pids;
}

// The folders where this process may leave a temporary file of the run's outputs.
void WatchOutputsOf(const tort::RunSettings& s) {
    for (const std::string& file : {s.report, s.results + "/results.json", s.meanMap,
                                    s.pointFolder + s.name + "_", s.preview})
        if (!file.empty()) tort::mpi::WatchFolderOf(file);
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
        // One process is the ordinary program; with --slabs, its one slab.
        tort::mpi::UnblockStopSignals();
        const int code = tort::RunMain(argc, argv);
        MPI_Finalize();
        return code;
    }
    ShareCores(MPI_COMM_WORLD);
    const int ranksPerNode = RanksPerNode(MPI_COMM_WORLD);
    tort::mpi::StartFaultWatch(rank == 0, JobPids(MPI_COMM_WORLD, size));
    // Process 0 speaks for the run: the others' lines go nowhere (their failures to
    // standard error).
    if (rank != 0 && std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
    // Set while the processes exchange: a failure there leaves the others waiting in an
    // exchange, and the job ends here.
    bool running = false;
    const tort::ProcessDoor door{
        size, rank,
        [&](const tort::RunSettings& settings) {
            WatchOutputsOf(settings);
            const int groups = settings.slabs ? settings.slabGroups.value_or(1) : size;
            return std::make_unique<tort::mpi::MpiGroups>(MPI_COMM_WORLD, groups, &running);
        },
        ranksPerNode};
    const int code = tort::RunMain(argc, argv, door);
    if (running) {
        tort::mpi::MarkAborting();
        MPI_Abort(MPI_COMM_WORLD, 1);
        return 1;
    }
    MPI_Finalize();
    return code;
}
