// What the processes of a run exchange, as the engine needs it: the seams of the distance
// maps split into slabs of rows, integer reductions, running sums handed from one process
// to another, bytes shared from one process, and values traded between all. A run of one
// process is a communicator of one (OneProcess), the whole volume one slab of one group.
// The front door that starts the processes provides the others (mpi/); the engine does
// every addition, in the order of one process, and a reduction is only ever of integers.
// The methods and functions whose names begin with All are collectives: every process of
// the communicator calls them, in the same order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "common/seam_link.hpp"

namespace tort {

class Comm {
  public:
    virtual ~Comm() = default;
    virtual int Rank() const = 0;  // this process: in a group's slabs, 0 holds the first rows
    virtual int Size() const = 0;
    virtual SeamLink& Seam() = 0;  // to the processes before and after this one
    // Element by element over every process, in place.
    virtual void AllSum(std::vector<std::int64_t>& values) = 0;
    virtual void AllMax(std::vector<std::int64_t>& values) = 0;
    // Running sums handed on: values sent to process `to`, received whole from process
    // `from` (the receiver knows their count).
    virtual void SendValues(int to, const std::vector<double>& values) = 0;
    virtual void ReceiveValues(int from, std::vector<double>& values) = 0;
    // A message to process `to`, and the next from process `from`, whatever its length.
    virtual void SendBytes(int to, const std::vector<std::byte>& bytes) = 0;
    virtual std::vector<std::byte> ReceiveBytes(int from) = 0;
    // from's bytes at every process (each passes a buffer of their size).
    virtual void AllShare(std::vector<std::byte>& bytes, int from) = 0;
    // Every process's bytes at every process, in rank order.
    virtual std::vector<std::vector<std::byte>> AllGather(const std::vector<std::byte>& mine) = 0;
    // Values from every process to every process: out[k] goes to process k, and in[k]
    // becomes process k's values for this one (both of Size() vectors; in's are resized,
    // so that buffers kept from one exchange to the next are not made again).
    virtual void AllExchange(const std::vector<std::vector<double>>& out,
                             std::vector<std::vector<double>>& in) = 0;
};

// Values as the bytes the exchanges carry, and back: the processes are one program on one
// kind of machine.
template <class T>
std::vector<std::byte> BytesOf(const std::vector<T>& values) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::vector<std::byte> bytes(values.size() * sizeof(T));
    if (!bytes.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}
template <class T>
std::vector<T> ValuesOf(const std::vector<std::byte>& bytes) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::vector<T> values(bytes.size() / sizeof(T));
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

// Process from's values at every process, however many it holds.
template <class T>
void AllShareFrom(Comm& comm, std::vector<T>& values, int from) {
    std::vector<std::int64_t> count{comm.Rank() == from ? static_cast<std::int64_t>(values.size())
                                                        : 0};
    comm.AllMax(count);
    std::vector<std::byte> bytes = BytesOf(values);
    bytes.resize(static_cast<std::size_t>(count[0]) * sizeof(T));
    comm.AllShare(bytes, from);
    values = ValuesOf<T>(bytes);
}

// Every process's values at every process, one after the other in rank order.
template <class T>
std::vector<T> AllGatherFrom(Comm& comm, const std::vector<T>& mine) {
    std::vector<T> all;
    for (const std::vector<std::byte>& b : comm.AllGather(BytesOf(mine))) {
        const std::vector<T> theirs = ValuesOf<T>(b);
        all.insert(all.end(), theirs.begin(), theirs.end());
    }
    return all;
}

// Whether any process's flag is set.
inline bool AllAny(Comm& comm, bool flag) {
    std::vector<std::int64_t> v{flag ? 1 : 0};
    comm.AllMax(v);
    return v[0] != 0;
}

// Process 0's yes or no, at every process.
inline bool AllHearFirst(Comm& comm, bool yes) {
    return !AllAny(comm, comm.Rank() == 0 && !yes);
}

// The sum of every process's count.
inline std::int64_t AllSumOf(Comm& comm, std::int64_t mine) {
    std::vector<std::int64_t> v{mine};
    comm.AllSum(v);
    return v[0];
}

// The rows of each slab of a volume of H rows split into slabs: slab k owns
// [FirstRowOf(k), FirstRowOf(k + 1)).
constexpr std::int64_t FirstRowOf(int slab, int slabs, std::int64_t H) {
    return slab * H / slabs;
}

// A run of one process: nothing to exchange.
class OneProcess final : public Comm {
  public:
    int Rank() const override { return 0; }
    int Size() const override { return 1; }
    SeamLink& Seam() override { return none_; }
    void AllSum(std::vector<std::int64_t>&) override {}
    void AllMax(std::vector<std::int64_t>&) override {}
    void SendValues(int, const std::vector<double>&) override {}
    void ReceiveValues(int, std::vector<double>&) override {}
    void SendBytes(int, const std::vector<std::byte>&) override {}
    std::vector<std::byte> ReceiveBytes(int) override { return {}; }
    void AllShare(std::vector<std::byte>&, int) override {}
    std::vector<std::vector<std::byte>> AllGather(const std::vector<std::byte>& mine) override {
        return {mine};
    }
    void AllExchange(const std::vector<std::vector<double>>& out,
                     std::vector<std::vector<double>>& in) override {
        in[0] = out[0];
    }

  private:
    // A slab without neighbours never sends or receives; its reduction is its own.
    class NoSeam final : public SeamLink {
      public:
        void Send(Side, std::vector<std::byte>) override {}
        std::vector<std::byte> Receive(Side) override { return {}; }
        std::uint32_t AnyOf(std::uint32_t flags) override { return flags; }
    } none_;
};

// The processes of a run in groups: each group holds the whole volume in slabs of rows
// and measures its own points (every Groups()-th one), Groups() points at once; each
// process owns the sums of a band of its slab's rows (its group's share of them), and
// the processes of each group that hold the same slab trade their points' values of one
// another's bands. Points over processes are groups of one slab each; a volume split
// over processes one group of them all; one process one group of one slab.
class ProcessGroups {
  public:
    virtual ~ProcessGroups() = default;
    virtual int Group() const = 0;   // this process's group: 0 reports
    virtual int Groups() const = 0;  // the groups of the run
    // This group's slabs, in the order of their rows.
    virtual Comm& InGroup() = 0;
    // The processes of every group that hold this process's slab, in group order.
    virtual Comm& SameSlab() = 0;
    // Every process, in the order of the bands' rows (slab by slab, each slab's bands in
    // group order): the sums, the mean map and the regions. Its process 0 reports.
    virtual Comm& All() = 0;
};

// One group: its slabs are every process of a communicator (one process when none is
// given), and own their whole slabs.
class OneGroup final : public ProcessGroups {
  public:
    OneGroup() : slabs_(alone_) {}
    explicit OneGroup(Comm& slabs) : slabs_(slabs) {}
    int Group() const override { return 0; }
    int Groups() const override { return 1; }
    Comm& InGroup() override { return slabs_; }
    Comm& SameSlab() override { return alone_; }
    Comm& All() override { return slabs_; }

  private:
    OneProcess alone_;
    Comm& slabs_;
};

}  // namespace tort
