// The threads of a run: started once, by the front door that owns the executor, and
// lent to every part of the work that shares itself out (the transforms' lanes, the
// two maps of a point, the loops over voxels). No other code starts a thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tort {

// The most threads a run may be given. More than a machine has cores only adds handing
// over between them (1024 threads already make a small run 40 times slower than 2), so a
// larger number is a mistake, not a wish.
constexpr int kMaxThreads = 1024;

// The machine's cores, at most TORTUOSITY_THREADS when that holds a positive number.
int DefaultThreadCount();

class Executor {
  public:
    // Starts threads - 1 workers (the caller's thread is the first member of every team);
    // a worker that cannot be started is simply missing, which Size() tells.
    explicit Executor(int threads = 1);
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // The threads a team can have: the workers and the caller.
    int Size() const { return static_cast<int>(workers_.size()) + 1; }

    // Runs member(0) on the caller's thread and member(1) .. member(n - 1) on as many
    // workers, all at once (members may wait for one another), and returns once every
    // member is done; n is cut to Size(). The first member's exception, if any, is
    // rethrown then. Teams do not nest: a member that asks for a team is a logic error.
    // Callers on other threads take turns: a second caller waits for the team under way.
    void Team(int n, const std::function<void(int member)>& member);

  private:
    void Work(int index);
    // Whether this thread is a member of the team under way (its caller or a worker).
    bool InsideTheTeam() const;

    std::vector<std::jthread> workers_;
    std::mutex teamMutex_;                     // one team at a time
    std::atomic<std::thread::id> teamCaller_;  // of the team under way
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int)>* member_ = nullptr;
    std::int64_t generation_ = 0;  // teams started
    int members_ = 0;              // of the current team
    int running_ = 0;              // workers still inside the current team
    bool stopping_ = false;
    std::vector<std::exception_ptr> failures_;
};

// Starts a thread that watches for the end of the process (a signal, say) and never
// returns to a team: the one thread an executor does not hold. It is never joined.
void StartWatcher(std::function<void()> watch);

}  // namespace tort
