/*
 * Turns given coordinates, chosen positions or a particle image into starting points: linear voxel
 * indices into the cropped volume, x running fastest, then y, then z. Coordinates are checked
 * against the crop box before they become indices, chosen points are shifted from image to box
 * positions, and particles are cropped, labelled and read back one voxel per label. Input that
 * does not fit comes back as a Refusal instead of a shortened list. MarkInPhase fills the inPhase
 * flags in a separate pass, so it has to run after the voxels are final.
 */
#include "measure/starting_points.hpp"
#include "measure/detail/starting_points.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "analysis/center_of_mass.hpp"
#include "analysis/input_checks.hpp"
#include "analysis/labelling.hpp"
#include "analysis/phase_parts.hpp"
#include "analysis/point_choice.hpp"
#include "analysis/projection.hpp"
#include "image/points_file.hpp"

namespace tort {

namespace {

// Both ends of the box count as inside, so maxX is the last valid column and not one past it.
bool InBox(std::int64_t x, std::int64_t y, std::int64_t z, const CropBox& b) {
    return x >= b.minX && x <= b.maxX && y >= b.minY && y <= b.maxY && z >= b.minZ && z <= b.maxZ;
}

}  // namespace

void MarkInPhase(StartingPoints& points, const Volume<unsigned char>& phase) {
    // Resized on each call, so the flags keep step with voxels; every index must already lie
    // within phase, as nothing is checked here.
    points.inPhase.resize(points.voxels.size());
    for (std::size_t k = 0; k < points.voxels.size(); ++k)
        points.inPhase[k] = phase.Data[points.voxels[k]] != 0 ? 1 : 0;
}

Checked<StartingPoints> PointsInBox(const Image<std::int32_t>& coordinates, const CropBox& b) {
    PointsOutsideBox outside{{}, b.minX, b.maxX, b.minY, b.maxY, b.minZ, b.maxZ};
    // Goes through all rows before refusing, so the refusal lists every misplaced point with its
    // 1-based row number. The last value notes whether the same numbers read as z, y, x would fall
    // in the box.
    for (std::int32_t k = 0; k < coordinates.H; ++k) {
        const std::int64_t x = coordinates(k, 0), y = coordinates(k, 1), z = coordinates(k, 2);
        if (!InBox(x, y, z, b)) outside.points.push_back({k + 1, x, y, z, InBox(z, y, x, b)});
    }
    if (!outside.points.empty())
        return Refusal{Refusal::Kind::GivenPointsOutside, {}, std::move(outside)};
    Checked<std::vector<std::int64_t>> indices = IndicesInBox(coordinates, b);
    if (!indices) return indices.refusal();
    StartingPoints points;
    points.count = static_cast<std::int32_t>(indices->size());
    points.voxels = std::move(*indices);
    return points;
}

Checked<StartingPoints> PointsFromCoordinates(const Image<std::int32_t>& coordinates,
                                              const MeasureInput& input) {
    Checked<StartingPoints> points = PointsInBox(coordinates, input.box);
    // Only accepted points get this mark; it is a hint to the caller and refuses nothing.
    if (points) points->lookTurnedRound = PointsLookTurnedRound(coordinates, input);
    return points;
}

bool LooksTurnedRound(const TurnedRoundCounts& c, std::int64_t points) {
    // Both conditions must hold: at least a third of the points miss the phase, and the reversed
    // reading puts more points in it than the given one. With 9 points and 6 inside, 3 miss and 3
    // * 3 >= 9 holds, so 7 or more must fit turned round; a tie is not enough.
    const std::int64_t outsideThePhase = points - c.inside;
    // Points given in the wrong order land in the solid wholesale, and turned round fit.
    return outsideThePhase > 0 && 3 * outsideThePhase >= points &&
           c.insideTurnedRound > points - outsideThePhase;
}

bool PointsLookTurnedRound(const Image<std::int32_t>& coordinates, const MeasureInput& input) {
    const CropBox& b = input.box;
    const TurnedRoundCounts counts =
        CountTurnedRound(coordinates, [&](std::int64_t x, std::int64_t y, std::int64_t z) {
            // The box test has to come first: the phase covers the box alone, and a point outside
            // it would give an index out of range.
            return InBox(x, y, z, b) && input.phase(z - b.minZ, y - b.minY, x - b.minX) != 0;
        });
    return LooksTurnedRound(counts, coordinates.H);
}

std::int64_t DrawCount(const PointChoice& choice, std::int64_t phaseVoxels) {
    // A draw in order cannot take more voxels than there are: 1000 asked of 400 gives 400. With no
    // phase voxel the count passes unchanged and RandomPoints meets the empty volume itself.
    return choice.drawOrder && phaseVoxels > 0 ? std::min(choice.count, phaseVoxels) : choice.count;
}

Checked<StartingPoints> PointsChosen(const MeasureInput& input, const PointChoice& choice) {
    const CropBox& b = input.box;
    const PhasePlacement at{{b.minX, b.minY, b.minZ}, {input.W, input.H, input.Z}};
    // Declared out here because where may refer to it until the points are chosen; it stays empty
    // when points may lie anywhere, and the phase is then used without a copy.
    Volume<unsigned char> open;
    if (!choice.anywhere) open = PartsTouchingFaces(input.phase);
    const Volume<unsigned char>& where = choice.anywhere ? input.phase : open;
    const Checked<std::vector<ChosenPoint>> chosen =
        choice.kind == PointChoice::Kind::Random
            ? RandomPoints(where, DrawCount(choice, PhaseVoxels(where)), choice.seed, at,
                           choice.drawOrder)
            : GridPoints(where, choice.count, at);
    if (!chosen) return chosen.refusal();
    return PointsOfChosen(*chosen, b);
}

StartingPoints PointsOfChosen(const std::vector<ChosenPoint>& chosen, const CropBox& b) {
    StartingPoints points;
    points.count = static_cast<std::int32_t>(chosen.size());
    for (const ChosenPoint& p : chosen)
        points.voxels.push_back(((p.z - b.minZ) * b.H + (p.y - b.minY)) * b.W + (p.x - b.minX));
    // Chosen points carry image positions, hence the subtraction of the box's minimum above. With
    // minima 2, 3, 4, W 10 and H 5, the point 5, 4, 6 becomes (2 * 5 + 1) * 10 + 3 = 113.
    return points;
}

namespace {

// The part of the particle image inside the crop box of the input image, its particle
// voxels 255.
Volume<unsigned char> CropLikeInput(VolumeView<const unsigned char> particles, const CropBox& b) {
    Volume<unsigned char> cropped;
    Resize(cropped, b.W, b.H, b.Z);
    std::int64_t w = 0;
    for (std::int64_t z = b.minZ; z <= b.maxZ; ++z)
        for (std::int64_t y = b.minY; y <= b.maxY; ++y) {
            // Rows are addressed in the uncropped image, so the particle image must have the
            // input's full size; PointsFromParticles checks that before it calls this.
            const unsigned char* row = particles.data + (z * particles.H + y) * particles.W;
            for (std::int64_t x = b.minX; x <= b.maxX; ++x)
                cropped.Data[w++] = row[x] != 0 ? 255 : 0;
        }
    return cropped;
}

// Each particle reduced to the voxel at its rounded centre (halves to even); a later
// label overwrites an earlier one on the same voxel.
void ReduceToCentres(Volume<std::int32_t>& labels, std::int32_t n) {
    // The centres must be taken before the labels are cleared on the next line, since they are
    // computed from them.
    const std::vector<Centre> centres = ParticleCentres(labels, n);
    std::fill_n(labels.data(), labels.size(), 0);
    for (std::int32_t l = 1; l <= n; ++l) {
        const Centre& c = centres[static_cast<std::size_t>(l) - 1];
        // Under the default rounding mode 2.5 goes to 2 and 3.5 to 4.
        const auto at = [](double v) { return static_cast<std::int32_t>(std::nearbyint(v)); };
        labels(at(c.z), at(c.y), at(c.x)) = l;
    }
}

// True when each label from 1 to n has exactly one voxel. It fails for a particle of several
// voxels that was not reduced, and for a label that another overwrote in ReduceToCentres.
bool EveryLabelOnOneVoxel(const Volume<std::int32_t>& labels, std::int32_t n) {
    Array<std::int32_t> voxels(n);
    std::fill_n(voxels.data(), voxels.size(), 0);
    const std::int64_t T = labels.size();
    for (std::int64_t i = 0; i < T; ++i) {
        const std::int32_t l = labels.Data[i];
        if (l >= 1 && l <= n) ++voxels[l - 1];
    }
    for (std::int32_t l = 0; l < n; ++l)
        if (voxels[l] != 1) return false;
    return true;
}

Refusal NotOnePointPerParticle(std::int32_t found, std::int32_t n) {
    return Refusal{Refusal::Kind::PointsNotParticles,
                   std::to_string(found) + "/" + std::to_string(n)};
}

}  // namespace

Checked<StartingPoints> PointsFromParticles(VolumeView<const unsigned char> particles,
                                            const MeasureInput& input, ParticleOptions options,
                                            const std::function<void(ParticleStep)>& announce) {
    if (MaybeRefusal refused = CheckTwoLevels(particles)) return *refused;
    if (particles.W != input.W || particles.H != input.H || particles.Z != input.Z)
        return Refusal{Refusal::Kind::ParticlesNotSameSize, {}};

    Volume<std::int32_t> labels;
    std::int32_t n = 0;
    {
        // The cropped copy lives only in this block, so its memory is released before the later
        // steps.
        const Volume<unsigned char> cropped = CropLikeInput(particles, input.box);
        n = LabelParticles(cropped, labels);
    }

    if (options.centres) {
        if (announce) announce(ParticleStep::Centres);
        ReduceToCentres(labels, n);
    }
    if (options.project) {
        if (announce) announce(ParticleStep::Projection);
        if (!EveryLabelOnOneVoxel(labels, n))
            return Refusal{Refusal::Kind::MoreThanOnePointPerLabel, {}};
        // Labels are moved on the whole map here, so the scan below has to come after it to see
        // the final positions.
        ProjectOntoPhase(input.phase, labels);
    }

    // The points in scan order; a surplus stops at the first voxel beyond n.
    StartingPoints points;
    points.voxels.resize(static_cast<std::size_t>(n));
    std::int32_t found = 0;
    const std::int64_t T = labels.size();
    for (std::int64_t w = 0; w < T; ++w) {
        if (labels.Data[w] == 0) continue;
        // Tested before the write, because voxels has room for exactly n entries.
        if (found == n) return NotOnePointPerParticle(found, n);
        points.voxels[found++] = w;
    }
    // Two labels that ended on one voxel leave fewer than n marked voxels and are refused here.
    // Points are numbered by where they lie in the scan, not by particle label.
    if (found != n) return NotOnePointPerParticle(found, n);
    points.count = n;
    return points;
}

}  // namespace tort
