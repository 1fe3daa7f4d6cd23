// Whether the other processes of the job are still there: every process sends a beat, a
// byte, to its neighbours in rank order and to rank 0 (rank 0 to every process) several
// times within the limit, from a thread of its own, whatever the run is doing. A process
// that hears nothing from one of those for the limit stops the job: its node or its link
// is lost, and the run would otherwise wait for it for ever. The beats take turns at MPI
// with the run's threads; the waits of the run never hold MPI.
#pragma once

#include <mpi.h>

#include <functional>
#include <memory>
#include <vector>

#include "mpi/mpi_turns.hpp"

namespace tort::mpi {

class Heartbeat {
  public:
    // lost(rank): called by the thread of the beats when the process of that rank (in
    // world) is silent for limitSeconds; it ends the job.
    using Lost = std::function<void(int rank)>;
    // Collective over world. limitSeconds 0: no beats.
    Heartbeat(MPI_Comm world, std::shared_ptr<MpiTurns> turns, int limitSeconds, Lost lost);
    // Stops the beats (Stop).
    ~Heartbeat();
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

    // Once every process is past its last exchange (a barrier): no more beats are sent or
    // heard, and the job may end.
    void Stop();

    struct State;

  private:
    std::shared_ptr<State> state_;
};

// The processes a rank listens to, and sends its beats to: rank 0 every other one; the
// others rank 0 and their neighbours in rank order.
std::vector<int> HeartbeatPeers(int rank, int size);

}  // namespace tort::mpi
