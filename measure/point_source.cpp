#include "measure/point_source.hpp"
#include "measure/detail/starting_points.hpp"

#include <string>
#include <utility>
#include <vector>

#include "common/text.hpp"

namespace tort {

PointKind PointKindOf(const RunSettings& s, bool coordinatesGiven) {
    if (coordinatesGiven) return PointKind::Coordinates;
    if (s.fromParticles) return PointKind::Particles;
    if (s.randomPoints || s.targetWidth) return PointKind::Random;
    if (s.gridPoints) return PointKind::Grid;
    if (!s.directional.empty()) return PointKind::None;
    return PointKind::Random;
}

void SetDefaultPoints(RunSettings& s, bool coordinatesGiven) {
    if (PointKindOf(s, coordinatesGiven) == PointKind::Random && !s.randomPoints)
        s.randomPoints = kDefaultRandomPoints;
}

MaybeRefusal CheckPointSources(const RunSettings& s, bool coordinatesGiven,
                               std::string_view coordinates, SettingName nameOf) {
    if (s.targetWidth && PointKindOf(s, coordinatesGiven) != PointKind::Random)
        return Refusal{
            Refusal::Kind::SettingRefused,
            Format("{0} draws random points in rounds: not with {1}",
                   std::string(nameOf(SettingOf(&RunSettings::targetWidth))),
                   coordinatesGiven ? std::string(coordinates)
                                    : std::string(nameOf(SettingOf(&RunSettings::fromParticles))))};
    std::vector<std::string> given;
    if (coordinatesGiven) given.emplace_back(coordinates);
    if (s.fromParticles) given.emplace_back(nameOf(SettingOf(&RunSettings::fromParticles)));
    if (s.randomPoints) given.emplace_back(nameOf(SettingOf(&RunSettings::randomPoints)));
    if (s.gridPoints) given.emplace_back(nameOf(SettingOf(&RunSettings::gridPoints)));
    if (given.size() < 2) return std::nullopt;
    std::string list;
    for (const std::string& name : given)
        list += (list.empty() ? "" : ", ") + name;
    return Refusal{Refusal::Kind::SettingRefused,
                   Format("one source of starting points, not {0}", list)};
}

PointChoice PointChoiceOf(const RunSettings& s) {
    const bool grid = !s.randomPoints && s.gridPoints;
    // Rounds toward a target width draw every point they may take, in order.
    const bool rounds = !grid && s.targetWidth.has_value();
    return {grid ? PointChoice::Kind::Grid : PointChoice::Kind::Random,
            grid     ? *s.gridPoints
            : rounds ? s.maxPoints.value_or(kDefaultMostPoints)
                     : s.randomPoints.value_or(kDefaultRandomPoints),
            static_cast<std::uint64_t>(s.seed.value_or(0)), s.pointsAnywhere, rounds};
}

PointSource PointSourceOf(const RunSettings& s, GivenPoints given) {
    switch (PointKindOf(s, given.coordinates != nullptr)) {
        case PointKind::Coordinates:
            return [coordinates = std::move(given.coordinates)](const MeasureInput& input) {
                return PointsFromCoordinates(*coordinates, input);
            };
        case PointKind::Particles: {
            const ParticleOptions options{s.centres, s.project};
            return [load = std::move(given.particles), announce = std::move(given.announce),
                    options](const MeasureInput& input) -> Checked<StartingPoints> {
                Checked<ParticleImage> particles = load();
                if (!particles) return particles.refusal();
                return PointsFromParticles(particles->voxels, input, options, announce);
            };
        }
        case PointKind::Random:
        case PointKind::Grid: {
            const PointChoice choice = PointChoiceOf(s);
            return [choice](const MeasureInput& input) { return PointsChosen(input, choice); };
        }
        case PointKind::None:
            break;
    }
    return {};
}

}  // namespace tort
