/*
 * Gets the starting points of a run either as a coordinate image read at once or as a callable
 * that yields them later. ReadPointsFileFirst checks the text lines before it parses them, and
 * reports a failure by printing it and returning null. CommandLinePoints hands that image, a
 * particle loader and a stage announcer to PointSourceOf, then wraps the source so that its
 * refusals are printed. The callables hold references to the run and the reporter, so both must
 * outlive the returned source.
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
    // Commas are tested before blanks, so "1, 2, 3" gets the comma hint although it holds spaces
    // too.
    if (fault.text.find(',') != std::string::npos) return text::kHintCommas;
    if (!fault.threeFields && fault.text.find_first_of(" \t") != std::string::npos)
        return text::kHintBlanks;
    if (fault.line == 1 && fault.text.find_first_of("xyzXYZ") != std::string::npos)
        return text::kHintHeader;
    return "";
}

}  // namespace

bool PointsFileGiven(const RunSettings& s) {
    return !s.points.empty() && !s.fromParticles && !s.randomPoints && !s.gridPoints;
}

std::shared_ptr<const Image<std::int32_t>> ReadPointsFileFirst(const std::string& file) {
    std::vector<std::string> lines;
    try {
        lines = ReadTextLines(file);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory("the starting points of '" + file + "'");
    } catch (const std::exception&) {
        StopLine(Format(text::kCannotReadPoints, file));
        return nullptr;
    }
    // The lines are checked first because only this step knows the number and text of the bad one;
    // the parse below can say no more than that the file failed.
    if (const std::optional<PointsLineFault> fault = FirstFaultyLine(lines, ";")) {
        StopLine(Format(text::kBadPointsLine, fault->line, file, fault->text, HintFor(*fault)));
        return nullptr;
    }
    Checked<Image<std::int32_t>> coordinates = ReadPointCoordinates(file, ";");
    if (!coordinates) {
        StopLine(Format(text::kCannotReadPoints, file));
        return nullptr;
    }
    return std::make_shared<const Image<std::int32_t>>(std::move(*coordinates));
}

PointSource CommandLinePoints(const HostRun& run, Reporter& out,
                              std::shared_ptr<const Image<std::int32_t>> coordinates) {
    GivenPoints given;
    given.coordinates = std::move(coordinates);
    given.particles = [&run, &out]() -> Checked<ParticleImage> {
        // The particle image's own 2D flag is not the run's: the input's stays.
        std::optional<LoadedImage> particles =
            LoadImageStage(out, run.settings.points, "the particle image");
        if (!particles) return Refusal{Refusal::Kind::FileUnreadable, run.settings.points};
        ParticleImage image;
        // The voxels are moved into owned first and voxels is then set from there, since the
        // loaded image has given up its own.
        image.owned = std::move(particles->voxels);
        image.voxels = image.owned;
        return image;
    };
    given.announce = [&out](ParticleStep step) {
        out.Console(step == ParticleStep::Centres ? text::kCentreOfMass : text::kProjection);
    };
    PointSource source = PointSourceOf(run.settings, std::move(given));
    // An empty source goes back unwrapped: inside the lambda below it would test as present and
    // the caller could no longer tell that there are no points.
    if (!source) return source;
    // Each refusal's lines before the stop; a particle image that cannot be read has said so.
    return [source = std::move(source), &run](const MeasureInput& in) -> Checked<StartingPoints> {
        Checked<StartingPoints> points = source(in);
        if (!points && points.refusal().kind != Refusal::Kind::FileUnreadable) {
            for (const std::string& line : RefusalLines(points.refusal()))
                StopLine(line);
            if (run.settings.fromParticles) PrintParticleStop(points.refusal());
        }
        return points;
    };
}

}  // namespace tort
