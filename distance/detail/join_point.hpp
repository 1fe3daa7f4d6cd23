// A meeting point between a transform and threads that become free while it runs: the
// transform offers the work of a lane, and each free thread that comes takes a lane and
// shares the remaining sweeps (the map is the same to the bit whether they come, late,
// or not at all).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace tort {

class JoinPoint {
  public:
    // helpers: the threads that may come, at most (the transform keeps a lane for each).
    explicit JoinPoint(int helpers = 1) : helpers_(helpers) {}
    JoinPoint(const JoinPoint&) = delete;
    JoinPoint& operator=(const JoinPoint&) = delete;

    int Helpers() const { return helpers_; }

    // A helping thread: waits until work is offered and does it, or until the point is
    // closed. Several helpers may be inside the work at once.
    void Help();
    // The transform's thread: no more work will be offered; waiting helpers return.
    void Close();

    // The transform's thread: offers work, which must stay valid until Withdraw.
    void Offer(std::function<void()> work);
    // The transform's thread: takes the offer back, waiting for every helper inside it.
    void Withdraw();

  private:
    const int helpers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> work_;
    bool offered_ = false;
    int inside_ = 0;  // helpers doing the work
    bool closed_ = false;
};

}  // namespace tort
