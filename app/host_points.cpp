#include "app/host_points.hpp"

#include <exception>
#include <new>

#include "app/cli_points.hpp"
#include "app/console_text.hpp"
#include "common/out_of_memory.hpp"
#include "common/refusal_text.hpp"
#include "formats/hdf5_io.hpp"
#include "formats/image_kind.hpp"
#include "formats/load_any.hpp"
#include "image/fda.hpp"
#include "image/load_uc.hpp"
#include "image/points_file.hpp"

namespace tort {

void StopLine(const std::string& line) {
    PrintLine(line);
}

std::optional<LoadedImage> LoadImageStage(Reporter& out, const std::string& path,
                                          const std::string& what, const OwnLevelChoice& levels) {
    out.Console(text::kTryingToOpen, path);
    // A folder or a slice pattern is not a file; whether it holds slices is the loader's call.
    if (!FileExists(formats::ImageFileOf(path)) &&
        formats::RecogniseImage(path) != formats::ImageKind::Slices) {
        StopLine(RefusalLine(Refusal{Refusal::Kind::FileMissing, path}));
        return std::nullopt;
    }
    // The loader is silent; the conversion is announced before any line of a failed read.
    MaybeRefusal refused;
    try {
        Checked<LoadedVolume<unsigned char>> loaded = formats::LoadAnyImageUC(
            path, [&out] { out.Console(text::kConversion); }, levels);
        if (loaded)
            return LoadedImage{std::move(loaded->volume), loaded->is2D,
                               std::move(loaded->ownLevels), loaded->minIsWhite};
        refused = loaded.refusal();
        // An image read well whose levels are not taken: its own words, no read fault.
        if (refused->kind == Refusal::Kind::LevelsAboveByte ||
            refused->kind == Refusal::Kind::LevelAbsent) {
            StopLine(RefusalLine(*refused));
            return std::nullopt;
        }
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
        out.Console(text::kAcceptedImages, formats::ReadsHdf5() ? text::kAcceptedHdf5 : "");
    return std::nullopt;
}

void PrintInputStop(const Refusal& refusal) {
    StopLine(RefusalLine(refusal));
    StopLine(IsSizeRefusal(refusal) ? text::kStopSize : text::kStopIntensities);
}

namespace {

Checked<StartingPoints> StartingPointsFromText(const HostRun& run, Reporter& out,
                                               const MeasureInput& in) {
    const std::string& file = run.settings.points;
    out.Console(text::kTryingToOpen, file);
    MaybeRefusal refused;
    try {
        Checked<std::vector<std::int64_t>> read = ReadPointIndices(file, ";", in.box);
        if (read) {
            StartingPoints points;
            points.count = static_cast<std::int32_t>(read->size());
            points.voxels = std::move(*read);
            return points;
        }
        refused = read.refusal();
    } catch (const std::bad_alloc&) {
        throw OutOfMemory("the starting points of '" + file + "'");
    } catch (const std::exception&) {
        // a missing or unreadable file: only the stop line below
    }
    if (refused) {
        StopLine(RefusalLine(*refused));
        // A file the reader could not read is reported twice: by the reader, then by the run.
        if (refused->kind != Refusal::Kind::PointsOutsideImage)
            StopLine(out.Text(text::kStopPointsFile, file));
    }
    StopLine(out.Text(text::kStopPointsFile, file));
    return refused ? *refused : Refusal{Refusal::Kind::PointsFileUnreadable, file};
}

}  // namespace

void PrintParticleStop(const Refusal& refused) {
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
}

PointSource HostPoints(const HostRun& run, Reporter& out, ParticleOpener particles) {
    // The particles as every door takes them; a points file as the host reads it.
    if (run.settings.fromParticles)
        return CommandLinePoints(run, out, nullptr, std::move(particles));
    return [&run, &out](const MeasureInput& in, Comm&) {
        return StartingPointsFromText(run, out, in);
    };
}

}  // namespace tort
