// The lane scheduler: threads sharing the sweeps of one transform, lock-free, by cells
// of a few rows (see Pipeline).
//
// Exactness: a cell starts only once every cell it reads from (the previous band of its
// plane, and three bands of each of the R planes behind) has finished this sweep, and no
// cell is written by anything else during the sweep; so each row reads the very values
// it reads in the serial sweep, and both lanes run the same row update. A cell is skipped only
// when its records prove that none of its rows can change, as a plane is in the serial
// sweep. The map, the pair count and whether the last pair still lowered a value are
// therefore those of one thread, whichever lanes join or leave, and when.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "common/stop_flag.hpp"
#include "distance/detail/step_weights.hpp"
#include "distance/detail/sweep_driver.hpp"
#include "distance/detail/sweep_inline.hpp"
#include "distance/detail/sweep_row.hpp"

namespace tort::sweeps {

// Lanes (threads) share a transform by cells: a cell is a band of bandRows rows of one
// plane, and bandRows is at least the steps' reach R. In a sweep, a cell's candidates
// come from its own rows, from the R rows before it in its plane (in the previous band)
// and from the R planes behind, R rows on either side of the band at most (in the same
// band and the two next to it). It waits for the previous band of its plane and for
// three bands of the plane just behind: each of those waited in turn for the three
// bands around it one plane further back, so once they are done, so are the bands b - k
// to b + k of the plane k behind, which hold every row the cell reads. In wavefront order
// (by 2 * plane + band, counted in the sweep's direction) every cell comes after the
// cells it waits for (2 (z - 1) + b + 1 < 2 z + b), and cells next to each other are
// mostly independent.
//
// Each lane owns a run of consecutive bands (lane 0 the first rows) and takes its cells
// in that order, so that a cell mostly reads rows its own processor wrote: rows handed
// from one processor's cache to another cost several times a local read. Only when its
// next cell cannot start yet does a lane take another lane's next cell (the next lanes'
// first), so a front that lives in a few bands still keeps every thread busy, and one
// lane alone does the whole transform. A lane claims a cell only once it can start, so
// no lane ever holds a cell another one waits for. Nor can all lanes wait at once: the
// next cell of lowest wavefront number over all lanes' lists waits only for cells of
// lower numbers, which every list hands out first.
//
// Lane 0 runs from the first sweep to the end; the other lanes may join at any moment,
// even after the end: a lane starts with the last sweep lane 0 started and takes what
// is left. A sweep is over when all its cells are finished, which each lane waits for;
// so all see the same record of the pair and take the same decision to go on. Every
// counter counts over the whole transform, so none is ever reset.
//
// A slab's lanes (a map split among workers, see slab_transform.hpp) share its own rows
// the same way, and the seam's hand-overs go with the cells that meet them: the first
// band of a plane in the sweep's order takes the rows upstream before it starts and hands
// its first rows upstream once they are final; the last band takes the downstream
// slab's rows of the plane behind before it starts and hands the plane's last rows on
// when it is done. Those rows are the only ones of other slabs that the cells read (every
// band holds at least the steps' reach of rows, the last taking the rows left over), and
// each hand-over is done before the cell is marked done, so a cell that needs what a
// hand-over brings starts after it. The hand-overs of one side follow the cells of one
// band from plane to plane, so they come in the planes' order, as one thread makes them;
// the seam lets one thread at a time reach the link. Between sweeps, lane 0 alone ends the
// sweep with the seam (and the pair, agreeing with the other slabs whether to go on)
// while the other lanes wait for its word.
struct CellRef {
    std::int32_t plane;  // in sweep order
    std::int32_t band;   // in sweep order
};

// A counter on a cache line of its own: the lanes write them all the time.
struct alignas(64) Counter {
    std::atomic<std::int64_t> value{0};
};

struct Pipeline {
    int lanes;                      // at most, lane 0 included
    std::int64_t rowBegin, rowEnd;  // the rows the lanes update (a slab's own)
    std::int64_t bandRows;
    std::int64_t bands;  // per plane
    std::int64_t cells;  // per sweep
    // The cells of each lane in wavefront order: [direction][lane], forward first.
    std::vector<std::vector<CellRef>> order[2];
    // Per cell (plane * bands + band): the last sweep that finished it.
    std::vector<std::atomic<std::int32_t>> done;
    // Per cell, the last sweep that lowered one of its rows. Only the thread doing the
    // cell writes it, and it is read only after the cell is marked done.
    std::vector<std::int32_t> bandLowered;
    std::unique_ptr<Counter[]> handedOut;         // per lane's order: cells handed out
    std::unique_ptr<Counter[]> finished;          // per lane: cells it finished
    std::unique_ptr<Counter[]> updated;           // per lane: cells it did not skip
    std::atomic<std::int32_t> sweepStarted{0};    // by lane 0
    std::atomic<std::int32_t> changedInPair{-1};  // the last pair in which a value was lowered
    Counter lanesTaken;                           // lane numbers handed out after lane 0
    Counter planesHandedOut;                      // the last pass, infinity back to 0, by planes
    Counter planesFinished;
    // With a seam: the last sweep lane 0 has ended with it, and its word on the pair.
    std::atomic<std::int32_t> sweepEnded{0};
    std::atomic<bool> seamChanged{false}, seamStop{false};

