#include "app/run_input.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/cli_points.hpp"
#include "app/console_text.hpp"
#include "app/host_observer.hpp"
#include "app/host_points.hpp"
#include "app/image_boxes.hpp"
#include "app/interruption.hpp"
#include "app/map_writers.hpp"
#include "common/refusal_text.hpp"
#include "common/text.hpp"
#include "formats/image_kind.hpp"
#include "formats/image_shape.hpp"
#include "image/fda.hpp"

namespace tort {

namespace {

// Process 0's coordinates (none: not given) at every process of the run.
std::shared_ptr<const Image<std::int32_t>> ShareCoordinates(
    Comm& all, std::shared_ptr<const Image<std::int32_t>> coordinates) {
    if (!AllAny(all, all.Rank() == 0 && coordinates)) return nullptr;
    std::vector<std::int32_t> xyz;
    if (all.Rank() == 0) xyz.assign(coordinates->data(), coordinates->data() + coordinates->size());
    AllShareFrom(all, xyz, 0);
    if (all.Rank() == 0) return coordinates;
    // Resized, not made at its size: an empty file's image holds no row, where a made one
    // holds one at least.
    auto shared = std::make_shared<Image<std::int32_t>>();
    Resize(*shared, 3, static_cast<std::int32_t>(xyz.size() / 3));
    std::copy(xyz.begin(), xyz.end(), shared->data());
    return shared;
}

// An image as a run reads it: its reader, and whether it came from a 2D raster.
struct OpenedImage {
    std::unique_ptr<VolumeReader> reader;
    bool is2D = false;
};

// An image file read by boxes of rows; the stop line of a file that is missing or whose
// headers cannot be read (none then).
Checked<OpenedImage> OpenBoxes(const std::string& path, Reporter& out,
                               const OwnLevelChoice& levels) {
    out.Console(text::kTryingToOpen, path);
    const Checked<formats::ImageShape> shape = formats::ProbeImage(path);
    if (!shape) {
        const bool missing = !FileExists(formats::ImageFileOf(path)) &&
                             formats::RecogniseImage(path) != formats::ImageKind::Slices;
        const Refusal refused{missing ? Refusal::Kind::FileMissing : Refusal::Kind::FileUnreadable,
                              path};
        // The reader's own reason first, as the whole image's loading says it.
        const Refusal& why = shape.refusal();
        if (!missing && why.kind == Refusal::Kind::FileUnreadable && why.subject != path)
            out.Console(text::kImageReadFault, why.subject);
        StopLine(RefusalLine(refused));
        return refused;
    }
    return OpenedImage{std::make_unique<ImageBoxes>(path, *shape, levels,
                                                    [&out] { out.Console(text::kConversion); }),
                       shape->is2D};
}

// An image file loaded whole as the host loads it, read where it lies in memory.
Checked<OpenedImage> LoadWhole(const std::string& path, Reporter& out, const std::string& what,
                               const OwnLevelChoice& levels) {
    std::optional<LoadedImage> image = LoadImageStage(out, path, what, levels);
    if (!image) return Refusal{Refusal::Kind::FileUnreadable, path};
    const VolumeView<const unsigned char> view = image->voxels;
    auto reader = std::make_unique<ImageInMemory>(view, image->is2D);
    if (image->ownLevels) reader->ReadByOwnLevels(std::move(*image->ownLevels));
    reader->MinIsWhite(image->minIsWhite).Holding(std::move(image->voxels));
    return OpenedImage{std::move(reader), image->is2D};
}

// The image of the run at every process: by boxes for a split volume, whole otherwise.
Checked<OpenedImage> OpenImage(const HostRun& run, Reporter& out, const std::string& path,
                               const std::string& what, const OwnLevelChoice& levels) {
    return run.settings.slabs ? OpenBoxes(path, out, levels) : LoadWhole(path, out, what, levels);
}

}  // namespace

std::optional<RunInput> ReadRunInput(HostRun& run, Reporter& out, ProcessGroups& processes,
                                     std::shared_ptr<const Image<std::int32_t>> coordinates) {
    const RunSettings& s = run.settings;
    Comm& all = processes.All();
    Checked<OpenedImage> image =
        OpenImage(run, out, s.input, "the input image", OwnLevelChoiceOf(s));
    // A process on a machine that cannot see the file stops them all, before any of them
    // waits for it (process 0 says so when it could read it).
    if (AllAny(all, !image)) {
        if (image) StopLine(Format(text::kSlabCannotRead, s.input));
        return std::nullopt;
    }
    coordinates = ShareCoordinates(all, std::move(coordinates));

    RunInput input;
    input.image = std::move(image->reader);
    MeasureRequest& request = input.request;
    request.image = input.image.get();
    request.choice = PhaseChoiceOf(s);
    const auto particles = [&run, &out]() -> Checked<std::unique_ptr<VolumeReader>> {
        Checked<OpenedImage> opened =
            OpenImage(run, out, run.settings.points, "the particle image", OwnLevelChoice{});
        if (!opened) return opened.refusal();
        return std::move(opened->reader);
    };
    request.points = run.policy.pointsBySettings
                         ? CommandLinePoints(run, out, std::move(coordinates), particles)
                         : HostPoints(run, out, particles);
    const bool is2D = image->is2D;
    Comm& slabs = processes.InGroup();
    request.axisMaps = AxisMapsWriter(
        s, slabs, is2D, [&out](const std::string& path) { out.Console(text::kCannotWrite, path); });
    // Each point's own file, when the settings ask for them.
    if (!PointFileName(s, 1).empty()) {
        const PointMapsSink files = PointFilesWriter(s, slabs, is2D);
        // A point whose maps a signal interrupted is abandoned: none of its files.
        request.pointMaps = [files, &run](const SlabPointMaps& maps) {
            if (!run.policy.statisticsWhenStopped) StopIfInterrupted(maps.number);
            return files(maps);
        };
    }
    return input;
}

}  // namespace tort
