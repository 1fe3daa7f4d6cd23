/*
 * Settles the voxels of one band of rows in order of rising distance, using a ring of value
 * buckets as the queue. BallGeometry turns the steps into memory offsets once, and the search then
 * only reads it. Voxels handed to Source wait until Round, which drains the buckets from the
 * lowest up, while Take lowers the neighbours of each drained voxel and queues them in turn. The
 * map and the open marks carry over between rounds; sources and buckets end each round empty.
 */
#include "distance/detail/ball_search.hpp"

#include <algorithm>
#include <cmath>

#include "distance/detail/ball_steps.hpp"

namespace tort::sweeps {

namespace {

constexpr std::int64_t kStopPoll = 4096;  // voxels settled between two looks at the stop

}  // namespace

BallGeometry::BallGeometry(const Steps& ballSteps, std::int64_t w, std::int64_t h, std::int64_t z)
    : W(w), H(h), Z(z) {
    const auto linearOf = [&](const VoxelOffset& o) {
        // With W = 10 and H = 5, the offset dz = 1, dy = -1, dx = 2 becomes (5 - 1) * 10 + 2 = 42.
        return (static_cast<std::int64_t>(o.dz) * H + o.dy) * W + o.dx;
    };
    double longest = 0.0;
    for (const Step& s : BallStepList(ballSteps)) {
        if ((Z == 1 && s.offset.dz != 0) || (H == 1 && s.offset.dy != 0)) continue;
        const auto from = static_cast<std::int32_t>(crossed.size());
        for (const VoxelOffset& c : s.crossed)
            crossed.push_back(linearOf(c));
        // A step holds its crossed voxels as a half-open range of indices into the shared array,
        // so sorting the steps leaves the ranges valid.
        steps.push_back({s.offset, linearOf(s.offset), s.length, from,
                         static_cast<std::int32_t>(crossed.size())});
        longest = std::max(longest, s.length);
    }
    // In the order of their voxels in memory, which the search then reads in a stream.
    std::sort(steps.begin(), steps.end(),
              [](const FlatStep& p, const FlatStep& q) { return p.linear < q.linear; });
    reachX = ballSteps.ReachX();
    reachY = ballSteps.ReachY();
    reachZ = ballSteps.ReachZ();
    // No step is shorter than the smallest size (a face step along its axis).
    bucketWidth = std::min({ballSteps.sizeX, ballSteps.sizeY, ballSteps.sizeZ}) / 2.0;
    // The ring must be longer than the longest step, or a new entry would share a slot with an
    // earlier bucket still waiting. With sizes of 1 and a longest step of 2.236, the width is 0.5
    // and the span 5 + 3 = 8.
    bucketSpan = static_cast<std::int64_t>(std::ceil(longest / bucketWidth)) + 3;
}

BandSearch::BandSearch(const BallGeometry& geometry, const unsigned char* domain, double* map,
                       unsigned char* open, std::int64_t rowBegin, std::int64_t rowEnd)
    : g_(geometry),
      domain_(domain),
      map_(map),
      open_(open),
      rowBegin_(rowBegin),
      rowEnd_(rowEnd),
      buckets_(static_cast<std::size_t>(geometry.bucketSpan)) {}

void BandSearch::Source(std::int64_t voxel, double value) {
    sources_.push_back({voxel, value});
}

std::int64_t BandSearch::BucketOf(double value) const {
    // The cast cuts towards zero, which is the floor for values from 0 up: 1.3 at width 0.5 gives
    // bucket 2.
    return static_cast<std::int64_t>(value / g_.bucketWidth);
}

void BandSearch::Take(std::int64_t u, double du, std::int64_t x, std::int64_t y, std::int64_t z) {
    const std::int64_t W = g_.W, Z = g_.Z;
    const std::int64_t* crossed = g_.crossed.data();
    // The rows another band reads: none at the ends of the volume.
    const std::int64_t edgeLow = rowBegin_ > 0 ? rowBegin_ + g_.reachY : 0;
    const std::int64_t edgeHigh = rowEnd_ < g_.H ? rowEnd_ - g_.reachY : g_.H;
    const auto take = [&](const BallGeometry::FlatStep& s) {
        const std::int64_t v = u + s.linear;
        // A zero here means outside the domain or already settled this round. The walk over the
        // crossed voxels can cost the most, so it comes last.
        if (open_[v] == 0) return;
        const double candidate = du + s.length;
        if (!(candidate < map_[v])) return;
        for (std::int32_t c = s.crossedFrom; c < s.crossedTo; ++c)
            if (domain_[u + crossed[c]] == 0) return;
        // An entry queued earlier for v keeps its old value, by which Round knows it as out of
        // date.
        map_[v] = candidate;
        buckets_[static_cast<std::size_t>(BucketOf(candidate) % g_.bucketSpan)].push_back(
            {v, candidate});
        ++queued_;
        const std::int64_t row = y + s.offset.dy;
        if (row < edgeLow || row >= edgeHigh) loweredEdge_ = true;
    };
    // Away from the faces and the band's ends every step stays in its rows (a voxel a
    // step crosses lies between its ends).
    if (x >= g_.reachX && x < W - g_.reachX && z >= g_.reachZ && z < Z - g_.reachZ &&
        y >= rowBegin_ + g_.reachY && y < rowEnd_ - g_.reachY) {
        for (const BallGeometry::FlatStep& s : g_.steps)
            take(s);
    } else {
        // A memory offset alone could wrap into the next row or plane, so each coordinate is
        // tested. Sources from rows around the band also come this way.
        for (const BallGeometry::FlatStep& s : g_.steps)
            if (x + s.offset.dx >= 0 && x + s.offset.dx < W && z + s.offset.dz >= 0 &&
                z + s.offset.dz < Z && y + s.offset.dy >= rowBegin_ && y + s.offset.dy < rowEnd_)
                take(s);
    }
}

std::optional<bool> BandSearch::Round(const StopFlag* stop) {
    loweredEdge_ = false;
    std::sort(sources_.begin(), sources_.end(),
              [](const Entry& a, const Entry& b) { return a.value < b.value; });
    std::size_t nextSource = 0;
    queued_ = 0;
    std::int64_t current = 0;
    std::int64_t done = 0;
    const std::int64_t W = g_.W, H = g_.H;
    for (;;) {
        if (queued_ == 0) {
            if (nextSource == sources_.size()) break;
            current = std::max(current, BucketOf(sources_[nextSource].value));
        }
        // The sources due within the ring's reach go in.
        while (nextSource < sources_.size() &&
               BucketOf(sources_[nextSource].value) < current + g_.bucketSpan - 1) {
            const Entry& e = sources_[nextSource++];
            buckets_[static_cast<std::size_t>(std::max(BucketOf(e.value), current) % g_.bucketSpan)]
                .push_back(e);
            ++queued_;
        }
        // Take adds nothing to this bucket while it drains, since a step reaches past it but not
        // once round the ring.
        std::vector<Entry>& bucket = buckets_[static_cast<std::size_t>(current % g_.bucketSpan)];
        while (!bucket.empty()) {
            const Entry e = bucket.back();
            bucket.pop_back();
            --queued_;
            const std::int64_t y = e.voxel / W % H;
            const bool own = y >= rowBegin_ && y < rowEnd_;
            // A voxel queued at 3 and then lowered to 2.5 has two entries; the one holding 3 no
            // longer matches the map and is dropped. A repeated source is stopped by its cleared
            // open mark.
            if (own) {
                // (A seed outside the domain is a source once, and never lowered.)
                if (map_[e.voxel] != e.value) continue;
                if (domain_[e.voxel] != 0) {
                    if (open_[e.voxel] == 0) continue;
                    open_[e.voxel] = 0;
                    settledNow_.push_back(e.voxel);
                }
            }
            if (++done % kStopPoll == 0 && StopRequested(stop)) {
                // The marks and queues are put back as before a round, but the map keeps the
                // values lowered so far.
                for (const std::int64_t v : settledNow_)
                    open_[v] = 1;
                settledNow_.clear();
                for (std::vector<Entry>& b : buckets_)
                    b.clear();
                sources_.clear();
                return std::nullopt;
            }
            Take(e.voxel, e.value, e.voxel % W, y, e.voxel / W / H);
        }
        ++current;
    }
    for (const std::int64_t v : settledNow_)
        open_[v] = 1;
    settledNow_.clear();
    sources_.clear();
    return loweredEdge_;
}

}  // namespace tort::sweeps