    // Bands of about a quarter of a lane's share of the rows, and at least 16 per plane:
    // enough cells on each wavefront to keep every lane fed, few enough that handing
    // them out costs little beside their rows; and never fewer rows than the steps'
    // reach (the last band takes the rows left over), so that the rows a cell reads lie
    // in the bands next to its own.
    Pipeline(std::int64_t rowBegin, std::int64_t rowEnd, std::int64_t Z, int maxLanes, int reach)
        : lanes(std::max(maxLanes, 1)),
          rowBegin(rowBegin),
          rowEnd(rowEnd),
          bandRows(std::clamp<std::int64_t>(
              (rowEnd - rowBegin) / std::max<std::int64_t>(16, 4 * lanes), reach, 32)),
          bands(std::max<std::int64_t>((rowEnd - rowBegin) / bandRows, 1)),
          cells(bands * Z),
          done(static_cast<std::size_t>(cells)),
          bandLowered(static_cast<std::size_t>(cells), 0),
          handedOut(new Counter[static_cast<std::size_t>(lanes)]),
          finished(new Counter[static_cast<std::size_t>(lanes)]),
          updated(new Counter[static_cast<std::size_t>(lanes)]) {
        for (auto& lists : order)
            lists.resize(static_cast<std::size_t>(lanes));
        // The lane owning a band given in memory order.
        auto owner = [&](std::int64_t band) {
            return static_cast<std::size_t>(band * lanes / bands);
        };
        for (std::int64_t t = 0; t < 2 * (Z - 1) + bands; ++t)
            for (std::int64_t zi = std::min(Z - 1, t / 2); zi >= 0 && t - 2 * zi < bands; --zi) {
                const std::int64_t bi = t - 2 * zi;
                const CellRef c{static_cast<std::int32_t>(zi), static_cast<std::int32_t>(bi)};
                order[0][owner(bi)].push_back(c);
                order[1][owner(bands - 1 - bi)].push_back(c);
            }
    }

    // The rows of band b, [BandLow, BandHigh).
    std::int64_t BandLow(std::int64_t b) const { return rowBegin + b * bandRows; }
    std::int64_t BandHigh(std::int64_t b) const {
        return b == bands - 1 ? rowEnd : BandLow(b) + bandRows;
    }

    // A lane number for a thread that joins, or -1 when every lane is taken.
    int ClaimLane() {
        const std::int64_t lane = lanesTaken.value.fetch_add(1, std::memory_order_relaxed) + 1;
        return lane < lanes ? static_cast<int>(lane) : -1;
    }

