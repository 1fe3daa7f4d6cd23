#include "distance/detail/ball_transform.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "distance/detail/ball_search.hpp"
#include "distance/distance_transform.hpp"

namespace tort {

namespace {

bool IsSeed(const Seeds& seeds, std::int64_t u) {
    return seeds.volume != nullptr ? seeds.volume[u] != 0 : u == seeds.voxel;
}

SweepOutcome Settled() {
    return SweepOutcome{1, false, false};
}

SweepOutcome Stopped() {
    return SweepOutcome{0, false, true};
}

// The squared distances along one line of n values f (kRealInfinity: no seed behind),
// spaced size apart, by the lower envelope of the parabolas f(q) + (size (x - q))^2.
void SquaredAlongLine(std::vector<double>& f, std::int64_t n, double size,
                      std::vector<std::int64_t>& at, std::vector<double>& from,
                      std::vector<double>& out) {
    std::int64_t k = -1;
    for (std::int64_t q = 0; q < n; ++q) {
        if (f[static_cast<std::size_t>(q)] >= kRealInfinity) continue;
        const double pq = size * static_cast<double>(q);
        const double hq = f[static_cast<std::size_t>(q)] + pq * pq;
        double s = 0.0;
        while (k >= 0) {
            const std::int64_t r = at[static_cast<std::size_t>(k)];
            const double pr = size * static_cast<double>(r);
            s = (hq - (f[static_cast<std::size_t>(r)] + pr * pr)) / (2.0 * (pq - pr));
            if (s > from[static_cast<std::size_t>(k)]) break;
            --k;
        }
        ++k;
        at[static_cast<std::size_t>(k)] = q;
        from[static_cast<std::size_t>(k)] = k == 0 ? -kRealInfinity : s;
    }
    if (k < 0) return;  // no seed on the line: it stays at infinity
    std::int64_t j = 0;
    for (std::int64_t x = 0; x < n; ++x) {
        const double px = size * static_cast<double>(x);
        while (j < k && from[static_cast<std::size_t>(j + 1)] < px)
            ++j;
        const std::int64_t q = at[static_cast<std::size_t>(j)];
        const double d = size * static_cast<double>(x - q);
        out[static_cast<std::size_t>(x)] = f[static_cast<std::size_t>(q)] + d * d;
    }
    for (std::int64_t x = 0; x < n; ++x)
        f[static_cast<std::size_t>(x)] = out[static_cast<std::size_t>(x)];
}

SweepOutcome StraightLines(const Seeds& seeds, VolumeView<double> map, const Steps& steps,
                           const StopFlag* stop) {
    const std::int64_t W = map.W, H = map.H, Z = map.Z;
    double* m = map.data;
    if (seeds.volume == nullptr) {
        const std::int64_t sx = seeds.voxel % W, sy = seeds.voxel / W % H, sz = seeds.voxel / W / H;
        for (std::int64_t z = 0; z < Z; ++z)
            for (std::int64_t y = 0; y < H; ++y)
                for (std::int64_t x = 0; x < W; ++x) {
                    const double a = steps.sizeX * static_cast<double>(x - sx);
                    const double b = steps.sizeY * static_cast<double>(y - sy);
                    const double c = steps.sizeZ * static_cast<double>(z - sz);
                    m[(z * H + y) * W + x] = std::sqrt((a * a + b * b) + c * c);
                }
        return Settled();
    }
    for (std::int64_t u = 0; u < W * H * Z; ++u)
        m[u] = seeds.volume[u] != 0 ? 0.0 : kRealInfinity;
    const std::int64_t longest = std::max({W, H, Z});
    std::vector<double> line(static_cast<std::size_t>(longest)), from(line.size() + 1),
        out(line.size());
    std::vector<std::int64_t> at(line.size());
    // Along x, then y, then z: each pass adds its axis's square to the envelope so far.
    const struct {
        std::int64_t n, stride;
        double size;
    } axes[3] = {{W, 1, steps.sizeX}, {H, W, steps.sizeY}, {Z, W * H, steps.sizeZ}};
    for (const auto& axis : axes) {
        if (StopRequested(stop)) return Stopped();
        for (std::int64_t start = 0; start < W * H * Z; ++start) {
            // The first voxel of each line along the axis.
            if ((start / axis.stride) % axis.n != 0) continue;
            for (std::int64_t k = 0; k < axis.n; ++k)
                line[static_cast<std::size_t>(k)] = m[start + k * axis.stride];
            SquaredAlongLine(line, axis.n, axis.size, at, from, out);
            for (std::int64_t k = 0; k < axis.n; ++k)
                m[start + k * axis.stride] = line[static_cast<std::size_t>(k)];
        }
    }
    for (std::int64_t u = 0; u < W * H * Z; ++u)
        m[u] = m[u] >= kRealInfinity ? 0.0 : std::sqrt(m[u]);
    return Settled();
}

// The bands' meeting between the steps of a round: each waits until all have come. A
// mutex and a condition (the standard barrier's waits have lost wake-ups in some
// libraries' builds without futexes, MinGW's among them).
class Meeting {
  public:
    explicit Meeting(int members) : members_(members) {}
    void ArriveAndWait() {
        std::unique_lock<std::mutex> lock(mutex_);
        const std::int64_t generation = generation_;
        if (++arrived_ >= members_) {
            Open();
            return;
        }
        opened_.wait(lock, [&] { return generation_ != generation; });
    }
    // A member that leaves for good (its band failed): the others no longer wait for it.
    void Leave() {
        std::unique_lock<std::mutex> lock(mutex_);
        --members_;
        if (arrived_ >= members_) Open();
    }

