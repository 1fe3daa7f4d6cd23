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
    const auto image = formats::LoadAnyImageUC(in);
    if (!image) throw ToolError(in + ": the program cannot load it");
    const auto phase = PhaseOf(image->volume, o.phase);
    const auto points =
        o.grid > 0 ? GridPoints(phase, o.grid) : RandomPoints(phase, o.random, o.seed);
    PrepareOutput(out, o.force);
    WritePoints(points, out);
    return points.size();
}

}  // namespace tort::fdatool
