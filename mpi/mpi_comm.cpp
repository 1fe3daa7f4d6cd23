#include "mpi/mpi_comm.hpp"

#include <climits>
#include <exception>
#include <stdexcept>

namespace tort::mpi {

namespace {

constexpr int kSeamTag = 31;
constexpr int kValuesTag = 32;
constexpr int kExchangeTag = 33;
constexpr int kBytesTag = 34;

int AsCount(std::size_t n) {
    if (n > static_cast<std::size_t>(INT_MAX))
        throw std::runtime_error("a message too large for MPI");
    return static_cast<int>(n);
}

}  // namespace

MpiComm::MpiComm(MPI_Comm comm, bool* running) : running_(running) {
    MPI_Comm_dup(comm, &comm_);
    MPI_Comm_rank(comm_, &rank_);
    MPI_Comm_size(comm_, &size_);
    if (running_) *running_ = true;
}

MpiComm::~MpiComm() {
    // Ended by a failure here, the others may wait in an exchange: the flag stays, and
    // the job ends.
    if (std::uncaught_exceptions() > 0) return;
    seam_.Retire(true);
    MPI_Comm_free(&comm_);
    if (running_) *running_ = false;
}

void MpiComm::AllSum(std::vector<std::int64_t>& values) {
    MPI_Allreduce(MPI_IN_PLACE, values.data(), AsCount(values.size()), MPI_INT64_T, MPI_SUM, comm_);
}

void MpiComm::AllMax(std::vector<std::int64_t>& values) {
    MPI_Allreduce(MPI_IN_PLACE, values.data(), AsCount(values.size()), MPI_INT64_T, MPI_MAX, comm_);
}

void MpiComm::SendValues(int to, const std::vector<double>& values) {
    MPI_Send(values.data(), AsCount(values.size()), MPI_DOUBLE, to, kValuesTag, comm_);
}

void MpiComm::ReceiveValues(int from, std::vector<double>& values) {
    MPI_Recv(values.data(), AsCount(values.size()), MPI_DOUBLE, from, kValuesTag, comm_,
             MPI_STATUS_IGNORE);
}

void MpiComm::SendBytes(int to, const std::vector<std::byte>& bytes) {
    // MPI takes the send buffer as a writable one, though it only reads it.
    MPI_Send(const_cast<std::byte*>(bytes.data()), AsCount(bytes.size()), MPI_BYTE, to, kBytesTag,
             comm_);
}

std::vector<std::byte> MpiComm::ReceiveBytes(int from) {
    MPI_Status status;
    MPI_Probe(from, kBytesTag, comm_, &status);
    int count = 0;
    MPI_Get_count(&status, MPI_BYTE, &count);
    std::vector<std::byte> bytes(static_cast<std::size_t>(count));
    MPI_Recv(bytes.data(), count, MPI_BYTE, from, kBytesTag, comm_, MPI_STATUS_IGNORE);
    return bytes;
}

void MpiComm::AllShare(std::vector<std::byte>& bytes, int from) {
    MPI_Bcast(bytes.data(), AsCount(bytes.size()), MPI_BYTE, from, comm_);
}

std::vector<std::vector<std::byte>> MpiComm::AllGather(const std::vector<std::byte>& mine) {
    const int n = AsCount(mine.size());
    std::vector<int> counts(static_cast<std::size_t>(size_)), at(counts.size());
    MPI_Allgather(&n, 1, MPI_INT, counts.data(), 1, MPI_INT, comm_);
    std::size_t total = 0;
    for (std::size_t r = 0; r < counts.size(); ++r) {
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

void MpiComm::AllExchange(const std::vector<std::vector<double>>& out,
                          std::vector<std::vector<double>>& in) {
    // Pairwise, the partner d slabs on and the one d slabs back at once: no send waits for
    // a receive that is not posted.
    in[static_cast<std::size_t>(rank_)] = out[static_cast<std::size_t>(rank_)];
    for (int d = 1; d < size_; ++d) {
        const int to = (rank_ + d) % size_, from = (rank_ + size_ - d) % size_;
        const std::vector<double>& sent = out[static_cast<std::size_t>(to)];
        std::vector<double>& got = in[static_cast<std::size_t>(from)];
        std::int64_t count = static_cast<std::int64_t>(sent.size()), coming = 0;
        MPI_Sendrecv(&count, 1, MPI_INT64_T, to, kExchangeTag, &coming, 1, MPI_INT64_T, from,
                     kExchangeTag, comm_, MPI_STATUS_IGNORE);
        got.resize(static_cast<std::size_t>(coming));
        // MPI takes the send buffer as a writable one, though it only reads it.
        MPI_Sendrecv(const_cast<double*>(sent.data()), AsCount(sent.size()), MPI_DOUBLE, to,
                     kExchangeTag, got.data(), AsCount(got.size()), MPI_DOUBLE, from, kExchangeTag,
                     comm_, MPI_STATUS_IGNORE);
    }
}

MpiGroups::MpiGroups(MPI_Comm comm, int groups, bool* running) : groups_(groups) {
    int rank = 0, size = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &size);
    // Slab by slab, each slab's groups next to each other: under a mapping of consecutive
    // ranks to a node, the copies of a slab that trade their bands share the node.
    group_ = rank % groups;
    const int slab = rank / groups;
    // Each split takes its order from its key; the communicators are duplicated by
    // MpiComm and these freed.
    MPI_Comm inGroup, inColumn, inBands;
    MPI_Comm_split(comm, group_, slab, &inGroup);
    MPI_Comm_split(comm, slab, group_, &inColumn);
    MPI_Comm_split(comm, 0, slab * groups + group_, &inBands);
    slabs_ = std::make_unique<MpiComm>(inGroup, running);
    column_ = std::make_unique<MpiComm>(inColumn, running);
    bands_ = std::make_unique<MpiComm>(inBands, running);
    MPI_Comm_free(&inGroup);
    MPI_Comm_free(&inColumn);
    MPI_Comm_free(&inBands);
}

void MpiComm::Neighbours::Retire(bool all) {
    while (!pending_.empty()) {
        int done = 0;
        if (all)
            MPI_Wait(&pending_.front().request, MPI_STATUS_IGNORE), done = 1;
        else
            MPI_Test(&pending_.front().request, &done, MPI_STATUS_IGNORE);
        if (!done) return;
        pending_.pop_front();
    }
}

void MpiComm::Neighbours::Send(Side to, std::vector<std::byte> message) {
    Retire(false);
    const int other = slabs_.rank_ + (to == Side::Before ? -1 : 1);
    pending_.push_back({std::move(message), MPI_REQUEST_NULL});
    Pending& p = pending_.back();
    MPI_Isend(p.bytes.data(), AsCount(p.bytes.size()), MPI_BYTE, other, kSeamTag, slabs_.comm_,
              &p.request);
}

std::vector<std::byte> MpiComm::Neighbours::Receive(Side from) {
    const int other = slabs_.rank_ + (from == Side::Before ? -1 : 1);
    MPI_Status status;
    MPI_Probe(other, kSeamTag, slabs_.comm_, &status);
    int count = 0;
    MPI_Get_count(&status, MPI_BYTE, &count);
    std::vector<std::byte> message(static_cast<std::size_t>(count));
    MPI_Recv(message.data(), count, MPI_BYTE, other, kSeamTag, slabs_.comm_, MPI_STATUS_IGNORE);
    return message;
}

std::uint32_t MpiComm::Neighbours::AnyOf(std::uint32_t flags) {
    std::uint32_t all = 0;
    MPI_Allreduce(&flags, &all, 1, MPI_UINT32_T, MPI_BOR, slabs_.comm_);
    return all;
}

}  // namespace tort::mpi