    // The count of list's cells handed out before sweep s.
    std::int64_t HandedOutBefore(int list, std::int32_t s) const {
        const auto forward =
            static_cast<std::int64_t>(order[0][static_cast<std::size_t>(list)].size());
        const auto backward =
            static_cast<std::int64_t>(order[1][static_cast<std::size_t>(list)].size());
        const std::int64_t pairs = (s - 1) / 2;
        return pairs * (forward + backward) + ((s - 1) % 2 == 1 ? forward : 0);
    }

    // The cells all lanes finished so far.
    std::int64_t Finished() const {
        std::int64_t n = 0;
        for (int l = 0; l < lanes; ++l)
            n += finished[l].value.load(std::memory_order_acquire);
        return n;
    }

    // The cells all lanes updated so far.
    std::int64_t Updated() const {
        std::int64_t n = 0;
        for (int l = 0; l < lanes; ++l)
            n += updated[l].value.load(std::memory_order_relaxed);
        return n;
    }
};

// Waits, spinning a little and then yielding, until ready() holds.
template <class Ready>
void WaitUntil(Ready&& ready) {
    for (int spins = 0; !ready(); ++spins)
        if (spins >= 64) std::this_thread::yield();
}

// One lane's share of a sweep done by several threads (see Pipeline). The argument of
// SweepRow for a whole cell: if nothing was lowered since the last sweep in the cell, in
// the same band of the R planes behind, or in the rows bordering them (the R rows before
// the cell in its plane, and the R rows on either side of the band in the planes
// behind), none of its rows can change.
template <class C, bool kForward>
TORT_ALWAYS_INLINE void SweepCells(const SweepVolume<typename C::T>& v,
                                   const StepWeights<typename C::T>& w, typename C::T infinity,
                                   const Workspace<typename C::T>& ws, std::int32_t sweep,
                                   Pipeline& pipe, int lane) {
    constexpr std::int64_t R = C::kReach;
    const std::int64_t Z = v.Z, B = pipe.bands;
    const std::int64_t dir = kForward ? 1 : -1;
    SweepSeam* const seam = ws.seam;
    // The bands (in memory order) that meet the slab upstream and downstream.
    const std::int64_t firstBand = kForward ? 0 : B - 1, lastBand = kForward ? B - 1 : 0;
    auto cell = [&](std::int64_t z, std::int64_t b) { return static_cast<std::size_t>(z * B + b); };
    auto isDone = [&](std::int64_t z, std::int64_t b) {
        return pipe.done[cell(z, b)].load(std::memory_order_acquire) >= sweep;
    };
    // Whether the cells a cell waits for are done (this sweep's marks are acquired): those
    // of the planes further behind are done before these are.
    auto canStart = [&](std::int64_t z, std::int64_t b) {
        if (b - dir >= 0 && b - dir < B && !isDone(z, b - dir)) return false;
        if (z - dir < 0 || z - dir >= Z) return true;
        for (std::int64_t n = std::max<std::int64_t>(b - 1, 0); n <= std::min(b + 1, B - 1); ++n)
            if (!isDone(z - dir, n)) return false;
        return true;
    };
    const std::vector<std::vector<CellRef>>& order = pipe.order[kForward ? 0 : 1];
    const int lanes = pipe.lanes;
    std::vector<std::int64_t> before(static_cast<std::size_t>(lanes));
    for (int list = 0; list < lanes; ++list)
        before[static_cast<std::size_t>(list)] = pipe.HandedOutBefore(list, sweep);
    std::atomic<std::int64_t>& finished = pipe.finished[lane].value;
    const std::int32_t pair = (sweep - 1) / 2;
    bool announced = false;
    int idle = 0;
    for (;;) {
        // This lane's next cell if it can start, else the next lanes' next cells.
        bool left = false;
        std::int64_t z = -1, b = -1;
        for (int i = 0; i < lanes; ++i) {
            const int list = (lane + i) % lanes;
            const std::vector<CellRef>& cellsOfList = order[static_cast<std::size_t>(list)];
            const auto size = static_cast<std::int64_t>(cellsOfList.size());
            std::atomic<std::int64_t>& handedOut = pipe.handedOut[list].value;
            std::int64_t next = handedOut.load(std::memory_order_relaxed);
            const std::int64_t k = next - before[static_cast<std::size_t>(list)];
            if (k >= size) continue;
            left = true;
            const CellRef c = cellsOfList[static_cast<std::size_t>(k)];
            const std::int64_t cz = kForward ? c.plane : Z - 1 - c.plane;
            const std::int64_t cb = kForward ? c.band : B - 1 - c.band;
            if (canStart(cz, cb) &&
                handedOut.compare_exchange_strong(next, next + 1, std::memory_order_relaxed)) {
                z = cz;
                b = cb;
                break;
            }
        }
        if (!left) return;
        if (z < 0) {
            if (++idle >= 64) std::this_thread::yield();
            continue;
        }
        idle = 0;

        // The cell's rows in memory order, [yLow, yHigh).
        const std::int64_t yLow = pipe.BandLow(b);
        const std::int64_t yHigh = pipe.BandHigh(b);
        if (seam != nullptr) {
            if (b == firstBand) seam->BeforePlane(sweep, z);
            if (b == lastBand) seam->BeforeLastRows(sweep, z);
        }
        const std::int64_t yFirst = kForward ? yLow : yHigh - 1;  // the first in the sweep
        // Whether nothing the cell reads was lowered since it was last updated.
        const auto quiet = [&] {
            if (pipe.bandLowered[cell(z, b)] >= sweep - 1) return false;
            for (std::int64_t k = 1; k <= R; ++k)
                if (!NeighbourLowered(v, ws, z, yFirst - dir * k, sweep).Empty()) return false;
            for (std::int64_t k = 1; k <= R; ++k) {
                const std::int64_t behind = z - dir * k;
                if (behind < 0 || behind >= Z) break;
                if (pipe.bandLowered[cell(behind, b)] >= sweep - 1) return false;
                for (std::int64_t side = 1; side <= R; ++side)
                    if (!NeighbourLowered(v, ws, behind, yLow - side, sweep).Empty() ||
                        !NeighbourLowered(v, ws, behind, yHigh - 1 + side, sweep).Empty())
                        return false;
            }
            return true;
        };
        const bool skip = sweep > 2 && quiet();
        if (!skip) {
            std::atomic<std::int64_t>& updated = pipe.updated[lane].value;
            updated.store(updated.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            for (std::int64_t k = 0; k < yHigh - yLow; ++k) {
                const std::int64_t y = yFirst + dir * k;
                if (SweepRow<C, kForward>(v, w, infinity, ws, sweep, z, y)) {
                    pipe.bandLowered[cell(z, b)] = sweep;
                    if (!announced) pipe.changedInPair.store(pair, std::memory_order_relaxed);
                    announced = true;
                }
            }
        }
        if (seam != nullptr) {
            if (b == firstBand) seam->AfterFirstRows(sweep, z);
            if (b == lastBand) seam->AfterPlane(sweep, z);
        }
        pipe.done[cell(z, b)].store(sweep, std::memory_order_release);
        finished.store(finished.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
}

// The end of a sweep of a slab's lanes, once all its cells are done: lane 0 takes the
// downstream slab's last rows and, at a pair's end, agrees with the other slabs whether to
// go on (stopped or not), which every lane then reads.
template <class T>
TORT_ALWAYS_INLINE void EndSweepAtSeam(const Workspace<T>& ws, Pipeline& pipe, int lane,
                                       std::int32_t sweep) {
    if (lane == 0) {
        ws.seam->EndSweep(sweep);
        if (sweep % 2 == 0) {
            const bool mine = pipe.changedInPair.load(std::memory_order_relaxed) >= sweep / 2 - 1;
            const SweepSeam::PairEnd all = ws.seam->EndPair({mine, StopRequested(ws.stop)});
            pipe.seamChanged.store(all.changed, std::memory_order_relaxed);
            pipe.seamStop.store(all.stop, std::memory_order_relaxed);
        }
        pipe.sweepEnded.store(sweep, std::memory_order_release);
    } else {
        WaitUntil([&] { return pipe.sweepEnded.load(std::memory_order_acquire) >= sweep; });
    }
}

// One lane of a transform shared by several threads (see Pipeline): the sweeps from the
// last one started, then its share of the last pass. Lane 0 returns the pair count once
// every lane's work is done. A stop asked for ends each lane at the end of a sweep: the
// flag never goes back, so a lane that sees it late does at most one sweep more (alone,
// if it must) and stops at the end of it.
template <class C>
TORT_ALWAYS_INLINE std::int32_t RunLane(const SweepVolume<typename C::T>& v,
                                        const StepWeights<typename C::T>& w, std::int32_t maxPairs,
                                        typename C::T infinity, const Workspace<typename C::T>& ws,
                                        Pipeline& pipe, int lane) {
    using T = typename C::T;
    std::int32_t sweep =
        lane == 0 ? 1 : std::max(1, pipe.sweepStarted.load(std::memory_order_acquire));
    std::int32_t pairs = 0;
    bool changed = false;
    std::int64_t updatedBefore = 0;  // lanes 1 on: the cells all lanes updated before this sweep
    for (;; ++sweep) {
        // Lane 0 starts a sweep once the last one is over: whoever reads the new number
        // sees all of it.
        if (lane == 0) pipe.sweepStarted.store(sweep, std::memory_order_release);
        if (sweep % 2 == 1)
            SweepCells<C, true>(v, w, infinity, ws, sweep, pipe, lane);
        else
            SweepCells<C, false>(v, w, infinity, ws, sweep, pipe, lane);
        const std::int64_t all = sweep * pipe.cells;
        WaitUntil([&] { return pipe.Finished() >= all; });
        if (ws.seam != nullptr) {
            EndSweepAtSeam(ws, pipe, lane, sweep);
            if (sweep % 2 == 0) {
                pairs = sweep / 2;
                if (pipe.seamStop.load(std::memory_order_relaxed)) return kStoppedOnRequest;
                changed = pipe.seamChanged.load(std::memory_order_relaxed);
                if (!changed || pairs >= maxPairs) break;
            }
        } else if (sweep % 2 == 0) {
            pairs = sweep / 2;
            // Another lane may already have gone on and lowered a value in the next
            // pair, which it only does if this pair lowered one.
            changed = pipe.changedInPair.load(std::memory_order_relaxed) >= pairs - 1;
            if (!changed || pairs >= maxPairs) break;
        }
        if (ws.seam == nullptr && StopRequested(ws.stop)) return kStoppedOnRequest;
        if (lane != 0) {
            // Once most cells of a sweep are skipped, handing cells between the threads
            // costs more than the other threads save: lane 0 finishes alone. (A count
            // that already holds some of the next sweep only keeps a lane longer.)
            const std::int64_t updated = pipe.Updated();
            if ((updated - updatedBefore) * 5 < pipe.cells) return pairs;
            updatedBefore = updated;
        }
    }

    const std::int64_t plane = v.W * v.H;
    for (;;) {
        const std::int64_t z = pipe.planesHandedOut.value.fetch_add(1, std::memory_order_relaxed);
        if (z >= v.Z) break;
        T* d = v.dist + z * plane;
        for (std::int64_t u = 0; u < plane; ++u)
            if (d[u] == infinity) d[u] = T{0};
        pipe.planesFinished.value.fetch_add(1, std::memory_order_release);
    }
    if (lane != 0) return pairs;
    WaitUntil([&] { return pipe.planesFinished.value.load(std::memory_order_acquire) >= v.Z; });
    if (ws.stillChanging != nullptr) *ws.stillChanging = changed;
    return pairs;
}

}  // namespace tort::sweeps
