// The exchanges of a run split into slabs of rows (measure/slab_comm.hpp) over MPI: one
// process a slab, in rank order, on a communicator of the run's own.
#pragma once

#include <mpi.h>

#include <deque>
#include <memory>
#include <vector>

#include "measure/slab_comm.hpp"

namespace tort::mpi {

class MpiSlabs final : public SlabComm {
  public:
    // Collective over comm. running (optional) is set while the run is on, so that a
    // failure inside it ends the job instead of leaving the others waiting.
    MpiSlabs(MPI_Comm comm, bool* running);
    ~MpiSlabs() override;
    MpiSlabs(const MpiSlabs&) = delete;
    MpiSlabs& operator=(const MpiSlabs&) = delete;

    int Slab() const override { return rank_; }
    int Slabs() const override { return size_; }
    SeamLink& Seam() override { return seam_; }
    void Sum(std::vector<std::int64_t>& values) override;
    void Max(std::vector<std::int64_t>& values) override;
    void SendValues(int to, const std::vector<double>& values) override;
    void ReceiveValues(int from, std::vector<double>& values) override;
    void Share(std::vector<std::byte>& bytes, int from) override;
    std::vector<std::vector<std::byte>> Gather(const std::vector<std::byte>& mine) override;
    void Exchange(const std::vector<std::vector<double>>& out,
                  std::vector<std::vector<double>>& in) override;

  private:
    // Messages to the slabs next to this one, sent without waiting: each buffer is kept
    // until MPI has sent it.
    class Neighbours final : public SeamLink {
      public:
        explicit Neighbours(MpiSlabs& slabs) : slabs_(slabs) {}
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
        MpiSlabs& slabs_;
        std::deque<Pending> pending_;
    };

    MPI_Comm comm_ = MPI_COMM_NULL;
    int rank_ = 0, size_ = 1;
    bool* running_;
    Neighbours seam_{*this};
};

// The processes of comm in groups (SlabGroups) of equal size: process r is slab r / N of
// group r mod N, for N groups, so that the bands are in the order of the processes.
// Collective over comm.
class MpiGroups final : public SlabGroups {
  public:
    MpiGroups(MPI_Comm comm, int groups, bool* running);
    int Group() const override { return group_; }
    int Groups() const override { return groups_; }
    SlabComm& Slabs() override { return *slabs_; }
    SlabComm& Column() override { return *column_; }
    SlabComm& Bands() override { return *bands_; }

  private:
    int group_ = 0, groups_ = 1;
    std::unique_ptr<MpiSlabs> slabs_, column_, bands_;
};

}  // namespace tort::mpi
