#include "tools/fda/points.hpp"

#include <algorithm>
#include <fstream>
#include <random>
#include <unordered_set>

#include "analysis/phase_levels.hpp"
#include "platform/utf8_path.hpp"
#include "tools/fda/error.hpp"

namespace tort::fdatool {

namespace {

std::int64_t PhaseCount(const Volume<std::uint8_t>& phase) {
    return std::count(phase.data(), phase.data() + phase.size(), std::uint8_t{1});
}

// Calls f(x, y, z) for the grid nodes of one step, in raster order.
template <class F>
void ForGridNodes(const Volume<std::uint8_t>& phase, std::int64_t step, F&& f) {
    const std::int64_t off = step / 2;
    const std::int64_t zStep = phase.Z > 1 ? step : 1, zOff = phase.Z > 1 ? off : 0;
    for (std::int64_t z = zOff; z < phase.Z; z += zStep)
        for (std::int64_t y = off; y < phase.H; y += step)
            for (std::int64_t x = off; x < phase.W; x += step)
                if (phase.Data[(z * phase.H + y) * phase.W + x]) f(x, y, z);
}

// Uniform integer in [0, bound) from the generator's raw output, by rejection, so the
// draw does not depend on the standard library's distributions.
std::uint64_t UniformBelow(std::mt19937_64& gen, std::uint64_t bound) {
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
    std::uint64_t r;
    do {
        r = gen();
    } while (r >= limit);
    return r % bound;
}

}  // namespace

Volume<std::uint8_t> PhaseOf(const Volume<std::uint8_t>& image) {
    bool present[256] = {};
    const std::int64_t n = image.size();
    for (std::int64_t i = 0; i < n; ++i)
        present[image.Data[i]] = true;
    const int levels = static_cast<int>(std::count(std::begin(present), std::end(present), true));
    const LevelLayout layout = LayoutOfLevels(levels);
    if (layout == LevelLayout::Refused)
        throw ToolError("the image holds " + std::to_string(levels) +
                        " grey levels; the program accepts 2 (phase and background) or 3 to 4 "
                        "(with a sample mask)");
    Volume<std::uint8_t> phase;
    Resize(phase, image.W, image.H, image.Z);
    for (std::int64_t i = 0; i < n; ++i) {
        phase.Data[i] = InPhase(image.Data[i], layout) ? 1 : 0;
    }
    return phase;
}

std::vector<Point> GridPoints(const Volume<std::uint8_t>& phase, std::int64_t n) {
    if (n <= 0) throw ToolError("--grid needs a positive number of points");
    if (PhaseCount(phase) == 0) throw ToolError("the image has no phase voxel");
    const std::int64_t longest = std::max({phase.W, phase.H, phase.Z});
    std::int64_t bestStep = 1, bestDiff = -1;
    for (std::int64_t step = 1; step <= longest; ++step) {
        std::int64_t count = 0;
        ForGridNodes(phase, step, [&](std::int64_t, std::int64_t, std::int64_t) { ++count; });
        if (count == 0) continue;
        const std::int64_t diff = count > n ? count - n : n - count;
        if (bestDiff < 0 || diff < bestDiff) {
            bestDiff = diff;
            bestStep = step;
        }
        if (count < n) break;  // coarser grids only move further away
    }
    std::vector<Point> points;
    ForGridNodes(phase, bestStep, [&](std::int64_t x, std::int64_t y, std::int64_t z) {
        points.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                          static_cast<std::int32_t>(z)});
    });
    return points;
}

std::vector<Point> RandomPoints(const Volume<std::uint8_t>& phase, std::int64_t n,
                                std::uint64_t seed) {
    if (n <= 0) throw ToolError("--random needs a positive number of points");
    const std::int64_t total = PhaseCount(phase);
    if (total < n)
        throw ToolError("the phase holds " + std::to_string(total) + " voxels, fewer than the " +
                        std::to_string(n) + " points asked for");
    // Floyd's sampling: n distinct ranks among the phase voxels in O(n) memory.
    std::mt19937_64 gen(seed);
    std::unordered_set<std::int64_t> chosen;
    for (std::int64_t j = total - n; j < total; ++j) {
        const auto t =
            static_cast<std::int64_t>(UniformBelow(gen, static_cast<std::uint64_t>(j) + 1));
        if (!chosen.insert(t).second) chosen.insert(j);
    }
    std::vector<std::int64_t> ranks(chosen.begin(), chosen.end());
    std::sort(ranks.begin(), ranks.end());
    std::vector<Point> points;
    points.reserve(ranks.size());
    std::int64_t rank = 0;
    std::size_t next = 0;
    const std::int64_t count = phase.size();
    for (std::int64_t u = 0; u < count && next < ranks.size(); ++u) {
        if (!phase.Data[u]) continue;
        if (rank == ranks[next]) {
            points.push_back({static_cast<std::int32_t>(u % phase.W),
                              static_cast<std::int32_t>((u / phase.W) % phase.H),
                              static_cast<std::int32_t>(u / (phase.W * phase.H))});
            ++next;
        }
        ++rank;
    }
    return points;
}

void WritePoints(const std::vector<Point>& points, const std::string& fn) {
    std::ofstream out(platform::NativePath(fn), std::ios::binary | std::ios::trunc);
    if (!out) throw ToolError(fn + ": cannot create it");
    for (const Point& p : points)
        out << p.x << ';' << p.y << ';' << p.z << '\n';
    if (!out.flush()) throw ToolError(fn + ": cannot write it");
}

}  // namespace tort::fdatool
