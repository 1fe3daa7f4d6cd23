#include "app/input_stages.hpp"

#include <cmath>
#include <exception>
#include <new>

#include "app/console_text.hpp"
#include "common/out_of_memory.hpp"
#include "common/refusal_text.hpp"
#include "formats/image_kind.hpp"
#include "formats/load_any.hpp"
#include "image/fda.hpp"
#include "image/load_uc.hpp"
#include "image/points_file.hpp"

namespace tort {

void StopLine(const std::string& line) {
    ErrorLine(line, kSleepTime);
}

namespace {

struct LoadedImage {
    Volume<unsigned char> voxels;
    bool is2D = false;
};

// Opens and loads an image as 8 bits, as both image stages do: "Trying to open file",
// then the stop for a missing or unreadable file. what names the image in the
// out-of-memory message.
std::optional<LoadedImage> LoadImageStage(Reporter& out, const std::string& path,
                                          const std::string& what) {
    out.Console(text::kTryingToOpen, path);
    // A folder or a slice pattern is not a file; whether it holds slices is the loader's call.
    if (!FileExists(path) && formats::RecogniseImage(path) != formats::ImageKind::Slices) {
        StopLine(RefusalLine(Refusal{Refusal::Kind::FileMissing, path}));
        return std::nullopt;
    }
    // The loader is silent; the conversion is announced before any line of a failed read.
    MaybeRefusal refused;
    try {
        Checked<LoadedVolume<unsigned char>> loaded =
            formats::LoadAnyImageUC(path, [&out] { out.Console(text::kConversion); });
        if (loaded) return LoadedImage{std::move(loaded->volume), loaded->is2D};
        refused = loaded.refusal();
    } catch (const std::bad_alloc&) {
        throw OutOfMemory(what + " '" + path + "'");
    } catch (const std::exception&) {
        // an unreadable file: only the stop line below
    }
    // A file of another type has a line of its own before the stop; a reader of another
    // format gives its reason instead of the path.
    const bool readerReason =
        refused && refused->kind == Refusal::Kind::FileUnreadable && refused->subject != path;
    if (readerReason) out.Console(text::kImageReadFault, refused->subject);
    if (refused && refused->kind != Refusal::Kind::FileUnreadable) StopLine(RefusalLine(*refused));
    StopLine(RefusalLine(Refusal{Refusal::Kind::FileUnreadable, path}));
    if (refused && refused->kind == Refusal::Kind::FileTypeNotAllowed)
        out.Console(text::kAcceptedImages);
    return std::nullopt;
}

PhaseChoice PhaseChoiceOf(const RunSettings& s) {
    PhaseChoice choice;
    if (s.Phase) choice.phase = static_cast<unsigned char>(*s.Phase);
    if (s.Outside) choice.outside = static_cast<unsigned char>(*s.Outside);
    return choice;
}

std::string LevelList(const std::vector<unsigned char>& levels) {
    std::string text;
    for (const unsigned char level : levels) {
        if (!text.empty()) text += ' ';
        text += std::to_string(level);
    }
    return text;
}

// What was understood of the grey levels, before any work is done on them.
void SayLevels(Reporter& out, const LevelInterpretation& l) {
    std::string phase = LevelList(l.phase);
    if (l.chosen) phase += " (chosen)";
    const double percent = std::round(l.phaseFraction * 1000.0) / 10.0;
    const std::string mask =
        l.sampleMask ? out.Text(text::kSampleMask, l.outside ? LevelList({*l.outside}) : "none")
                     : std::string(text::kNoSampleMask);
    out.Console(text::kLevels, LevelList(l.found), phase, percent, mask);
}

std::optional<MeasureInput> TestInputImage(const HostRun& run, LoadedImage image, Reporter& out) {
    out.Console(text::kTests);
    Checked<MeasureInput> checked =
        CheckInput(std::move(image.voxels), image.is2D, PhaseChoiceOf(run.settings));
    if (!checked) {
        StopLine(RefusalLine(checked.refusal()));
        StopLine(IsSizeRefusal(checked.refusal()) ? text::kStopSize : text::kStopIntensities);
        return std::nullopt;
    }
    SayLevels(out, checked->levels);
    if (checked->levels.phaseFraction < 0.05)
        out.Console(text::kSmallPhase, std::round(checked->levels.phaseFraction * 1000.0) / 10.0);
    return std::move(*checked);
}

std::optional<StartingPoints> StartingPointsFromText(const HostRun& run, Reporter& out,
                                                     const MeasureInput& in) {
    const std::string& IN2 = run.settings.IN2;
    out.Console(text::kTryingToOpen, IN2);
    MaybeRefusal refused;
    try {
        Checked<std::vector<std::int32_t>> read = ReadPointIndices(IN2, ";", in.box);
        if (read) {
            StartingPoints points;
            points.count = static_cast<std::int32_t>(read->size());
            points.voxels = std::move(*read);
            return points;
        }
        refused = read.refusal();
    } catch (const std::bad_alloc&) {
        throw OutOfMemory("the starting points of '" + IN2 + "'");
    } catch (const std::exception&) {
        // a missing or unreadable file: only the stop line below
    }
    if (refused) {
        StopLine(RefusalLine(*refused));
        // A file the reader could not read is reported twice: by the reader, then by the run.
        if (refused->kind != Refusal::Kind::PointsOutsideImage)
            StopLine(out.Text(text::kStopPointsFile, IN2));
    }
    StopLine(out.Text(text::kStopPointsFile, IN2));
    return std::nullopt;
}

std::optional<StartingPoints> StartingPointsFromParticles(const HostRun& run, Reporter& out,
                                                          const MeasureInput& in) {
    // The particle image's own 2D flag is not the run's: the input's stays.
    std::optional<LoadedImage> particles =
        LoadImageStage(out, run.settings.IN2, "the particle image");
    if (!particles) return std::nullopt;
    const ParticleOptions options{run.settings.center, run.settings.proj};
    Checked<StartingPoints> points =
        PointsFromParticles(std::move(particles->voxels), in, options, [&](ParticleStep step) {
            out.Console(step == ParticleStep::Centres ? text::kCentreOfMass : text::kProjection);
        });
    if (points) return std::move(*points);
    const Refusal& refused = points.refusal();
    StopLine(RefusalLine(refused));
    switch (refused.kind) {
        case Refusal::Kind::NotBinary:
        case Refusal::Kind::IntensitiesOutOfRange:
            StopLine(text::kStopParticlesNotBinary);
            break;
        case Refusal::Kind::PointsNotParticles:
            StopLine(refused.subject);
            break;
        default:
            break;
    }
    return std::nullopt;
}

}  // namespace

std::optional<HostInput> RunInputStages(const HostRun& run, Reporter& out) {
    std::optional<LoadedImage> image = LoadImageStage(out, run.settings.IN, "the input image");
    if (!image) return std::nullopt;
    std::optional<MeasureInput> input = TestInputImage(run, std::move(*image), out);
    if (!input) return std::nullopt;

    out.Console(text::kPreProcessing);
    out.Console(text::kCentreOfMass);
    out.Console(text::kCut);
    CentreAndCrop(*input);

    out.Console(text::kStartingPoints);
    std::optional<StartingPoints> points = run.settings.img
                                               ? StartingPointsFromParticles(run, out, *input)
                                               : StartingPointsFromText(run, out, *input);
    if (!points) return std::nullopt;
    return HostInput{std::move(*input), std::move(*points)};
}

}  // namespace tort
