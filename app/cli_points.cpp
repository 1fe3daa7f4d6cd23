/*
 * Supplies the starting points of a command-line run and prints why they cannot be had. A
 * coordinates file is read and checked up front, and its result is passed into the point source.
 * That source runs later, on the measured input, and is wrapped so that a refusal prints its lines
 * before being returned unchanged to the caller.
 */
#include "app/cli_points.hpp"

#include <exception>
#include <memory>
#include <new>

#include "app/console_text.hpp"
#include "app/host_points.hpp"
#include "common/out_of_memory.hpp"
#include "common/refusal_text.hpp"
#include "common/text.hpp"
#include "image/points_file.hpp"

namespace tort {

namespace {

// What a faulty line probably is, so that the fix is plain.
const char* HintFor(const PointsLineFault& fault) {
    // The first match wins, so a first line "x,y,z" gets the comma hint, not the header one.
    if (fault.text.find(',') != std::string::npos) return text::kHintCommas;
    if (!fault.threeFields && fault.text.find_first_of(" \t") != std::string::npos)
        return text::kHintBlanks;
    if (fault.line == 1 && fault.text.find_first_of("xyzXYZ") != std::string::npos)
        return text::kHintHeader;
    return "";
}

}  // namespace

// A path alone is not enough: the same setting also holds the particle image, or the file that
// chosen points are written to.
bool PointsFileGiven(const RunSettings& s) {
    return !s.points.empty() && !s.fromParticles && !s.randomPoints && !s.gridPoints;
}

std::shared_ptr<const Image<std::int32_t>> ReadPointsFileFirst(const std::string& file) {
    std::vector<std::string> lines;
    try {
        lines = ReadTextLines(file);
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, so that running out of memory is not
        // reported as an unreadable file.
        throw OutOfMemory("the starting points of '" + file + "'");
    } catch (const std::exception&) {
        StopLine(Format(text::kCannotReadPoints, file));
        return nullptr;
    }
    if (const std::optional<PointsLineFault> fault = FirstFaultyLine(lines, ";")) {
        StopLine(Format(text::kBadPointsLine, fault->line, file, fault->text, HintFor(*fault)));
        return nullptr;
    }
    // Takes the path rather than the checked lines, so it can still fail after they have passed.
    Checked<Image<std::int32_t>> coordinates = ReadPointCoordinates(file, ";");
    if (!coordinates) {
        StopLine(Format(text::kCannotReadPoints, file));
        return nullptr;
    }
    return std::make_shared<const Image<std::int32_t>>(std::move(*coordinates));
}

// The returned source keeps references to run and out, so both must outlive it.
PointSource CommandLinePoints(const HostRun& run, Reporter& out,
                              std::shared_ptr<const Image<std::int32_t>> coordinates,
                              ParticleOpener particles) {
    GivenPoints given;
    given.coordinates = std::move(coordinates);
    given.particles = std::move(particles);
    given.announce = [&out](ParticleStep step) {
        out.Console(step == ParticleStep::Centres ? text::kCentreOfMass : text::kProjection);
    };
    PointSource source = PointSourceOf(run.settings, std::move(given));
    // Wrapping an empty source would make it look callable and hide that the run has no points.
    if (!source) return source;
    // Each refusal's lines before the stop; a particle image that cannot be read has said
    // so, and so do the settings the run refuses (at the end).
    return [source = std::move(source), &run](const MeasureInput& in,
                                              Comm& comm) -> Checked<StartingPoints> {
        Checked<StartingPoints> points = source(in, comm);
        if (points) return points;
        const Refusal& refused = points.refusal();
        // An empty subject separates this case from an unreadable file that has already been
        // reported, which prints nothing more here.
        if (refused.kind == Refusal::Kind::FileUnreadable && refused.subject.empty()) {
            // Another process could not read its rows of the particle image.
            StopLine(Format(text::kSlabCannotRead, run.settings.points));
        } else if (refused.kind != Refusal::Kind::SettingRefused &&
                   refused.kind != Refusal::Kind::FileUnreadable &&
                   refused.kind != Refusal::Kind::FileMissing) {
            for (const std::string& line : RefusalLines(refused))
                StopLine(line);
            if (run.settings.fromParticles) PrintParticleStop(refused);
        }
        return points;
    };
}

}  // namespace tort
