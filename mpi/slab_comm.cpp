/*
 * Carries the slabs' exchanges over a duplicate of the caller's communicator, so that no message
 * here can match other traffic on it. Sum, Max, Share, Gather and AnyOf are collective: the ranks
 * must reach them in the same order, and the first three need vectors of equal length on every
 * rank. The rest is point to point, with values and seam messages kept apart by their tags. Seam
 * sends sit in a queue with their buffers, which is drained before the communicator goes.
 */
#include "mpi/slab_comm.hpp"

#include <climits>
#include <exception>
#include <stdexcept>

namespace tort::mpi {

namespace {

constexpr int kSeamTag = 31;
constexpr int kValuesTag = 32;

int AsCount(std::size_t n) {
    // MPI counts are int: a larger size is refused here, as the cast would otherwise pass on a
    // wrong length.
    if (n > static_cast<std::size_t>(INT_MAX))
        throw std::runtime_error("a message too large for MPI");
    return static_cast<int>(n);
}

}  // namespace

MpiSlabs::MpiSlabs(MPI_Comm comm, bool* running) : running_(running) {
    MPI_Comm_dup(comm, &comm_);
    MPI_Comm_rank(comm_, &rank_);
    MPI_Comm_size(comm_, &size_);
    if (running_) *running_ = true;
}

MpiSlabs::~MpiSlabs() {
    // Ended by a failure here, the others may wait in an exchange: the flag stays, and
    // the job ends.
    if (std::uncaught_exceptions() > 0) return;
    // Before the communicator is freed: the queued sends run on it and read buffers that die with
    // seam_. This waits until MPI is done with each of them.
    seam_.Retire(true);
    MPI_Comm_free(&comm_);
    if (running_) *running_ = false;
}

void MpiSlabs::Sum(std::vector<std::int64_t>& values) {
    MPI_Allreduce(MPI_IN_PLACE, values.data(), AsCount(values.size()), MPI_INT64_T, MPI_SUM, comm_);
}

void MpiSlabs::Max(std::vector<std::int64_t>& values) {
    MPI_Allreduce(MPI_IN_PLACE, values.data(), AsCount(values.size()), MPI_INT64_T, MPI_MAX, comm_);
}

void MpiSlabs::SendValues(int to, const std::vector<double>& values) {
    MPI_Send(values.data(), AsCount(values.size()), MPI_DOUBLE, to, kValuesTag, comm_);
}

void MpiSlabs::ReceiveValues(int from, std::vector<double>& values) {
    // The vector's size is the room offered, so the caller sizes it beforehand to hold what the
    // sender passes.
    MPI_Recv(values.data(), AsCount(values.size()), MPI_DOUBLE, from, kValuesTag, comm_,
             MPI_STATUS_IGNORE);
}

void MpiSlabs::Share(std::vector<std::byte>& bytes, int from) {
    MPI_Bcast(bytes.data(), AsCount(bytes.size()), MPI_BYTE, from, comm_);
}

std::vector<std::vector<std::byte>> MpiSlabs::Gather(const std::vector<std::byte>& mine) {
    const int n = AsCount(mine.size());
    std::vector<int> counts(static_cast<std::size_t>(size_)), at(counts.size());
    MPI_Allgather(&n, 1, MPI_INT, counts.data(), 1, MPI_INT, comm_);
    std::size_t total = 0;
    for (std::size_t r = 0; r < counts.size(); ++r) {
        // Each rank's offset is the sum of the counts before it: counts 3, 0, 5 give offsets 0, 3,
        // 3 and a total of 8.
        at[r] = AsCount(total);
        total += static_cast<std::size_t>(counts[r]);
    }
    std::vector<std::byte> all(total);
    // MPI takes the send buffer as a writable one, though it only reads it.
    MPI_Allgatherv(const_cast<std::byte*>(mine.data()), n, MPI_BYTE, all.data(), counts.data(),
                   at.data(), MPI_BYTE, comm_);
    std::vector<std::vector<std::byte>> each(counts.size());
    for (std::size_t r = 0; r < counts.size(); ++r)
        each[r].assign(all.begin() + at[r], all.begin() + at[r] + counts[r]);
    return each;
}

void MpiSlabs::Neighbours::Retire(bool all) {
    while (!pending_.empty()) {
        int done = 0;
        if (all)
            MPI_Wait(&pending_.front().request, MPI_STATUS_IGNORE), done = 1;
        else
            MPI_Test(&pending_.front().request, &done, MPI_STATUS_IGNORE);
        // Oldest first: a send still under way keeps the finished ones behind it queued until a
        // later call.
        if (!done) return;
        pending_.pop_front();
    }
}

void MpiSlabs::Neighbours::Send(Side to, std::vector<std::byte> message) {
    Retire(false);
    const int other = slabs_.rank_ + (to == Side::Before ? -1 : 1);
    // Queued before the send starts, since MPI reads the bytes until the request completes. A
    // deque keeps its other elements in place at push_back and pop_front, so the addresses MPI
    // holds stay good.
    pending_.push_back({std::move(message), MPI_REQUEST_NULL});
    Pending& p = pending_.back();
    MPI_Isend(p.bytes.data(), AsCount(p.bytes.size()), MPI_BYTE, other, kSeamTag, slabs_.comm_,
              &p.request);
}

std::vector<std::byte> MpiSlabs::Neighbours::Receive(Side from) {
    const int other = slabs_.rank_ + (from == Side::Before ? -1 : 1);
    MPI_Status status;
    // The receiver does not know the length: the probe waits for a message and tells its size
    // without taking it.
    MPI_Probe(other, kSeamTag, slabs_.comm_, &status);
    int count = 0;
    MPI_Get_count(&status, MPI_BYTE, &count);
    std::vector<std::byte> message(static_cast<std::size_t>(count));
    MPI_Recv(message.data(), count, MPI_BYTE, other, kSeamTag, slabs_.comm_, MPI_STATUS_IGNORE);
    return message;
}

std::uint32_t MpiSlabs::Neighbours::AnyOf(std::uint32_t flags) {
    std::uint32_t all = 0;
    MPI_Allreduce(&flags, &all, 1, MPI_UINT32_T, MPI_BOR, slabs_.comm_);
    return all;
}

}  // namespace tort::mpi
