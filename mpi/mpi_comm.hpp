// The exchanges of a run (common/comm.hpp) over MPI: the processes of a communicator of
// the run's own, in rank order, and the groups of slabs they form.
#pragma once

#include <mpi.h>

#include <deque>
#include <memory>
#include <vector>

#include "common/comm.hpp"
#include "mpi/mpi_turns.hpp"

namespace tort::mpi {

class MpiComm final : public Comm {
  public:
    // Collective over comm. Every call takes its turn at MPI in turns, and waits there
    // without holding it. running (optional) is set while the run is on, so that a
    // failure inside it ends the job instead of leaving the others waiting.
    MpiComm(MPI_Comm comm, MpiTurns& turns, bool* running);
    ~MpiComm() override;
    MpiComm(const MpiComm&) = delete;
    MpiComm& operator=(const MpiComm&) = delete;

    int Rank() const override { return rank_; }
    int Size() const override { return size_; }
    SeamLink& Seam() override { return seam_; }
    void AllSum(std::vector<std::int64_t>& values) override;
    void AllMax(std::vector<std::int64_t>& values) override;
    void SendValues(int to, const std::vector<double>& values) override;
    void ReceiveValues(int from, std::vector<double>& values) override;
    void SendBytes(int to, const std::vector<std::byte>& bytes) override;
    std::vector<std::byte> ReceiveBytes(int from) override;
    void AllShare(std::vector<std::byte>& bytes, int from) override;
    std::vector<std::vector<std::byte>> AllGather(const std::vector<std::byte>& mine) override;
    void AllExchange(const std::vector<std::vector<double>>& out,
                     std::vector<std::vector<double>>& in) override;

  private:
    // Messages to the slabs next to this one, sent without waiting: each buffer is kept
    // until MPI has sent it.
    class Neighbours final : public SeamLink {
      public:
        explicit Neighbours(MpiComm& slabs) : slabs_(slabs) {}
        void Send(Side to, std::vector<std::byte> message) override;
        std::vector<std::byte> Receive(Side from) override;
        std::uint32_t AnyOf(std::uint32_t flags) override;
        // Frees the buffers MPI has sent (all: waits for every one).
        void Retire(bool all);

      private:
        struct Pending {
            std::vector<std::byte> bytes;
            MPI_Request request;
        };
        MpiComm& slabs_;
        std::deque<Pending> pending_;
    };

    MpiTurns& turns_;
    MPI_Comm comm_ = MPI_COMM_NULL;
    int rank_ = 0, size_ = 1;
    bool* running_;
    Neighbours seam_{*this};
};

// The processes of comm in groups (ProcessGroups) of equal size: process r is slab r / N
// of group r mod N, for N groups, so that the bands are in the order of the processes.
// Collective over comm. turns, running: see MpiComm.
class MpiGroups final : public ProcessGroups {
  public:
    MpiGroups(MPI_Comm comm, int groups, MpiTurns& turns, bool* running);
    int Group() const override { return group_; }
    int Groups() const override { return groups_; }
    Comm& InGroup() override { return *slabs_; }
    Comm& SameSlab() override { return *column_; }
    Comm& All() override { return *bands_; }

  private:
    int group_ = 0, groups_ = 1;
    std::unique_ptr<MpiComm> slabs_, column_, bands_;
};

}  // namespace tort::mpi
