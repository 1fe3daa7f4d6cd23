/*
 * Lends one work function to waiting threads, with one mutex over the offer, the closed flag and
 * the count inside. Helpers run it unlocked, several at once, and Withdraw waits them out. After
 * Close, offers are ignored.
 */
#include "distance/detail/join_point.hpp"

#include <utility>

namespace tort {

void JoinPoint::Help() {
    const std::function<void()>* work = nullptr;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return offered_ || closed_; });
        if (!offered_) return;
        ++inside_;
        work = &work_;  // stays put until Withdraw, which waits for inside_ to be 0
    }
    // Lowers the count even if the work throws, or Withdraw would wait forever.
    struct Leave {
        JoinPoint& point;
        ~Leave() {
            std::lock_guard lock(point.mutex_);
            --point.inside_;
            point.changed_.notify_all();
        }
    } leave{*this};
    (*work)();
}

void JoinPoint::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    offered_ = false;
    changed_.notify_all();
}

void JoinPoint::Offer(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    work_ = std::move(work);
    offered_ = true;
    changed_.notify_all();
}

void JoinPoint::Withdraw() {
    std::unique_lock lock(mutex_);
    // Cleared before the wait, so no new helper enters while the count falls.
    offered_ = false;
    changed_.wait(lock, [&] { return inside_ == 0; });
    work_ = nullptr;
}

}  // namespace tort
