// The exchanges of a run split into slabs (Comm), each slab run by a thread of the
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

#include "common/comm.hpp"
#include "support/round_barrier.hpp"
#include "support/thread_seams.hpp"

namespace tort::testing {

// Lets threads of one process act as the ranks of a split run. Each slab's thread takes its own
// Comm from CommOf, and all these Comms share one mutex, one condition variable and queues keyed
// by (sender, receiver). A send copies its data into a queue and returns, while a receive blocks
// until that queue holds something. Sums, maxima, shares and gathers meet at one barrier and
// return once every slab has arrived, so all slabs must call them in the same order. ThreadGroups
// combines several such sets, giving each member a rank in its group, its column and the whole
// run.
class ThreadSlabs {
  public:
    explicit ThreadSlabs(int slabs) : n_(slabs), seams_(slabs) {
        for (int k = 0; k < slabs; ++k)
            comms_.push_back(std::make_unique<Member>(*this, k));
    }
    Comm& CommOf(int slab) { return *comms_[static_cast<std::size_t>(slab)]; }

  private:
    class Member final : public Comm {
      public:
        Member(ThreadSlabs& all, int k) : all_(all), k_(k) {}
        int Rank() const override { return k_; }
        int Size() const override { return all_.n_; }
        // The seams keep their own lock and barrier, so a flag round there cannot be mixed up with
        // a round of the collectives here.
        SeamLink& Seam() override { return all_.seams_.LinkOf(k_); }
        void AllSum(std::vector<std::int64_t>& values) override {
            Reduce(values, [](std::int64_t a, std::int64_t b) { return a + b; });
        }
        void AllMax(std::vector<std::int64_t>& values) override {
            Reduce(values, [](std::int64_t a, std::int64_t b) { return a < b ? b : a; });
        }
        void SendValues(int to, const std::vector<double>& values) override {
            std::lock_guard lock(all_.mutex_);
            all_.values_[{k_, to}].push_back(values);
            // One condition variable serves the receivers of every queue, so all are woken and
            // each checks its own queue again.
            all_.changed_.notify_all();
        }
        void ReceiveValues(int from, std::vector<double>& values) override {
            std::unique_lock lock(all_.mutex_);
            // If the receiver comes first, this creates the empty queue. The reference stays good
            // while the wait releases the lock, because inserting into a std::map moves no
            // existing element.
            auto& q = all_.values_[{from, k_}];
            all_.changed_.wait(lock, [&] { return !q.empty(); });
            values = std::move(q.front());
            q.pop_front();
        }
        void SendBytes(int to, const std::vector<std::byte>& bytes) override {
            std::lock_guard lock(all_.mutex_);
            all_.bytes_[{k_, to}].push_back(bytes);
            all_.changed_.notify_all();
        }
        std::vector<std::byte> ReceiveBytes(int from) override {
            std::unique_lock lock(all_.mutex_);
            auto& q = all_.bytes_[{from, k_}];
            all_.changed_.wait(lock, [&] { return !q.empty(); });
            std::vector<std::byte> bytes = std::move(q.front());
            q.pop_front();
            return bytes;
        }
        // Every slab puts its bytes into the gather, but only those of from are kept, so the
        // lengths may differ between slabs.
        void AllShare(std::vector<std::byte>& bytes, int from) override {
            bytes = AllGather(bytes)[static_cast<std::size_t>(from)];
        }
        std::vector<std::vector<std::byte>> AllGather(const std::vector<std::byte>& mine) override {
            return all_.barrier_.Gather(k_, mine);
        }
        // Through queues of their own: a send never waits.
        void AllExchange(const std::vector<std::vector<double>>& out,
                         std::vector<std::vector<double>>& in) override {
            {
                // All parts are queued before the first wait, so two slabs exchanging with each
                // other cannot block one another. The lock ends with this scope.
                std::lock_guard lock(all_.mutex_);
                for (int to = 0; to < all_.n_; ++to)
                    if (to != k_)
                        all_.exchanged_[{k_, to}].push_back(out[static_cast<std::size_t>(to)]);
                all_.changed_.notify_all();
            }
            // A slab's own part skips the queues. The caller must already have sized in to one
            // entry per slab.
            in[static_cast<std::size_t>(k_)] = out[static_cast<std::size_t>(k_)];
            std::unique_lock lock(all_.mutex_);
            for (int from = 0; from < all_.n_; ++from) {
                if (from == k_) continue;
                auto& q = all_.exchanged_[{from, k_}];
                all_.changed_.wait(lock, [&] { return !q.empty(); });
                in[static_cast<std::size_t>(from)] = std::move(q.front());
                q.pop_front();
            }
        }