  private:
    void Open() {
        arrived_ = 0;
        ++generation_;
        opened_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable opened_;
    int members_;
    int arrived_ = 0;
    std::int64_t generation_ = 0;
};

// A band's rows around its own that its steps read: kept as they were when last read, to
// find those lowered since.
struct Halo {
    std::int64_t from = 0, to = 0;  // rows [from, to) of every plane
    std::vector<double> seen;
};

}  // namespace

SweepOutcome BallTransform(const Seeds& seeds, const unsigned char* domain, VolumeView<double> map,
                           const Steps& steps, const StopFlag* stop, Executor* executor) {
    if (domain == nullptr) return StraightLines(seeds, map, steps, stop);
    const std::int64_t W = map.W, H = map.H, Z = map.Z, N = W * H * Z;
    const sweeps::BallGeometry geometry(steps, W, H, Z);
    double* d = map.data;
    // Bands of rows, one a thread, each at least the steps' reach deep so that a band
    // reads only the bands next to it.
    const std::int64_t reach = std::max<std::int64_t>(geometry.reachY, 1);
    const int threads = executor != nullptr ? executor->Size() : 1;
    const int bands =
        static_cast<int>(std::clamp<std::int64_t>(H / (2 * reach), 1, std::max(threads, 1)));
    std::vector<unsigned char> open(static_cast<std::size_t>(N));
    for (std::int64_t u = 0; u < N; ++u)
        open[static_cast<std::size_t>(u)] = domain[u] != 0 ? 1 : 0;
    std::vector<sweeps::BandSearch> search;
    std::vector<Halo> before(static_cast<std::size_t>(bands)), after(before.size());
    for (int b = 0; b < bands; ++b) {
        const std::int64_t y0 = H * b / bands, y1 = H * (b + 1) / bands;
        search.emplace_back(geometry, domain, d, open.data(), y0, y1);
        const auto halo = [&](Halo& h, std::int64_t from, std::int64_t to) {
            h.from = std::max<std::int64_t>(from, 0);
            h.to = std::min(to, H);
            h.seen.assign(
                static_cast<std::size_t>(std::max<std::int64_t>(h.to - h.from, 0) * W * Z),
                kRealInfinity);
        };
        halo(before[static_cast<std::size_t>(b)], y0 - reach, y0);
        halo(after[static_cast<std::size_t>(b)], y1, y1 + reach);
    }
    Meeting sync(bands);
    std::atomic<int> lowered[2] = {0, 0};
    std::atomic<bool> stopped{false};
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(bands));

