#include "mpi/heartbeat.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "common/executor.hpp"

namespace tort::mpi {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBeatTag = 41;

}  // namespace

std::vector<int> HeartbeatPeers(int rank, int size) {
    std::vector<int> peers;
    if (rank == 0) {
        for (int r = 1; r < size; ++r)
            peers.push_back(r);
        return peers;
    }
    for (const int r : {0, rank - 1, rank + 1})
        if (r >= 0 && r < size && r != rank &&
            std::find(peers.begin(), peers.end(), r) == peers.end())
            peers.push_back(r);
    return peers;
}

struct Heartbeat::State {
    // Shared with the thread, which may outlive the Heartbeat by a last look at stopped.
    std::shared_ptr<MpiTurns> turns;
    MPI_Comm comm = MPI_COMM_NULL;
    int rank = 0;
    Clock::duration limit{}, period{};
    Lost lost;
    std::vector<int> peers;
    std::vector<Clock::time_point> heard;  // by peer
    std::vector<MPI_Request> sending;      // by peer: the beat under way
    char beat = 1, heardBeat = 0;
    std::atomic<bool> stopped{false};  // set in turns: the thread calls MPI no more
    std::mutex wakeMutex;
    std::condition_variable wake;

    explicit State(std::shared_ptr<MpiTurns> t) : turns(std::move(t)) {}

    // In turns: every beat that came, and a beat to every peer whose last one has gone.
    // False once stopped.
    bool Exchange() {
        return turns->Call([&] {
            if (stopped) return false;
            for (;;) {
                int there = 0;
                MPI_Status status;
                MPI_Iprobe(MPI_ANY_SOURCE, kBeatTag, comm, &there, &status);
                if (!there) break;
                MPI_Recv(&heardBeat, 1, MPI_CHAR, status.MPI_SOURCE, kBeatTag, comm,
                         MPI_STATUS_IGNORE);
                const auto at = std::find(peers.begin(), peers.end(), status.MPI_SOURCE);
                if (at != peers.end())
                    heard[static_cast<std::size_t>(at - peers.begin())] = Clock::now();
            }
            for (std::size_t i = 0; i < peers.size(); ++i) {
                int done = 1;
                if (sending[i] != MPI_REQUEST_NULL) MPI_Test(&sending[i], &done, MPI_STATUS_IGNORE);
                // A peer that takes no beat (lost) is sent no more: nothing piles up.
                if (done) MPI_Isend(&beat, 1, MPI_CHAR, peers[i], kBeatTag, comm, &sending[i]);
            }
            return true;
        });
    }

    void Run() {
        while (!stopped && Exchange()) {
            const Clock::time_point now = Clock::now();
            for (std::size_t i = 0; i < peers.size(); ++i)
                if (now - heard[i] > limit) {
                    lost(peers[i]);
                    return;
                }
            std::unique_lock lock(wakeMutex);
            wake.wait_for(lock, period, [&] { return stopped.load(); });
        }
    }
};

Heartbeat::Heartbeat(MPI_Comm world, std::shared_ptr<MpiTurns> turns, int limitSeconds, Lost lost)
    : state_(std::make_shared<State>(turns)) {
    if (limitSeconds <= 0) return;
    State& s = *state_;
    int size = 1;
    turns->Call([&] {
        MPI_Comm_rank(world, &s.rank);
        MPI_Comm_size(world, &size);
    });
    MPI_Request dup = MPI_REQUEST_NULL;
    turns->Call([&] { MPI_Comm_idup(world, &s.comm, &dup); });
    turns->Wait(dup);
    s.limit = std::chrono::seconds(limitSeconds);
    // Ten beats within the limit, one every 20 ms to 5 s.
    s.period = std::clamp<Clock::duration>(s.limit / 10, std::chrono::milliseconds(20),
                                           std::chrono::seconds(5));
    s.lost = std::move(lost);
    s.peers = HeartbeatPeers(s.rank, size);
    s.heard.assign(s.peers.size(), Clock::now());
    s.sending.assign(s.peers.size(), MPI_REQUEST_NULL);
    StartWatcher([state = state_] { state->Run(); });
}

Heartbeat::~Heartbeat() {
    Stop();
}

void Heartbeat::Stop() {
    State& s = *state_;
    if (s.comm == MPI_COMM_NULL) return;
    s.turns->Call([&] { s.stopped = true; });
    s.wake.notify_all();
    // The last beats are a byte each, sent eagerly: done at once, or to a peer that is
    // past its own end and takes them no more.
    s.turns->Call([&] {
        for (MPI_Request& r : s.sending)
            if (r != MPI_REQUEST_NULL) {
                int done = 0;
                MPI_Test(&r, &done, MPI_STATUS_IGNORE);
                if (!done) MPI_Request_free(&r);
            }
        MPI_Comm_free(&s.comm);
    });
}

}  // namespace tort::mpi
