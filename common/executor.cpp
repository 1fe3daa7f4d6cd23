/*
 * Keeps worker threads asleep between teams and hands out each team through fields guarded by
 * mutex_. Team publishes the member, raises generation_ and wakes the workers; a worker compares
 * that number with the last one it saw and joins if its index is below members_. The last worker
 * to finish wakes the caller, which then rethrows a stored exception, if any.
 */
#include "common/executor.hpp"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "common/text.hpp"

namespace tort {

int DefaultThreadCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    int threads = cores == 0 ? 1 : static_cast<int>(std::min<unsigned>(cores, kMaxThreads));
    if (const char* limit = std::getenv("TORTUOSITY_THREADS")) {
        const auto n = ParseInt32(limit);
        if (n && *n >= 1) threads = std::min(threads, *n);
    }
    return threads;
}

Executor::Executor(int threads) {
    const int wanted = std::clamp(threads, 1, kMaxThreads) - 1;
    workers_.reserve(static_cast<std::size_t>(wanted));
    for (int i = 0; i < wanted; ++i) {
        try {
            workers_.emplace_back([this, i] { Work(i + 1); });
        } catch (const std::system_error&) {
            break;  // no room for more threads: the teams are smaller
        }
    }
}

Executor::~Executor() {
    {
        // Set under the lock so that a worker between testing its condition and falling asleep
        // cannot miss the wake-up.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined here because workers_ is declared first: left to member destruction, the threads
    // would outlive the mutex and condition variables they use.
    workers_.clear();  // joins them
}

void Executor::Work(int index) {
    std::int64_t seen = 0;
    for (;;) {
        const std::function<void(int)>* member = nullptr;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            // Workers outside the team are not counted in running_, so they must skip the
            // decrement below.
            if (index >= members_) continue;  // not in this team
            member = member_;
        }
        try {
            (*member)(index);
        } catch (...) {
            std::lock_guard lock(mutex_);
            failures_[static_cast<std::size_t>(index)] = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        if (--running_ == 0) done_.notify_one();
    }
}

void Executor::Team(int n, const std::function<void(int)>& member) {
    n = std::clamp(n, 1, Size());
    if (n == 1) {
        member(0);
        return;
    }
    // Checked before locking teamMutex_, since a member waiting there would wait for its own team
    // to end.
    if (InsideTheTeam()) throw std::logic_error("teams of threads do not nest");
    std::unique_lock team(teamMutex_);
    teamCaller_.store(std::this_thread::get_id());
    // Declared after the team lock, so it clears the caller's id before the next caller can enter.
    struct Release {
        std::atomic<std::thread::id>& caller;
        ~Release() { caller.store(std::thread::id()); }
    } release{teamCaller_};
    {
        std::lock_guard lock(mutex_);
        member_ = &member;
        members_ = n;
        running_ = n - 1;
        failures_.assign(static_cast<std::size_t>(n), nullptr);
        ++generation_;
    }
    wake_.notify_all();
    // Caught rather than let through, because workers may still be using member by pointer; the
    // wait below must come first.
    try {
        member(0);
    } catch (...) {
        failures_[0] = std::current_exception();
    }
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return running_ == 0; });
    member_ = nullptr;
    for (const std::exception_ptr& failure : failures_)
        if (failure) std::rethrow_exception(failure);
}

bool Executor::InsideTheTeam() const {
    const std::thread::id me = std::this_thread::get_id();
    if (teamCaller_.load() == me) return true;
    // A worker runs nothing but members of teams.
    return std::any_of(workers_.begin(), workers_.end(),
                       [&](const std::jthread& w) { return w.get_id() == me; });
}

void StartWatcher(std::function<void()> watch) {
    std::thread(std::move(watch)).detach();
}

}  // namespace tort
