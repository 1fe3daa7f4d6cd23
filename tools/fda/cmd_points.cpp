#include "common/refusal_text.hpp"
#include "common/text.hpp"
#include "formats/image_kind.hpp"
#include "formats/load_any.hpp"
#include "image/load_uc.hpp"
#include "tools/fda/commands.hpp"
#include "tools/fda/error.hpp"
#include "tools/fda/fda_io.hpp"
#include "tools/fda/points.hpp"

namespace tort::fdatool {

std::size_t MakePoints(const std::string& in, const std::string& out, const PointsOptions& o) {
    if ((o.grid > 0) == (o.random > 0)) throw ToolError("give one of --grid N and --random N");
    // A precise message for an .fda file that is not a raster the program reads.
    if (formats::RecogniseImage(in) == formats::ImageKind::Fda && ReadFdaHeaderOrThrow(in).colour())
        throw ToolError(in + ": colour images are not program inputs");
    // The program's own 8-bit reading of any image it takes, so the phase is the one it
    // will see.
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
    if (!o.phaseRange.empty()) {
        range = ParseLevelRange(o.phaseRange);
        if (!range) throw ToolError("--phase-range: '" + o.phaseRange + "' is not LO..HI");
    }
    if (range && o.phase) throw ToolError("give one of --phase and --phase-range");
    const OwnLevelChoice choice{o.phase ? std::optional<std::int64_t>(*o.phase) : std::nullopt,
                                std::nullopt, range};
    const auto image = formats::LoadAnyImageUC(in, {}, choice);
    if (!image) throw ToolError(in + ": " + RefusalLine(image.refusal()));
    // An image read by its own levels comes with its phase as 255 already.
    const bool coded = image->ownLevels.has_value();
    const auto phase =
        coded
            ? PhaseOf(image->volume)
            : PhaseOf(image->volume, o.phase ? std::optional<int>(*o.phase) : std::nullopt, range);
    // The points the program would choose: in its box, by default not in enclosed pores.
    const CropBox box = ProgramBox(image->volume, phase, coded || o.phase || range);
    const auto where = PhaseToChooseIn(phase, box, o.anywhere);
    const PhasePlacement at{{box.minX, box.minY, box.minZ}, {phase.W, phase.H, phase.Z}};
    const auto points =
        o.grid > 0 ? GridPoints(where, o.grid, at) : RandomPoints(where, o.random, o.seed, at);
    PrepareOutput(out, o.force);
    WritePoints(points, out);
    return points.size();
}

}  // namespace tort::fdatool
