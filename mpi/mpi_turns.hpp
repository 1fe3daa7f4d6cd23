// The turns of the threads of a process at MPI (MPI_THREAD_SERIALIZED: one thread at a
// time calls it): the run's threads and the heartbeat's. Every wait is a test in turns,
// without a pause for a while and then with a sleep between tests, longer the longer it
// waits, so that no thread holds MPI while it waits and none spins through a long wait.
#pragma once

#include <mpi.h>

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace tort::mpi {

class MpiTurns {
  public:
    // Calls f() holding the turn: MPI calls that do not wait (a start, a test, a probe).
    template <class F>
    decltype(auto) Call(F&& f) {
        const std::lock_guard lock(mutex_);
        return std::forward<F>(f)();
    }
    // Until the request is done (its status into status, unless ignored).
    void Wait(MPI_Request& request, MPI_Status* status = MPI_STATUS_IGNORE);
    void WaitAll(std::vector<MPI_Request>& requests);
    // The next message with the tag from `from`, once it has come, received whole.
    std::vector<std::byte> Receive(int from, int tag, MPI_Comm comm);

  private:
    // Tests done() in turns until it holds.
    template <class Done>
    void Until(Done&& done);
    std::mutex mutex_;
};

}  // namespace tort::mpi
