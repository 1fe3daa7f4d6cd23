// A meeting point between a transform running on one thread and a second thread that
// becomes free while it runs: the transform offers the work of its second lane, the
// free thread takes it and shares the remaining sweeps (the map is the same to the bit
// whether it comes, late, or not at all).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace tort {

class JoinPoint {
  public:
    JoinPoint() = default;
    JoinPoint(const JoinPoint&) = delete;
    JoinPoint& operator=(const JoinPoint&) = delete;

    // The helping thread: waits until work is offered and does it, or until the point
    // is closed. Helps at most once.
    void Help();
    // The transform's thread: no more work will be offered; a waiting helper returns.
    void Close();

    // The transform's thread: offers work, which must stay valid until Withdraw.
    void Offer(std::function<void()> work);
    // The transform's thread: takes the offer back, waiting for a helper inside it.
    void Withdraw();

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> work_;
    bool offered_ = false;
    bool helping_ = false;
    bool closed_ = false;
};

}  // namespace tort
