// What the processes of a run split into slabs of rows exchange, as the engine needs it:
// the seams of the distance maps, integer reductions, running sums handed from one slab
// to another, and bytes shared from one process. The front door that starts the
// processes provides it (mpi/); the engine does every addition, in the order of one
// process, and a reduction is only ever of integers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "distance/slab_transform.hpp"

namespace tort {

class SlabComm {
  public:
    virtual ~SlabComm() = default;
    virtual int Slab() const = 0;   // this process's slab: 0 holds the first rows
    virtual int Slabs() const = 0;  // the processes of the run
    virtual SeamLink& Seam() = 0;   // to the slabs before and after this one
    // Element by element over every slab, in place; every slab calls them.
    virtual void Sum(std::vector<std::int64_t>& values) = 0;
    virtual void Max(std::vector<std::int64_t>& values) = 0;
    // Running sums handed on: values sent to slab `to`, received whole from slab `from`
    // (the receiver knows their count).
    virtual void SendValues(int to, const std::vector<double>& values) = 0;
    virtual void ReceiveValues(int from, std::vector<double>& values) = 0;
    // from's bytes at every slab.
    virtual void Share(std::vector<std::byte>& bytes, int from) = 0;
    // Every slab's bytes at every slab, in slab order.
    virtual std::vector<std::vector<std::byte>> Gather(const std::vector<std::byte>& mine) = 0;
    // Values from every slab to every slab: out[k] goes to slab k, and in[k] becomes slab
    // k's values for this one (both of Slabs() vectors; in's are resized, so that buffers
    // kept from one exchange to the next are not made again). Every slab calls it.
    virtual void Exchange(const std::vector<std::vector<double>>& out,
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

// Slab from's values at every slab, however many it holds; every slab calls it.
template <class T>
void ShareFrom(SlabComm& comm, std::vector<T>& values, int from) {
    std::vector<std::int64_t> count{comm.Slab() == from ? static_cast<std::int64_t>(values.size())
                                                        : 0};
    comm.Max(count);
    std::vector<std::byte> bytes = BytesOf(values);
    bytes.resize(static_cast<std::size_t>(count[0]) * sizeof(T));
    comm.Share(bytes, from);
    values = ValuesOf<T>(bytes);
}

// Every slab's values at every slab, one after the other in slab order.
template <class T>
std::vector<T> GatherFrom(SlabComm& comm, const std::vector<T>& mine) {
    std::vector<T> all;
    for (const std::vector<std::byte>& b : comm.Gather(BytesOf(mine))) {
        const std::vector<T> theirs = ValuesOf<T>(b);
        all.insert(all.end(), theirs.begin(), theirs.end());
    }
    return all;
}

// Whether any slab's flag is set; every slab calls it.
inline bool AnySlab(SlabComm& comm, bool flag) {
    std::vector<std::int64_t> v{flag ? 1 : 0};
    comm.Max(v);
    return v[0] != 0;
}

// Slab 0's yes or no, at every slab.
inline bool Slab0Says(SlabComm& comm, bool yes) {
    return !AnySlab(comm, comm.Slab() == 0 && !yes);
}

// A run of one slab, the whole volume: nothing to exchange.
class OneSlab final : public SlabComm {
  public:
    int Slab() const override { return 0; }
    int Slabs() const override { return 1; }
    SeamLink& Seam() override { return none_; }
    void Sum(std::vector<std::int64_t>&) override {}
    void Max(std::vector<std::int64_t>&) override {}
    void SendValues(int, const std::vector<double>&) override {}
    void ReceiveValues(int, std::vector<double>&) override {}
    void Share(std::vector<std::byte>&, int) override {}
    std::vector<std::vector<std::byte>> Gather(const std::vector<std::byte>& mine) override {
        return {mine};
    }
    void Exchange(const std::vector<std::vector<double>>& out,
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

// The processes of a run split into slabs, in groups: each group holds the whole volume
// in slabs of rows and measures its own points (every Groups()-th one), Groups() points at
// once; each process owns the sums of a band of its slab's rows (its group's share of
// them), and the process of each group that holds the same slab trade their points'
// values of one another's bands.
class SlabGroups {
  public:
    virtual ~SlabGroups() = default;
    virtual int Group() const = 0;   // this process's group: 0 reports
    virtual int Groups() const = 0;  // the groups of the run
    // This group's slabs, in the order of their rows.
    virtual SlabComm& Slabs() = 0;
    // The processes of every group that hold this process's slab, in group order.
    virtual SlabComm& Column() = 0;
    // Every process, in the order of the bands' rows (slab by slab, each slab's bands in
    // group order): the sums, the mean map and the regions.
    virtual SlabComm& Bands() = 0;
};

// One group: its slabs are every process, and own their whole slabs; without slabs given,
// the group of one slab.
class OneGroup final : public SlabGroups {
  public:
    OneGroup() : slabs_(alone_) {}
    explicit OneGroup(SlabComm& slabs) : slabs_(slabs) {}
    int Group() const override { return 0; }
    int Groups() const override { return 1; }
    SlabComm& Slabs() override { return slabs_; }
    SlabComm& Column() override { return alone_; }
    SlabComm& Bands() override { return slabs_; }

  private:
    OneSlab alone_;
    SlabComm& slabs_;
};

}  // namespace tort
