/*
 * Turns an 8-bit image into a mask of its phase, finds the box to crop to, cuts the mask to that
 * box, and chooses or writes points. PhaseOf comes first, because the box and the cut are both
 * worked out from its mask. Later steps test the mask only for non-zero, so the 1 written by
 * PhaseOf and the 255 written by PhaseToChooseIn mean the same to them. Refusals and file errors
 * leave as ToolError.
 */
#include "tools/fda/points.hpp"

#include <algorithm>
#include <fstream>

#include "analysis/crop.hpp"
#include "analysis/phase_levels.hpp"
#include "analysis/phase_parts.hpp"
#include "platform/utf8_path.hpp"
#include "tools/fda/error.hpp"

namespace tort::fdatool {

namespace {

// Unwraps the points or turns the refusal into a ToolError; option is the flag the message blames.
std::vector<Point> Chosen(Checked<std::vector<Point>> points, const char* option) {
    if (points) return std::move(*points);
    const Refusal& r = points.refusal();
    switch (r.kind) {
        case Refusal::Kind::NotAPointCount:
            throw ToolError(std::string(option) + " needs a positive number of points");
        case Refusal::Kind::NoPhaseVoxel:
            throw ToolError("the image has no phase voxel");
        // Any other refusal is read as "held/asked" in its subject: "12/50" reports 12 voxels,
        // fewer than the 50 points asked for. With no slash, npos + 1 wraps to 0 and both places
        // show the whole subject.
        default: {
            const std::size_t slash = r.subject.find('/');
            throw ToolError("the phase holds " + r.subject.substr(0, slash) +
                            " voxels, fewer than the " + r.subject.substr(slash + 1) +
                            " points asked for");
        }
    }
}

}  // namespace

// A range wins over a level when both are given; with neither, the number of distinct grey levels
// decides what counts as phase.
Volume<std::uint8_t> PhaseOf(const Volume<std::uint8_t>& image, std::optional<int> level,
                             std::optional<std::pair<std::int64_t, std::int64_t>> range) {
    bool present[256] = {};
    const std::int64_t n = image.size();
    for (std::int64_t i = 0; i < n; ++i)
        present[image.Data[i]] = true;
    if (range) {
        Volume<std::uint8_t> phase;
        Resize(phase, image.W, image.H, image.Z);
        std::int64_t inside = 0;
        for (std::int64_t i = 0; i < n; ++i) {
            // The comparison is made in 64 bits, so bounds beyond a byte do no harm: 200..999
            // takes 200 to 255. Reversed bounds match nothing and end in the error below.
            phase.Data[i] = image.Data[i] >= range->first && image.Data[i] <= range->second ? 1 : 0;
            inside += phase.Data[i];
        }
        if (inside == 0)
            throw ToolError("the image holds no voxel of the levels " +
                            std::to_string(range->first) + ".." + std::to_string(range->second));
        return phase;
    }
    if (level) {
        // The bounds are tested before the lookup, which would otherwise read outside the table.
        if (*level < 0 || *level > 255 || !present[*level])
            throw ToolError("the image holds no voxel of level " + std::to_string(*level));
        Volume<std::uint8_t> phase;
        Resize(phase, image.W, image.H, image.Z);
        for (std::int64_t i = 0; i < n; ++i)
            phase.Data[i] = image.Data[i] == *level ? 1 : 0;
        return phase;
    }
    // Counts distinct values, not voxels: an image of 0, 128 and 255 gives 3.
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

CropBox ProgramBox(const Volume<std::uint8_t>& image, const Volume<std::uint8_t>& phase,
                   bool levelChosen) {
    bool present[256] = {};
    const std::int64_t n = image.size();
    for (std::int64_t i = 0; i < n; ++i)
        present[image.Data[i]] = true;
    const int levels = static_cast<int>(std::count(std::begin(present), std::end(present), true));
    // Here the box encloses the whole sample, so it can be larger than the phase's own.
    if (!levelChosen && LayoutOfLevels(levels) == LevelLayout::PhaseInSample)
        return BoxWhere(image.data(), image.W, image.H, image.Z,
                        [](unsigned char v) { return v != 0; });
    return BoxWhere(phase.data(), phase.W, phase.H, phase.Z,
                    [](unsigned char v) { return v != 0; });
}

Volume<std::uint8_t> PhaseToChooseIn(const Volume<std::uint8_t>& phase, const CropBox& b,
                                     bool anywhere) {
    Volume<std::uint8_t> cut;
    Resize(cut, b.W, b.H, b.Z);
    std::int64_t w = 0;
    // Both ends of the box are included, and x runs fastest, so w fills cut in storage order. In a
    // phase with W 10 and H 5, the voxel x 3, y 2, z 1 is read at (1 * 5 + 2) * 10 + 3 = 73.
    for (std::int64_t z = b.minZ; z <= b.maxZ; ++z)
        for (std::int64_t y = b.minY; y <= b.maxY; ++y)
            for (std::int64_t x = b.minX; x <= b.maxX; ++x)
                cut.Data[w++] = phase.Data[(z * phase.H + y) * phase.W + x] != 0 ? 255 : 0;
    if (anywhere) return cut;
    // The uncut volume's size goes along with the box, since the cut alone cannot tell which of
    // its faces lie on the volume's.
    return PartsTouchingFaces(cut, OpenFaces(b, phase.W, phase.H, phase.Z));
}

std::vector<Point> GridPoints(const Volume<std::uint8_t>& phase, std::int64_t n,
                              const PhasePlacement& at) {
    // The tort:: qualifier picks the library's function rather than this wrapper of the same name.
    return Chosen(tort::GridPoints(phase, n, at), "--grid");
}

std::vector<Point> RandomPoints(const Volume<std::uint8_t>& phase, std::int64_t n,
                                std::uint64_t seed, const PhasePlacement& at) {
    return Chosen(tort::RandomPoints(phase, n, seed, at), "--random");
}

void WritePoints(const std::vector<Point>& points, const std::string& fn) {
    // Binary mode keeps each line end a single LF on Windows too.
    std::ofstream out(platform::NativePath(fn), std::ios::binary | std::ios::trunc);
    if (!out) throw ToolError(fn + ": cannot create it");
    for (const Point& p : points)
        out << p.x << ';' << p.y << ';' << p.z << '\n';
    // Flushing before the test brings out errors still held in the buffer, which the destructor
    // would swallow.
    if (!out.flush()) throw ToolError(fn + ": cannot write it");
}

}  // namespace tort::fdatool
