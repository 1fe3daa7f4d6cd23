/*
 * Turns the exchanges of a run into MPI calls that leave MPI free for other threads while they
 * wait. Nearly every operation starts a non-blocking call inside a turn and then waits with tests
 * in turns, so its buffers and request must stay alive until that wait returns. Sends to the slabs
 * alongside are the exception: they return at once and their buffers stay queued until a later
 * send or the destructor finds them done. The grouping class splits one communicator three ways
 * and wraps each part in a communicator of its own.
 */
#include "mpi/mpi_comm.hpp"

#include <climits>
#include <exception>
#include <stdexcept>

namespace tort::mpi {

namespace {

// One tag per kind of message, so that a receive of one kind never matches another kind pending
// from the same process.
constexpr int kSeamTag = 31;
constexpr int kValuesTag = 32;
constexpr int kExchangeTag = 33;
constexpr int kBytesTag = 34;

// MPI counts are int. The check runs while the arguments are built, so an oversized message throws
// before its MPI call starts.
int AsCount(std::size_t n) {
    if (n > static_cast<std::size_t>(INT_MAX))
        throw std::runtime_error("a message too large for MPI");
    return static_cast<int>(n);
}

// MPI takes a send buffer as a writable one, though it only reads it.
template <class T>
T* Sent(const T* data) {
    return const_cast<T*>(data);
}

}  // namespace

// Works on a duplicate, so messages here cannot match those on the caller's communicator, which
// the caller may free afterwards. comm_ is unusable until the wait on dup returns.
MpiComm::MpiComm(MPI_Comm comm, MpiTurns& turns, bool* running) : turns_(turns), running_(running) {
    MPI_Request dup = MPI_REQUEST_NULL;
    turns_.Call([&] { MPI_Comm_idup(comm, &comm_, &dup); });
    turns_.Wait(dup);
    turns_.Call([&] {
        MPI_Comm_rank(comm_, &rank_);
        MPI_Comm_size(comm_, &size_);
    });
    if (running_) *running_ = true;
}

MpiComm::~MpiComm() {
    // Ended by a failure here, the others may wait in an exchange: the flag stays, and
    // the job ends.
    if (std::uncaught_exceptions() > 0) return;
    // Waits for every queued seam send while its buffer still exists and comm_ is still valid.
    seam_.Retire(true);
    turns_.Call([&] { MPI_Comm_free(&comm_); });
    if (running_) *running_ = false;
}

void MpiComm::AllSum(std::vector<std::int64_t>& values) {
    MPI_Request r = MPI_REQUEST_NULL;
    turns_.Call([&] {
        MPI_Iallreduce(MPI_IN_PLACE, values.data(), AsCount(values.size()), MPI_INT64_T, MPI_SUM,
                       comm_, &r);
    });
    turns_.Wait(r);
}

void MpiComm::AllMax(std::vector<std::int64_t>& values) {
    MPI_Request r = MPI_REQUEST_NULL;
    turns_.Call([&] {
        MPI_Iallreduce(MPI_IN_PLACE, values.data(), AsCount(values.size()), MPI_INT64_T, MPI_MAX,
                       comm_, &r);
    });
    turns_.Wait(r);
}

void MpiComm::SendValues(int to, const std::vector<double>& values) {
    MPI_Request r = MPI_REQUEST_NULL;
    turns_.Call([&] {
        MPI_Isend(Sent(values.data()), AsCount(values.size()), MPI_DOUBLE, to, kValuesTag, comm_,
                  &r);
    });
    turns_.Wait(r);
}

// values must already have the length expected: it sets the largest message accepted and is not
// adjusted to what comes.
void MpiComm::ReceiveValues(int from, std::vector<double>& values) {
    MPI_Request r = MPI_REQUEST_NULL;
    turns_.Call([&] {
        MPI_Irecv(values.data(), AsCount(values.size()), MPI_DOUBLE, from, kValuesTag, comm_, &r);
    });
    turns_.Wait(r);
}

void MpiComm::SendBytes(int to, const std::vector<std::byte>& bytes) {
    MPI_Request r = MPI_REQUEST_NULL;
    turns_.Call([&] {
        MPI_Isend(Sent(bytes.data()), AsCount(bytes.size()), MPI_BYTE, to, kBytesTag, comm_, &r);
    });
    turns_.Wait(r);
}

// The length comes from the probed message itself, so the sender announces no size.
std::vector<std::byte> MpiComm::ReceiveBytes(int from) {
    return turns_.Receive(from, kBytesTag, comm_);
}

// Every process must come with bytes already at the sender's size, since nothing here passes the
// size on or resizes.
void MpiComm::AllShare(std::vector<std::byte>& bytes, int from) {
    MPI_Request r = MPI_REQUEST_NULL;
    turns_.Call(
        [&] { MPI_Ibcast(bytes.data(), AsCount(bytes.size()), MPI_BYTE, from, comm_, &r); });
    turns_.Wait(r);
}

// Two rounds: the sizes first, as they may differ by process, then the bytes into one block that
// is cut up by rank.
std::vector<std::vector<std::byte>> MpiComm::AllGather(const std::vector<std::byte>& mine) {
    const int n = AsCount(mine.size());
    std::vector<int> counts(static_cast<std::size_t>(size_)), at(counts.size());
    MPI_Request r = MPI_REQUEST_NULL;
    turns_.Call([&] { MPI_Iallgather(&n, 1, MPI_INT, counts.data(), 1, MPI_INT, comm_, &r); });
    turns_.Wait(r);
    std::size_t total = 0;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        // The offset is taken before the size is added: sizes 3, 0, 5 give offsets 0, 3, 3 and a
        // total of 8.
        at[k] = AsCount(total);
        total += static_cast<std::size_t>(counts[k]);
    }
    std::vector<std::byte> all(total);
    turns_.Call([&] {
        MPI_Iallgatherv(Sent(mine.data()), n, MPI_BYTE, all.data(), counts.data(), at.data(),
                        MPI_BYTE, comm_, &r);
    });
    turns_.Wait(r);
    std::vector<std::vector<std::byte>> each(counts.size());
    for (std::size_t k = 0; k < counts.size(); ++k)
        each[k].assign(all.begin() + at[k], all.begin() + at[k] + counts[k]);
    return each;
}

