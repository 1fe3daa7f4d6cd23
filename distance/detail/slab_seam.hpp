// The seam of a slab's sweeps (SweepSeam) over a SeamLink: the halo rows and their
// records of what they lowered, taken from the slabs next to it and handed to them, in
// the order the sweep meets the planes. The lanes of a slab call it from their threads:
// one at a time reaches the link (the hand-overs of each side come in plane order, see
// lane_scheduler.hpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "distance/detail/sweep_driver.hpp"
#include "distance/slab_transform.hpp"

namespace tort::sweeps {

template <class T>
class SlabSeam final : public SweepSeam {
  public:
    // rowBegin, rowEnd: the slab's own rows; reach: the rows exchanged with each side.
    SlabSeam(SeamLink& link, const SweepVolume<T>& v, LoweredRecord* lowered,
             std::int32_t* planeLowered, std::int64_t reach)
        : link_(link), v_(v), lowered_(lowered), planeLowered_(planeLowered), reach_(reach) {}

    // In a sweep, the slab upstream (before it in the sweep's order of rows) has swept
    // the plane already; the one downstream has swept the plane behind, or is about to.
    void BeforePlane(std::int32_t sweep, std::int64_t z) override {
        if (Has(Upstream(sweep))) Take(Upstream(sweep), sweep, z);
    }
    // Once a plane, however often it is asked.
    void BeforeLastRows(std::int32_t sweep, std::int64_t z) override {
        if (behindTakenSweep_ == sweep && behindTakenPlane_ == z) return;
        behindTakenSweep_ = sweep;
        behindTakenPlane_ = z;
        const bool forward = sweep % 2 == 1;
        const std::int64_t zi = forward ? z : v_.Z - 1 - z;
        if (zi >= 1 && Has(Downstream(sweep)))
            Take(Downstream(sweep), sweep, forward ? z - 1 : z + 1);
    }
    void AfterFirstRows(std::int32_t sweep, std::int64_t z) override {
        if (Has(Upstream(sweep))) Give(Upstream(sweep), sweep, z);
    }
    void AfterPlane(std::int32_t sweep, std::int64_t z) override {
        if (Has(Downstream(sweep))) Give(Downstream(sweep), sweep, z);
    }
    // The downstream slab's last plane, so that its records are at hand next sweep.
    void EndSweep(std::int32_t sweep) override {
        if (Has(Downstream(sweep))) Take(Downstream(sweep), sweep, sweep % 2 == 1 ? v_.Z - 1 : 0);
    }
    PairEnd EndPair(PairEnd mine) override {
        const std::lock_guard<std::mutex> one(link_mutex_);
        const std::uint32_t all = link_.AnyOf((mine.changed ? 1u : 0u) | (mine.stop ? 2u : 0u));
        return {(all & 1u) != 0, (all & 2u) != 0};
    }

  private:
    using Side = SeamLink::Side;
    struct Header {
        std::int64_t z;
        std::int32_t sweep;
        std::int32_t rows;
    };

    static Side Upstream(std::int32_t sweep) { return sweep % 2 == 1 ? Side::Before : Side::After; }
    static Side Downstream(std::int32_t sweep) {
        return sweep % 2 == 1 ? Side::After : Side::Before;
    }
    bool Has(Side side) const { return side == Side::Before ? v_.rowBegin > 0 : v_.rowEnd < v_.H; }
    std::size_t Slot(std::int64_t z, std::int64_t y, std::int32_t sweep) const {
        return static_cast<std::size_t>(2 * (z * v_.H + y) + (sweep & 1));
    }

    // The reach rows of plane z next to side: their records of this sweep, and the
    // values of those that changed (every row in the first sweep, which sets them).
    void Give(Side side, std::int32_t sweep, std::int64_t z) {
        const std::int64_t y0 = side == Side::Before ? v_.rowBegin : v_.rowEnd - reach_;
        std::int64_t changed = 0;
        for (std::int64_t k = 0; k < reach_; ++k)
            if (sweep == 1 || lowered_[Slot(z, y0 + k, sweep)].sweep == sweep) ++changed;
        const std::size_t rowBytes = static_cast<std::size_t>(v_.W) * sizeof(T);
        std::vector<std::byte> m(sizeof(Header) +
                                 static_cast<std::size_t>(reach_) * sizeof(LoweredRecord) +
                                 static_cast<std::size_t>(changed) * rowBytes);
        const Header h{z, sweep, static_cast<std::int32_t>(reach_)};
        std::byte* out = m.data();
        std::memcpy(out, &h, sizeof h);
        out += sizeof h;
        for (std::int64_t k = 0; k < reach_; ++k, out += sizeof(LoweredRecord))
            std::memcpy(out, &lowered_[Slot(z, y0 + k, sweep)], sizeof(LoweredRecord));
        for (std::int64_t k = 0; k < reach_; ++k)
            if (sweep == 1 || lowered_[Slot(z, y0 + k, sweep)].sweep == sweep) {
                std::memcpy(out, v_.dist + (z * v_.H + y0 + k) * v_.W, rowBytes);
                out += rowBytes;
            }
        const std::lock_guard<std::mutex> one(link_mutex_);
        link_.Send(side, std::move(m));
    }

    // The other slab's rows of plane z, into this slab's halo on that side; a plane with
    // a row lowered in this sweep is marked, so that the plane skip sees it.
    void Take(Side side, std::int32_t sweep, std::int64_t z) {
        std::vector<std::byte> m;
        {
            const std::lock_guard<std::mutex> one(link_mutex_);
            m = link_.Receive(side);
        }
        Header h{};
        if (m.size() < sizeof h) throw std::runtime_error("seam: a short message");
        std::memcpy(&h, m.data(), sizeof h);
        if (h.z != z || h.sweep != sweep || h.rows != reach_)
            throw std::runtime_error("seam: the slabs are out of step");
        const std::int64_t y0 = side == Side::Before ? v_.rowBegin - reach_ : v_.rowEnd;
        std::vector<LoweredRecord> records(static_cast<std::size_t>(reach_));
        std::size_t at = sizeof h + records.size() * sizeof(LoweredRecord);
        if (m.size() < at) throw std::runtime_error("seam: a short message");
        std::memcpy(records.data(), m.data() + sizeof h, records.size() * sizeof(LoweredRecord));
        const std::size_t rowBytes = static_cast<std::size_t>(v_.W) * sizeof(T);
        for (std::int64_t k = 0; k < reach_; ++k) {
            const LoweredRecord& r = records[static_cast<std::size_t>(k)];
            lowered_[Slot(z, y0 + k, sweep)] = r;
            if (sweep != 1 && r.sweep != sweep) continue;
            if (m.size() < at + rowBytes) throw std::runtime_error("seam: a short message");
            std::memcpy(v_.dist + (z * v_.H + y0 + k) * v_.W, m.data() + at, rowBytes);
            at += rowBytes;
            if (r.sweep == sweep) planeLowered_[z] = std::max(planeLowered_[z], sweep);
        }
    }

    SeamLink& link_;
    SweepVolume<T> v_;
    LoweredRecord* lowered_;
    std::int32_t* planeLowered_;
    std::int64_t reach_;
    // The plane whose rows behind were taken last (BeforeLastRows).
    std::int32_t behindTakenSweep_ = 0;
    std::int64_t behindTakenPlane_ = -1;
    std::mutex link_mutex_;
};

}  // namespace tort::sweeps
