/*
 * Passes work from one thread to another through three flags under one mutex: Offer raises
 * offered_, Help trades it for helping_ and runs the work unlocked, and Withdraw waits for
 * helping_ to fall.
 */
#include "distance/join_point.hpp"

#include <utility>

namespace tort {

void JoinPoint::Help() {
    std::function<void()> work;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return offered_ || closed_; });
        if (!offered_) return;
        offered_ = false;  // one helper at most
        helping_ = true;
        work = work_;
    }
    // The offer's owner waits in Withdraw until helping_ is false again.
    struct Leave {
        JoinPoint& point;
        // Being a destructor, this also runs when work() throws, so Withdraw is not left waiting.
        ~Leave() {
            std::lock_guard lock(point.mutex_);
            point.helping_ = false;
            point.changed_.notify_all();
        }
    } leave{*this};
    work();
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
    // Lowering offered_ before the wait keeps a late helper from entering.
    offered_ = false;
    changed_.wait(lock, [&] { return !helping_; });
    work_ = nullptr;
}

}  // namespace tort
