#include "tools/fda/points.hpp"

#include <algorithm>
#include <fstream>

#include "analysis/phase_levels.hpp"
#include "platform/utf8_path.hpp"
#include "tools/fda/error.hpp"

namespace tort::fdatool {

namespace {

std::vector<Point> Chosen(Checked<std::vector<Point>> points, const char* option) {
    if (points) return std::move(*points);
    const Refusal& r = points.refusal();
    switch (r.kind) {
        case Refusal::Kind::NotAPointCount:
            throw ToolError(std::string(option) + " needs a positive number of points");
        case Refusal::Kind::NoPhaseVoxel:
            throw ToolError("the image has no phase voxel");
        default: {
            const std::size_t slash = r.subject.find('/');
            throw ToolError("the phase holds " + r.subject.substr(0, slash) +
                            " voxels, fewer than the " + r.subject.substr(slash + 1) +
                            " points asked for");
        }
    }
}

}  // namespace

Volume<std::uint8_t> PhaseOf(const Volume<std::uint8_t>& image, std::optional<int> level) {
    bool present[256] = {};
    const std::int64_t n = image.size();
    for (std::int64_t i = 0; i < n; ++i)
        present[image.Data[i]] = true;
    if (level) {
        if (*level < 0 || *level > 255 || !present[*level])
            throw ToolError("the image holds no voxel of level " + std::to_string(*level));
        Volume<std::uint8_t> phase;
        Resize(phase, image.W, image.H, image.Z);
        for (std::int64_t i = 0; i < n; ++i)
            phase.Data[i] = image.Data[i] == *level ? 1 : 0;
        return phase;
    }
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
    return Chosen(tort::GridPoints(phase, n), "--grid");
}

std::vector<Point> RandomPoints(const Volume<std::uint8_t>& phase, std::int64_t n,
                                std::uint64_t seed) {
    return Chosen(tort::RandomPoints(phase, n, seed), "--random");
}

void WritePoints(const std::vector<Point>& points, const std::string& fn) {
    std::ofstream out(platform::NativePath(fn), std::ios::binary | std::ios::trunc);
    if (!out) throw ToolError(fn + ": cannot create it");
    for (const Point& p : points)
        out << p.x << ';' << p.y << ';' << p.z << '\n';
    if (!out.flush()) throw ToolError(fn + ": cannot write it");
}

}  // namespace tort::fdatool
