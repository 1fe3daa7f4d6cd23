#include "distance/detail/ball_transform.hpp"

#include <cmath>
#include <cstdint>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "distance/detail/ball_steps.hpp"
#include "distance/detail/sweep_inline.hpp"
#include "distance/distance_transform.hpp"

namespace tort {

namespace {

constexpr std::int64_t kStopPoll = 4096;  // voxels settled between two looks at the stop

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

// A step as the search takes it: its offset and length, and the voxels it crosses,
// each as an offset in the volume's memory, in one array for all steps.
struct FlatStep {
    VoxelOffset offset;
    std::int64_t linear;
    double length;
    std::int32_t crossedFrom, crossedTo;
};

}  // namespace

SweepOutcome BallTransform(const Seeds& seeds, const unsigned char* domain, VolumeView<double> map,
                           const Steps& steps, const StopFlag* stop) {
    if (domain == nullptr) return StraightLines(seeds, map, steps, stop);
    const std::int64_t W = map.W, H = map.H, Z = map.Z, N = W * H * Z;
    const auto linearOf = [&](const VoxelOffset& o) {
        return (static_cast<std::int64_t>(o.dz) * H + o.dy) * W + o.dx;
    };
    std::vector<FlatStep> list;
    std::vector<std::int64_t> crossed;
    for (const Step& s : sweeps::BallStepList(steps)) {
        // Steps that leave a single plane or row are never taken.
        if ((Z == 1 && s.offset.dz != 0) || (H == 1 && s.offset.dy != 0)) continue;
        const auto from = static_cast<std::int32_t>(crossed.size());
        for (const VoxelOffset& c : s.crossed)
            crossed.push_back(linearOf(c));
        list.push_back({s.offset, linearOf(s.offset), s.length, from,
                        static_cast<std::int32_t>(crossed.size())});
    }
    const std::int64_t rx = steps.ReachX(), ry = steps.ReachY(), rz = steps.ReachZ();

    double* d = map.data;
    std::vector<unsigned char> settled(static_cast<std::size_t>(N), 0);
    using Entry = std::pair<double, std::int64_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    for (std::int64_t u = 0; u < N; ++u)
        d[u] = kRealInfinity;
    if (seeds.volume != nullptr) {
        for (std::int64_t u = 0; u < N; ++u)
            if (IsSeed(seeds, u)) {
                d[u] = 0.0;
                queue.push({0.0, u});
            }
    } else {
        d[seeds.voxel] = 0.0;
        queue.push({0.0, seeds.voxel});
    }
    const std::int64_t* cross = crossed.data();
    // The step from u to v = u + s.linear, v inside the volume.
    const auto take = [&](std::int64_t u, double du, const FlatStep& s) TORT_ALWAYS_INLINE_LAMBDA {
        const std::int64_t v = u + s.linear;
        if (domain[v] == 0 || settled[static_cast<std::size_t>(v)] != 0) return;
        const double candidate = du + s.length;
        if (!(candidate < d[v])) return;
        for (std::int32_t c = s.crossedFrom; c < s.crossedTo; ++c)
            if (domain[u + cross[c]] == 0) return;
        d[v] = candidate;
        queue.push({candidate, v});
    };
    std::int64_t done = 0;
    while (!queue.empty()) {
        const auto [du, u] = queue.top();
        queue.pop();
        if (settled[static_cast<std::size_t>(u)] != 0) continue;
        settled[static_cast<std::size_t>(u)] = 1;
        if (++done % kStopPoll == 0 && StopRequested(stop)) return Stopped();
        const std::int64_t x = u % W, y = u / W % H, z = u / W / H;
        // Away from the faces every step stays inside the volume (a voxel a step crosses
        // lies between its ends).
        if (x >= rx && x < W - rx && y >= ry && y < H - ry && z >= rz && z < Z - rz) {
            for (const FlatStep& s : list)
                take(u, du, s);
        } else {
            for (const FlatStep& s : list)
                if (x + s.offset.dx >= 0 && x + s.offset.dx < W && y + s.offset.dy >= 0 &&
                    y + s.offset.dy < H && z + s.offset.dz >= 0 && z + s.offset.dz < Z)
                    take(u, du, s);
        }
    }
    for (std::int64_t u = 0; u < N; ++u)
        if (d[u] >= kRealInfinity) d[u] = 0.0;
    return Settled();
}

}  // namespace tort