    // A band's rounds: its own rows start at 0 on the seeds and infinity elsewhere; then,
    // round after round, it starts from the voxels around it lowered since it last read
    // them (and from its seeds, at first), until no band lowers a voxel another reads.
    const auto band = [&](int b) {
        try {
            sweeps::BandSearch& mine = search[static_cast<std::size_t>(b)];
            const std::int64_t y0 = H * b / bands, y1 = H * (b + 1) / bands;
            const auto rows = [&](std::int64_t from, std::int64_t to, auto&& each) {
                for (std::int64_t z = 0; z < Z; ++z)
                    for (std::int64_t y = from; y < to; ++y)
                        for (std::int64_t x = 0; x < W; ++x)
                            each((z * H + y) * W + x);
            };
            rows(y0, y1, [&](std::int64_t u) { d[u] = IsSeed(seeds, u) ? 0.0 : kRealInfinity; });
            sync.ArriveAndWait();
            for (int round = 1;; ++round) {
                for (Halo* h :
                     {&before[static_cast<std::size_t>(b)], &after[static_cast<std::size_t>(b)]}) {
                    std::size_t k = 0;
                    rows(h->from, h->to, [&](std::int64_t u) {
                        if (d[u] < h->seen[k]) {
                            h->seen[k] = d[u];
                            mine.Source(u, d[u]);
                        }
                        ++k;
                    });
                }
                if (round == 1)
                    rows(y0, y1, [&](std::int64_t u) {
                        if (IsSeed(seeds, u)) mine.Source(u, 0.0);
                    });
                // Every band has read the rows around it before any writes its own.
                sync.ArriveAndWait();
                const std::optional<bool> edge = mine.Round(stop);
                if (!edge) stopped = true;
                if (edge.value_or(false)) lowered[round & 1] = 1;
                sync.ArriveAndWait();
                const bool goOn = lowered[round & 1] != 0 && !stopped;
                if (b == 0) lowered[(round + 1) & 1] = 0;
                if (!goOn) break;
            }
            if (!stopped)
                rows(y0, y1, [&](std::int64_t u) {
                    if (d[u] >= kRealInfinity) d[u] = 0.0;
                });
        } catch (...) {
            failures[static_cast<std::size_t>(b)] = std::current_exception();
            stopped = true;
            sync.Leave();
        }
    };
    if (bands == 1)
        band(0);
    else
        executor->Team(bands, band);
    for (const std::exception_ptr& f : failures)
        if (f) std::rethrow_exception(f);
    return stopped ? Stopped() : Settled();
}

namespace {

using Side = SeamLink::Side;

struct SeedAt {
    std::int64_t known = 0;  // 1: the seed is known, at x, row (from the slab's first own row), z
    std::int64_t x = 0, row = 0, z = 0;
};

std::vector<std::byte> BytesOf(const SeedAt& s) {
    std::vector<std::byte> m(sizeof s);
    std::memcpy(m.data(), &s, sizeof s);
    return m;
}

SeedAt SeedOf(const std::vector<std::byte>& m) {
    SeedAt s;
    if (m.size() != sizeof s) throw std::runtime_error("seam: a short message");
    std::memcpy(&s, m.data(), sizeof s);
    return s;
}

// Where the single seed is, in rows from this slab's first own row: the slabs pass what
// they know along the chain, towards higher rows and back.
SeedAt FindSeed(const Seeds& seeds, std::int64_t W, std::int64_t H, std::int64_t haloBefore,
                std::int64_t haloAfter, SeamLink& link) {
    const std::int64_t own = H - haloBefore - haloAfter;
    SeedAt at;
    if (seeds.voxel >= 0)
        at = {1, seeds.voxel % W, seeds.voxel / W % H - haloBefore, seeds.voxel / W / H};
    if (haloBefore > 0) {
        const SeedAt before = SeedOf(link.Receive(Side::Before));
        if (before.known != 0) at = before;
    }
    if (haloAfter > 0) {
        SeedAt next = at;
        next.row -= own;  // from the next slab's first own row
        link.Send(Side::After, BytesOf(next));
        const SeedAt after = SeedOf(link.Receive(Side::After));
        if (after.known != 0) at = {1, after.x, after.row + own, after.z};
    }
    if (haloBefore > 0) link.Send(Side::Before, BytesOf(at));
    return at;
}

// The rows [from, from + count) of every plane, as bytes.
std::vector<std::byte> RowsOf(const double* map, std::int64_t W, std::int64_t H, std::int64_t Z,
                              std::int64_t from, std::int64_t count) {
    const std::size_t rowBytes = static_cast<std::size_t>(W) * sizeof(double);
    std::vector<std::byte> m(static_cast<std::size_t>(Z * count) * rowBytes);
    for (std::int64_t z = 0; z < Z; ++z)
        std::memcpy(m.data() + static_cast<std::size_t>(z * count) * rowBytes,
                    map + (z * H + from) * W, static_cast<std::size_t>(count) * rowBytes);
    return m;
}

}  // namespace

SweepOutcome SlabBallTransform(const Seeds& seeds, const unsigned char* domain,
                               VolumeView<double> map, const Steps& steps, const StopFlag* stop,
                               std::int64_t haloBefore, std::int64_t haloAfter, std::int64_t rows,
                               SeamLink& link) {
    const std::int64_t W = map.W, H = map.H, Z = map.Z, N = W * H * Z;
    const std::int64_t y0 = haloBefore, y1 = H - haloAfter;
    double* d = map.data;
    if (domain == nullptr) {
        const SeedAt at = FindSeed(seeds, W, H, haloBefore, haloAfter, link);
        for (std::int64_t z = 0; z < Z; ++z)
            for (std::int64_t y = 0; y < H; ++y)
                for (std::int64_t x = 0; x < W; ++x) {
                    const double a = steps.sizeX * static_cast<double>(x - at.x);
                    const double b = steps.sizeY * static_cast<double>(y - y0 - at.row);
                    const double c = steps.sizeZ * static_cast<double>(z - at.z);
                    d[(z * H + y) * W + x] =
                        at.known != 0 ? std::sqrt((a * a + b * b) + c * c) : 0.0;
                }
        return Settled();
    }
    const sweeps::BallGeometry geometry(steps, W, H, Z);
    std::vector<unsigned char> open(static_cast<std::size_t>(N));
    for (std::int64_t u = 0; u < N; ++u)
        open[static_cast<std::size_t>(u)] = domain[u] != 0 ? 1 : 0;
    sweeps::BandSearch search(geometry, domain, d, open.data(), y0, y1);
    for (std::int64_t u = 0; u < N; ++u)
        d[u] = kRealInfinity;
    const auto isSeed = [&](std::int64_t u) {
        return seeds.volume != nullptr ? seeds.volume[u] != 0 : u == seeds.voxel;
    };
    for (std::int64_t z = 0; z < Z; ++z)
        for (std::int64_t y = y0; y < y1; ++y)
            for (std::int64_t x = 0; x < W; ++x) {
                const std::int64_t u = (z * H + y) * W + x;
                if (isSeed(u)) {
                    d[u] = 0.0;
                    search.Source(u, 0.0);
                }
            }
    // Hands this slab's rows next to the seams over, and takes the other slabs' into its
    // halo, each value lowered since becoming a source of the next round.
    const auto handOver = [&](bool sources) {
        if (y0 > 0) link.Send(Side::Before, RowsOf(d, W, H, Z, y0, rows));
        if (y1 < H) link.Send(Side::After, RowsOf(d, W, H, Z, y1 - rows, rows));
        for (const Side side : {Side::Before, Side::After}) {
            const std::int64_t from = side == Side::Before ? y0 - rows : y1;
            if (side == Side::Before ? y0 == 0 : y1 == H) continue;
            const std::vector<std::byte> m = link.Receive(side);
            if (m.size() != static_cast<std::size_t>(Z * rows * W) * sizeof(double))
                throw std::runtime_error("seam: the slabs are out of step");
            const auto* values = reinterpret_cast<const double*>(m.data());
            std::int64_t k = 0;
            for (std::int64_t z = 0; z < Z; ++z)
                for (std::int64_t y = from; y < from + rows; ++y)
                    for (std::int64_t x = 0; x < W; ++x, ++k) {
                        const std::int64_t u = (z * H + y) * W + x;
                        double value = 0.0;
                        std::memcpy(&value, values + k, sizeof value);
                        if (sources && value < d[u]) search.Source(u, value);
                        d[u] = value;
                    }
        }
    };
    bool stopped = false;
    for (;;) {
        handOver(true);
        const std::optional<bool> edge = search.Round(stop);
        const std::uint32_t all =
            link.AnyOf((edge.value_or(false) ? 1u : 0u) | (edge.has_value() ? 0u : 2u));
        if ((all & 2u) != 0) {
            stopped = true;
            break;
        }
        if ((all & 1u) == 0) break;
    }
    if (stopped) return Stopped();
    for (std::int64_t z = 0; z < Z; ++z)
        for (std::int64_t y = y0; y < y1; ++y)
            for (std::int64_t x = 0; x < W; ++x)
                if (d[(z * H + y) * W + x] >= kRealInfinity) d[(z * H + y) * W + x] = 0.0;
    handOver(false);
    return Settled();
}

}  // namespace tort