void MpiComm::AllExchange(const std::vector<std::vector<double>>& out,
                          std::vector<std::vector<double>>& in) {
    // Pairwise, the partner d slabs on and the one d slabs back at once: no send waits for
    // a receive that is not posted.
    in[static_cast<std::size_t>(rank_)] = out[static_cast<std::size_t>(rank_)];
    for (int d = 1; d < size_; ++d) {
        // Adding size_ first keeps the remainder from going negative. With 4 processes, rank 1
        // sends to 2, 3, 0 and receives from 0, 3, 2.
        const int to = (rank_ + d) % size_, from = (rank_ + size_ - d) % size_;
        const std::vector<double>& sent = out[static_cast<std::size_t>(to)];
        std::vector<double>& got = in[static_cast<std::size_t>(from)];
        std::int64_t count = static_cast<std::int64_t>(sent.size()), coming = 0;
        std::vector<MPI_Request> r(2, MPI_REQUEST_NULL);
        turns_.Call([&] {
            MPI_Irecv(&coming, 1, MPI_INT64_T, from, kExchangeTag, comm_, &r[0]);
            MPI_Isend(&count, 1, MPI_INT64_T, to, kExchangeTag, comm_, &r[1]);
        });
        turns_.WaitAll(r);
        // The count has to arrive before this, because the receive below needs storage of the
        // final size. An empty vector still goes through both rounds, so each send meets its
        // receive.
        got.resize(static_cast<std::size_t>(coming));
        turns_.Call([&] {
            MPI_Irecv(got.data(), AsCount(got.size()), MPI_DOUBLE, from, kExchangeTag, comm_,
                      &r[0]);
            MPI_Isend(Sent(sent.data()), AsCount(sent.size()), MPI_DOUBLE, to, kExchangeTag, comm_,
                      &r[1]);
        });
        turns_.WaitAll(r);
    }
}

