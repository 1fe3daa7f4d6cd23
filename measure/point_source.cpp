/*
 * Settles where a measurement's starting points come from and builds the function that makes them.
 * PointKindOf holds the order of precedence and the other functions here ask it, so the default
 * count, the refusals and the source agree on one kind. PointSourceOf only captures what it needs;
 * reading and choosing wait until each slab calls the result with its cropped input.
 */
#include "measure/point_source.hpp"
#include "measure/detail/particles.hpp"
#include "measure/detail/points.hpp"

#include <string>
#include <utility>
#include <vector>

#include "common/text.hpp"

namespace tort {

PointKind PointKindOf(const RunSettings& s, bool coordinatesGiven) {
    if (coordinatesGiven) return PointKind::Coordinates;
    if (s.fromParticles) return PointKind::Particles;
    // A target width means random points even without a count, so it is tested before the grid.
    if (s.randomPoints || s.targetWidth) return PointKind::Random;
    if (s.gridPoints) return PointKind::Grid;
    if (!s.directional.empty()) return PointKind::None;
    return PointKind::Random;
}

void SetDefaultPoints(RunSettings& s, bool coordinatesGiven) {
    // A count already given is kept; a target width alone gets the default count too.
    if (PointKindOf(s, coordinatesGiven) == PointKind::Random && !s.randomPoints)
        s.randomPoints = kDefaultRandomPoints;
}

MaybeRefusal CheckPointSources(const RunSettings& s, bool coordinatesGiven,
                               std::string_view coordinates, SettingName nameOf) {
    // A target width outranks the grid in PointKindOf, so only coordinates or particles get here,
    // and the message needs just those two names.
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

PointSource PointSourceOf(const RunSettings& s, GivenPoints given) {
    switch (PointKindOf(s, given.coordinates != nullptr)) {
        case PointKind::Coordinates:
            return
                [coordinates = std::move(given.coordinates)](const MeasureInput& slab, Comm& comm) {
                    return PointsFromCoordinates(*coordinates, slab, comm);
                };
        case PointKind::Particles: {
            // Copied out of s, because the source may run after s is gone.
            const ParticleOptions options{s.centres, s.project};
            return [open = std::move(given.particles), announce = std::move(given.announce),
                    options](const MeasureInput& slab, Comm& comm) -> Checked<StartingPoints> {
                // Each slab tries its own open and then joins AllAny, whatever the outcome, so
                // none goes on alone into PointsFromParticles.
                Checked<std::unique_ptr<VolumeReader>> reader = open();
                // A slab that cannot read the image stops them all.
                if (AllAny(comm, !reader))
                    return reader ? Refusal{Refusal::Kind::FileUnreadable, {}} : reader.refusal();
                return PointsFromParticles(**reader, slab, comm, options, announce);
            };
        }
        case PointKind::Random:
        case PointKind::Grid: {
            const PointChoice choice = PointChoiceOf(s);
            return [choice](const MeasureInput& slab, Comm& comm) {
                return PointsChosen(slab, choice, comm);
            };
        }
        case PointKind::None:
            break;
    }
    // An empty std::function: calling it would throw, so test it first.
    return {};
}

}  // namespace tort
