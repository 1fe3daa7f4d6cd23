// The MPI build's program: the same run as the ordinary one on every process mpirun
// starts, the processes in groups of slabs: with --slabs one group (or --slab-groups N)
// splitting the volume, otherwise one group a process, the points spread over them.
// Process 0 reports; the others run silent. One process (no mpirun, or -np 1) is the
// ordinary program exactly, its threads on cores of their own.
#include <mpi.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "common/console.hpp"
#include "common/text.hpp"
#include "mpi/fault_watch.hpp"
#include "mpi/heartbeat.hpp"
#include "mpi/mpi_comm.hpp"
#include "mpi/mpi_text.hpp"
#include "mpi/mpi_turns.hpp"
#include "mpi/placement.hpp"

namespace {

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

// A process that heard nothing from another for the limit ends the job: its line (on
// the console at rank 0, where the others' errors go elsewhere), no temporary file.
[[noreturn]] void EndAsLost(tort::mpi::MpiTurns& turns, const tort::mpi::Placement& placement,
                            int rank, int lost, int seconds) {
    const std::vector<std::string>& hosts = placement.Hosts();
    const std::string line =
        tort::Format(tort::mpi::text::kProcessLost, rank, hosts[static_cast<std::size_t>(rank)],
                     lost, hosts[static_cast<std::size_t>(lost)], seconds);
    if (rank == 0)
        tort::PrintLine(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
    tort::mpi::RemoveTemporaries();
    tort::mpi::MarkAborting();
    turns.Call([] { MPI_Abort(MPI_COMM_WORLD, 1); });
    ::_exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    // Before MPI starts threads of its own, so that only the fault watch takes them.
    tort::mpi::BlockStopSignals();
    // A slab's threads share its sweeps and take turns at the seam, and the heartbeat has a
    // thread of its own: one thread at a time calls MPI (MpiTurns), from any of them.
    // OpenMPI's non-blocking reductions (every exchange of a run waits in turns) take a
    // binomial reduce and a broadcast by default, twice the latencies of recursive doubling
    // for the few integers a run reduces; a setting of the user's own is kept.
    setenv("OMPI_MCA_coll_libnbc_iallreduce_algorithm", "4", 0);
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
    const auto turns = std::make_shared<tort::mpi::MpiTurns>();
    int code = 1;
    {
        tort::mpi::Placement placement(MPI_COMM_WORLD, *turns);
        if (size == 1) {
            // One process is the ordinary program; with --slabs, its one slab. Bound by
            // mpirun to one core, its threads get cores of their own.
            tort::mpi::UnblockStopSignals();
            const tort::ProcessDoor alone{1, 0, [&](const tort::RunSettings&, int threads, bool) {
                                              placement.Bind(threads, true);
                                              return std::make_unique<tort::OneGroup>();
                                          }};
            code = tort::RunMain(argc, argv, alone);
        } else {
            // Without TORTUOSITY_THREADS, the processes of a node share the cores the job
            // may use there instead of each taking them all.
            if (!std::getenv("TORTUOSITY_THREADS"))
                setenv("TORTUOSITY_THREADS", std::to_string(placement.SharedCores()).c_str(), 1);
            tort::mpi::StartFaultWatch(rank == 0, JobPids(MPI_COMM_WORLD, size));
            // Process 0 speaks for the run: the others' lines go nowhere (their failures to
            // standard error).
            if (rank != 0 && std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
            // Set while the processes exchange: a failure there leaves the others waiting
            // in an exchange, and the job ends here.
            bool running = false;
            std::unique_ptr<tort::mpi::Heartbeat> heartbeat;
            const tort::ProcessDoor door{
                size, rank,
                [&](const tort::RunSettings& settings, int threads, bool quiet) {
                    for (const std::string& line : placement.Bind(threads, quiet))
                        tort::PrintLine(line);
                    WatchOutputsOf(settings);
                    const int limit = settings.lostAfter.value_or(tort::kDefaultLostAfterSeconds);
                    heartbeat = std::make_unique<tort::mpi::Heartbeat>(
                        MPI_COMM_WORLD, turns, limit,
                        [&, limit](int lost) { EndAsLost(*turns, placement, rank, lost, limit); });
                    const int groups = settings.slabs ? settings.slabGroups.value_or(1) : size;
                    return std::make_unique<tort::mpi::MpiGroups>(MPI_COMM_WORLD, groups, *turns,
                                                                  &running);
                },
                placement.RanksPerNode()};
            code = tort::RunMain(argc, argv, door);
            if (running) {
                tort::mpi::MarkAborting();
                turns->Call([] { MPI_Abort(MPI_COMM_WORLD, 1); });
                return 1;
            }
            // The beats go on until every process is past its last exchange.
            MPI_Request all = MPI_REQUEST_NULL;
            turns->Call([&] { MPI_Ibarrier(MPI_COMM_WORLD, &all); });
            turns->Wait(all);
            heartbeat.reset();
        }
    }
    MPI_Finalize();
    return code;
}