MpiGroups::MpiGroups(MPI_Comm comm, int groups, MpiTurns& turns, bool* running) : groups_(groups) {
    int rank = 0, size = 1;
    turns.Call([&] {
        MPI_Comm_rank(comm, &rank);
        MPI_Comm_size(comm, &size);
    });
    // Slab by slab, each slab's groups next to each other: under a mapping of consecutive
    // ranks to a node, the copies of a slab that trade their bands share the node.
    group_ = rank % groups;
    // With 2 groups, rank 3 is slab 1 of group 1, and group 1 holds ranks 1, 3, 5 and so on.
    const int slab = rank / groups;
    // Each split takes its order from its key; the communicators are duplicated by
    // MpiComm and these freed.
    MPI_Comm inGroup, inColumn, inBands;
    turns.Call([&] {
        MPI_Comm_split(comm, group_, slab, &inGroup);
        MPI_Comm_split(comm, slab, group_, &inColumn);
        // The key works out to the rank in comm (1 * 2 + 1 = 3 above), so this one keeps the order
        // of comm.
        MPI_Comm_split(comm, 0, slab * groups + group_, &inBands);
    });
    // Each constructor is collective, so all processes must build the three in this same order or
    // they would wait for one another.
    slabs_ = std::make_unique<MpiComm>(inGroup, turns, running);
    column_ = std::make_unique<MpiComm>(inColumn, turns, running);
    bands_ = std::make_unique<MpiComm>(inBands, turns, running);
    turns.Call([&] {
        MPI_Comm_free(&inGroup);
        MPI_Comm_free(&inColumn);
        MPI_Comm_free(&inBands);
    });
}

// Goes from the oldest send on. Without all it stops at the first one unfinished, so later ones
// already sent keep their buffers until that one is done.
void MpiComm::Neighbours::Retire(bool all) {
    while (!pending_.empty()) {
        if (all) {
            slabs_.turns_.Wait(pending_.front().request);
        } else {
            int done = 0;
            slabs_.turns_.Call(
                [&] { MPI_Test(&pending_.front().request, &done, MPI_STATUS_IGNORE); });
            if (!done) return;
        }
        pending_.pop_front();
    }
}

// The caller must have a slab on that side: the rank is computed without a check against the ends.
void MpiComm::Neighbours::Send(Side to, std::vector<std::byte> message) {
    Retire(false);
    const int other = slabs_.rank_ + (to == Side::Before ? -1 : 1);
    pending_.push_back({std::move(message), MPI_REQUEST_NULL});
    // The send starts from the queued entry, not from the parameter, which is gone on return.
    // Adding or removing entries at the ends of a deque leaves references to the others valid.
    Pending& p = pending_.back();
    slabs_.turns_.Call([&] {
        MPI_Isend(p.bytes.data(), AsCount(p.bytes.size()), MPI_BYTE, other, kSeamTag, slabs_.comm_,
                  &p.request);
    });
}

std::vector<std::byte> MpiComm::Neighbours::Receive(Side from) {
    const int other = slabs_.rank_ + (from == Side::Before ? -1 : 1);
    return slabs_.turns_.Receive(other, kSeamTag, slabs_.comm_);
}

// Collective over the slabs: each must call it, and all get the bitwise OR, so flags 1 and 4 give
// 5 everywhere.
std::uint32_t MpiComm::Neighbours::AnyOf(std::uint32_t flags) {
    std::uint32_t all = 0;
    MPI_Request r = MPI_REQUEST_NULL;
    slabs_.turns_.Call(
        [&] { MPI_Iallreduce(&flags, &all, 1, MPI_UINT32_T, MPI_BOR, slabs_.comm_, &r); });
    slabs_.turns_.Wait(r);
    return all;
}

}  // namespace tort::mpi
