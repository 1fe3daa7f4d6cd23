// The seams of a map split into slabs, each slab run by a thread of the test: a queue of
// messages each way between neighbouring slabs, and the OR of every slab's flags at a
// barrier.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "distance/slab_transform.hpp"
#include "support/round_barrier.hpp"

namespace tort::testing {

class ThreadSeams {
  public:
    explicit ThreadSeams(int slabs) : slabs_(slabs), queues_(static_cast<std::size_t>(2 * slabs)) {
        for (int k = 0; k < slabs; ++k)
            links_.push_back(std::make_unique<Link>(*this, k));
    }
    SeamLink& LinkOf(int slab) { return *links_[static_cast<std::size_t>(slab)]; }

  private:
    struct Queue {
        std::deque<std::vector<std::byte>> messages;
    };
    // Queue 2k holds what slab k - 1 sent to slab k; 2k + 1 what slab k + 1 sent to it.
    Queue& Into(int slab, SeamLink::Side from) {
        return queues_[static_cast<std::size_t>(2 * slab +
                                                (from == SeamLink::Side::Before ? 0 : 1))];
    }

    class Link final : public SeamLink {
      public:
        Link(ThreadSeams& all, int slab) : all_(all), slab_(slab) {}
        void Send(Side to, std::vector<std::byte> message) override {
            const int other = to == Side::Before ? slab_ - 1 : slab_ + 1;
            const Side arrivesFrom = to == Side::Before ? Side::After : Side::Before;
            std::lock_guard lock(all_.mutex_);
            all_.Into(other, arrivesFrom).messages.push_back(std::move(message));
            all_.changed_.notify_all();
        }
        std::vector<std::byte> Receive(Side from) override {
            std::unique_lock lock(all_.mutex_);
            Queue& q = all_.Into(slab_, from);
            all_.changed_.wait(lock, [&] { return !q.messages.empty(); });
            std::vector<std::byte> m = std::move(q.messages.front());
            q.messages.pop_front();
            return m;
        }
        std::uint32_t AnyOf(std::uint32_t flags) override {
            std::uint32_t all = 0;
            for (const std::uint32_t f : all_.barrier_.Gather(slab_, flags))
                all |= f;
            return all;
        }

      private:
        ThreadSeams& all_;
        int slab_;
    };

    int slabs_;
    std::vector<Queue> queues_;
    std::vector<std::unique_ptr<Link>> links_;
    std::mutex mutex_;
    std::condition_variable changed_;
    RoundBarrier<std::uint32_t> barrier_{slabs_};
};

}  // namespace tort::testing
