// A barrier at which the threads of a test each leave a value and all take every
// thread's, in thread order: the collectives of the slab tests.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tort::testing {

template <class T>
class RoundBarrier {
  public:
    explicit RoundBarrier(int threads)
        : threads_(threads), left_(static_cast<std::size_t>(threads)) {}

    std::vector<T> Gather(int thread, T mine) {
        std::unique_lock lock(mutex_);
        const std::int64_t round = round_;
        left_[static_cast<std::size_t>(thread)] = std::move(mine);
        if (++arrived_ == threads_) {
            taken_ = left_;
            arrived_ = 0;
            ++round_;
            done_.notify_all();
        } else {
            done_.wait(lock, [&] { return round_ != round; });
        }
        return taken_;
    }

  private:
    int threads_;
    std::vector<T> left_, taken_;
    int arrived_ = 0;
    std::int64_t round_ = 0;
    std::mutex mutex_;
    std::condition_variable done_;
};

}  // namespace tort::testing
