#include "mpi/mpi_turns.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

namespace tort::mpi {

template <class Done>
void MpiTurns::Until(Done&& done) {
    using Clock = std::chrono::steady_clock;
    // A message of a plane's seam comes within the network's latency: tested without a
    // pause for the first 20 ms, as MPI's own waits do (a sleeping thread of a loaded
    // machine wakes late); then with a sleep of a sixteenth of the time waited (at most
    // 1 ms), which delays what comes by less than that, and no long wait spins.
    constexpr auto kAtOnce = std::chrono::milliseconds(20);
    constexpr auto kLongestSleep = std::chrono::microseconds(1000);
    const Clock::time_point start = Clock::now();
    for (;;) {
        if (Call(done)) return;
        const auto waited = Clock::now() - start;
        if (waited > kAtOnce)
            std::this_thread::sleep_for(std::min<Clock::duration>(waited / 16, kLongestSleep));
    }
}

void MpiTurns::Wait(MPI_Request& request, MPI_Status* status) {
    Until([&] {
        int done = 0;
        MPI_Test(&request, &done, status);
        return done != 0;
    });
}

void MpiTurns::WaitAll(std::vector<MPI_Request>& requests) {
    Until([&] {
        int done = 0;
        MPI_Testall(static_cast<int>(requests.size()), requests.data(), &done, MPI_STATUSES_IGNORE);
        return done != 0;
    });
}

std::vector<std::byte> MpiTurns::Receive(int from, int tag, MPI_Comm comm) {
    // A matched probe: the message is this call's, whatever other threads receive.
    MPI_Message message = MPI_MESSAGE_NULL;
    MPI_Status status;
    Until([&] {
        int there = 0;
        MPI_Improbe(from, tag, comm, &there, &message, &status);
        return there != 0;
    });
    int count = 0;
    MPI_Get_count(&status, MPI_BYTE, &count);
    std::vector<std::byte> bytes(static_cast<std::size_t>(count));
    MPI_Request r = MPI_REQUEST_NULL;
    Call([&] { MPI_Imrecv(bytes.data(), count, MPI_BYTE, &message, &r); });
    Wait(r);
    return bytes;
}

}  // namespace tort::mpi