      private:
        // Each slab folds the same gathered values by itself, starting from slab 0's: with 3, 5
        // and 4 on three slabs, AllMax goes 3, 5, 5. Every slab must pass the same number of
        // values, since its own count sets how far it reads into the others' bytes.
        template <class Op>
        void Reduce(std::vector<std::int64_t>& values, Op op) {
            std::vector<std::byte> mine(values.size() * sizeof(std::int64_t));
            std::memcpy(mine.data(), values.data(), mine.size());
            const std::vector<std::vector<std::byte>> all = AllGather(mine);
            for (std::size_t s = 0; s < all.size(); ++s)
                for (std::size_t i = 0; i < values.size(); ++i) {
                    std::int64_t v = 0;
                    std::memcpy(&v, all[s].data() + i * sizeof v, sizeof v);
                    values[i] = s == 0 ? v : op(values[i], v);
                }
        }
        ThreadSlabs& all_;
        int k_;
    };

    // Must stay declared before barrier_, whose initializer reads it.
    int n_;
    ThreadSeams seams_;
    std::vector<std::unique_ptr<Member>> comms_;
    std::mutex mutex_;
    std::condition_variable changed_;
    RoundBarrier<std::vector<std::byte>> barrier_{n_};
    // Kept apart so that an exchange never takes a message left by SendValues between the same two
    // slabs.
    std::map<std::pair<int, int>, std::deque<std::vector<double>>> values_, exchanged_;
    std::map<std::pair<int, int>, std::deque<std::vector<std::byte>>> bytes_;
};

// Groups of slabs (ProcessGroups), each slab a thread: groups x slabs members, member
// (group, slab) with its group's, its column's and the bands' exchanges.
class ThreadGroups {
  public:
    ThreadGroups(int groups, int slabs) : groups_(groups), slabs_(slabs), bands_(groups * slabs) {
        for (int g = 0; g < groups; ++g)
            inGroup_.push_back(std::make_unique<ThreadSlabs>(slabs));
        for (int s = 0; s < slabs; ++s)
            inColumn_.push_back(std::make_unique<ThreadSlabs>(groups));
        // Group outermost, slab innermost: this order puts member (g, s) at index g * slabs + s,
        // as Of expects.
        for (int g = 0; g < groups; ++g)
            for (int s = 0; s < slabs; ++s)
                members_.push_back(std::make_unique<Member>(*this, g, s));
    }
    // Member r is slab r mod slabs of group r / slabs.
    ProcessGroups& Of(int r) { return *members_[static_cast<std::size_t>(r)]; }
    int Size() const { return groups_ * slabs_; }

  private:
    class Member final : public ProcessGroups {
      public:
        Member(ThreadGroups& all, int g, int s) : all_(all), g_(g), s_(s) {}
        int Group() const override { return g_; }
        int Groups() const override { return all_.groups_; }
        Comm& InGroup() override { return all_.inGroup_[static_cast<std::size_t>(g_)]->CommOf(s_); }
        Comm& SameSlab() override {
            return all_.inColumn_[static_cast<std::size_t>(s_)]->CommOf(g_);
        }
        // Ranks here run through the groups first, unlike the index in Of. With 2 groups of 3
        // slabs, member (1, 0) is Of(3) but has rank 0 * 2 + 1 = 1, next to the same slab of group
        // 0.
        Comm& All() override { return all_.bands_.CommOf(s_ * all_.groups_ + g_); }

      private:
        ThreadGroups& all_;
        int g_, s_;
    };

    int groups_, slabs_;
    std::vector<std::unique_ptr<ThreadSlabs>> inGroup_, inColumn_;
    ThreadSlabs bands_;
    std::vector<std::unique_ptr<Member>> members_;
};

}  // namespace tort::testing
