// The exchanges of a run split into slabs (SlabComm), each slab run by a thread of the
// test: the seams of ThreadSeams, collectives at a barrier (every slab's bytes gathered,
// then reduced in slab order), and queues of running sums between two slabs.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "measure/slab_comm.hpp"
#include "support/round_barrier.hpp"
#include "support/thread_seams.hpp"

namespace tort::testing {

// Lets threads of one process act as the slabs of a split run: CommOf(k) gives slab k its end, and
// all ends share the seams, the barrier and the value queues held here. Sum, Max and Share all
// pass through Gather, which blocks until every slab has arrived, so the slabs must call the same
// collectives in the same order. SendValues queues a message and returns, while ReceiveValues
// waits for one from the named slab.
class ThreadSlabs {
  public:
    explicit ThreadSlabs(int slabs) : n_(slabs), seams_(slabs) {
        for (int k = 0; k < slabs; ++k)
            comms_.push_back(std::make_unique<Member>(*this, k));
    }
    SlabComm& CommOf(int slab) { return *comms_[static_cast<std::size_t>(slab)]; }

  private:
    class Member final : public SlabComm {
      public:
        Member(ThreadSlabs& all, int k) : all_(all), k_(k) {}
        int Slab() const override { return k_; }
        int Slabs() const override { return all_.n_; }
        SeamLink& Seam() override { return all_.seams_.LinkOf(k_); }
        void Sum(std::vector<std::int64_t>& values) override {
            Reduce(values, [](std::int64_t a, std::int64_t b) { return a + b; });
        }
        void Max(std::vector<std::int64_t>& values) override {
            Reduce(values, [](std::int64_t a, std::int64_t b) { return a < b ? b : a; });
        }
        void SendValues(int to, const std::vector<double>& values) override {
            std::lock_guard lock(all_.mutex_);
            all_.values_[{k_, to}].push_back(values);
            // One condition variable serves every pair of slabs, so all waiters are woken and each
            // checks its own queue again.
            all_.changed_.notify_all();
        }
        void ReceiveValues(int from, std::vector<double>& values) override {
            std::unique_lock lock(all_.mutex_);
            // The lookup creates an empty queue if the receiver comes first. The reference stays
            // valid during the wait, since inserting other keys in a std::map moves no element.
            auto& q = all_.values_[{from, k_}];
            all_.changed_.wait(lock, [&] { return !q.empty(); });
            values = std::move(q.front());
            q.pop_front();
        }
        void Share(std::vector<std::byte>& bytes, int from) override {
            // Every slab must bring its bytes to the barrier, though those of slab from replace
            // them all; the sizes may differ.
            bytes = Gather(bytes)[static_cast<std::size_t>(from)];
        }
        std::vector<std::vector<std::byte>> Gather(const std::vector<std::byte>& mine) override {
            return all_.barrier_.Gather(k_, mine);
        }

      private:
        // Every slab must pass the same number of values, because values.size() elements are read
        // from each slab's bytes.
        template <class Op>
        void Reduce(std::vector<std::int64_t>& values, Op op) {
            std::vector<std::byte> mine(values.size() * sizeof(std::int64_t));
            std::memcpy(mine.data(), values.data(), mine.size());
            const std::vector<std::vector<std::byte>> all = Gather(mine);
            for (std::size_t s = 0; s < all.size(); ++s)
                for (std::size_t i = 0; i < values.size(); ++i) {
                    std::int64_t v = 0;
                    std::memcpy(&v, all[s].data() + i * sizeof v, sizeof v);
                    // Slab 0 sets the starting value instead of a zero, so the maximum of -5 and
                    // -3 is -3, not 0.
                    values[i] = s == 0 ? v : op(values[i], v);
                }
        }
        ThreadSlabs& all_;
        int k_;
    };

    int n_;
    ThreadSeams seams_;
    std::vector<std::unique_ptr<Member>> comms_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Members are initialised in the order declared, so n_ must stay above the barrier that takes
    // its thread count from it.
    RoundBarrier<std::vector<std::byte>> barrier_{n_};
    std::map<std::pair<int, int>, std::deque<std::vector<double>>> values_;
};

}  // namespace tort::testing
