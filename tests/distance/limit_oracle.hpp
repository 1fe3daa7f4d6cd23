// The limit of the step rule as the steps grow, estimated here apart from the library: a
// priority-queue search over every step of a ball (offsets without a common divisor, of
// length at most the radius times the edge of a cube of a voxel's volume; the voxels
// each crosses walked by step_rule.hpp), and the tortuosity from face to face it gives. With the
// radius of the library's ball it is an independent transcription of the library's maps; with a
// larger one, the limit the library's maps are measured against.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numeric>
#include <queue>
#include <utility>
#include <vector>

#include "image/containers.hpp"
#include "step_rule.hpp"

namespace tort::testing {

struct VoxelSize {
    double x = 1.0, y = 1.0, z = 1.0;
};

// (The length against the radius compared as the library does, without roots, in units
// of the smallest size: the squared length cubed against radius^6 volume^2.)
inline std::vector<RuleStep> BallRuleSteps(double radius, const VoxelSize& s, bool planar) {
    const double smallest = std::min({s.x, s.y, s.z});
    const double volume = (s.x / smallest) * (s.y / smallest) * (s.z / smallest);
    const double r2 = radius * radius;
    const auto within = [&](int dz, int dy, int dx) {
        const double z = s.z / smallest * dz, y = s.y / smallest * dy, x = s.x / smallest * dx;
        const double q = z * z + y * y + x * x;
        return q * q * q <= r2 * r2 * r2 * (volume * volume);
    };
    const int rx = static_cast<int>(2 * radius), ry = rx, rz = planar ? 0 : rx;
    std::vector<RuleStep> steps;
    for (int dz = -rz; dz <= rz; ++dz)
        for (int dy = -ry; dy <= ry; ++dy)
            for (int dx = -rx; dx <= rx; ++dx) {
                if (std::gcd(std::gcd(std::abs(dz), std::abs(dy)), std::abs(dx)) != 1) continue;
                if (!within(dz, dy, dx)) continue;
                const double z = s.z * dz, y = s.y * dy, x = s.x * dx;
                const double length = std::sqrt(z * z + y * y + x * x);
                const RuleOffset d{dz, dy, dx};
                steps.push_back({d, length, CrossedByWalking(d)});
            }
    return steps;
}

// Shortest path lengths from the seeds through the domain (a step enters a domain voxel
// and crosses only domain voxels); unreached voxels -1.
inline std::vector<double> OracleDistances(const Volume<unsigned char>& domain,
                                           const std::vector<std::int64_t>& seeds,
                                           const std::vector<RuleStep>& steps) {
    const int W = domain.GetW(), H = domain.GetH(), Z = domain.GetZ();
    std::vector<double> best(static_cast<std::size_t>(domain.size()), -1.0);
    std::vector<char> settled(best.size(), 0);
    using Item = std::pair<double, std::int64_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    for (const std::int64_t s : seeds) {
        best[s] = 0.0;
        queue.push({0.0, s});
    }
    const auto in = [&](int z, int y, int x) {
        return x >= 0 && x < W && y >= 0 && y < H && z >= 0 && z < Z && domain(z, y, x) != 0;
    };
    while (!queue.empty()) {
        const auto [d, u] = queue.top();
        queue.pop();
        if (settled[u] != 0) continue;
        settled[u] = 1;
        const int x = static_cast<int>(u % W), y = static_cast<int>(u / W % H),
                  z = static_cast<int>(u / W / H);
        for (const RuleStep& s : steps) {
            if (!in(z + s.d.dz, y + s.d.dy, x + s.d.dx)) continue;
            const std::int64_t v =
                (static_cast<std::int64_t>(z + s.d.dz) * H + y + s.d.dy) * W + x + s.d.dx;
            const double nd = d + s.length;
            if (settled[v] != 0 || (best[v] >= 0.0 && !(nd < best[v]))) continue;
            bool allowed = true;
            for (const RuleOffset& c : s.crossed)
                allowed = allowed && in(z + c.dz, y + c.dy, x + c.dx);
            if (!allowed) continue;
            best[v] = nd;
            queue.push({nd, v});
        }
    }
    return best;
}

// The phase voxels of plane `plane` across axis 0 (x), 1 (y) or 2 (z).
inline std::vector<std::int64_t> PlaneVoxels(const Volume<unsigned char>& domain, int axis,
                                             int plane) {
    std::vector<std::int64_t> voxels;
    for (std::int64_t u = 0; u < domain.size(); ++u) {
        const std::int64_t W = domain.GetW(), H = domain.GetH();
        const std::int64_t c = axis == 0 ? u % W : axis == 1 ? u / W % H : u / W / H;
        if (c == plane && domain(u) != 0) voxels.push_back(u);
    }
    return voxels;
}

// The mean over the last plane's voxels a path reaches of their distance from the first
// plane, over the distance between the planes.
inline double FaceToFace(const Volume<unsigned char>& domain, int axis, const VoxelSize& size,
                         const std::function<std::vector<double>(std::vector<std::int64_t>)>& map) {
    const int L = axis == 0 ? domain.GetW() : axis == 1 ? domain.GetH() : domain.GetZ();
    const double spacing = axis == 0 ? size.x : axis == 1 ? size.y : size.z;
    const std::vector<double> g = map(PlaneVoxels(domain, axis, 0));
    double sum = 0.0;
    int reached = 0;
    for (const std::int64_t u : PlaneVoxels(domain, axis, L - 1))
        if (g[u] > 0.0) {
            sum += g[u];
            ++reached;
        }
    return reached == 0 ? 0.0 : sum / reached / ((L - 1) * spacing);
}

}  // namespace tort::testing
