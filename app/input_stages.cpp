#include "app/input_stages.hpp"

#include <algorithm>
#include <exception>
#include <new>
#include <vector>

#include "analysis/center_of_mass.hpp"
#include "analysis/crop.hpp"
#include "analysis/input_checks.hpp"
#include "app/out_of_memory.hpp"
#include "app/refusal_lines.hpp"
#include "common/halves.hpp"
#include "image/fda.hpp"
#include "image/load_uc.hpp"
#include "image/points_file.hpp"

namespace tort {

void StopLine(const RunState& state, const std::string& line) {
    ErrorLine(line, state.sleepTime);
}

bool LoadImageStage(const RunState& state, Reporter& out, const std::string& path,
                    F3DTModel<unsigned char>& image, bool& img2D, const std::string& what) {
    out.Console("Trying to open file {0}", path);
    if (!FileExists(path)) {
        StopLine(state, out.Text("ERROR FILE: NOT EXIST {0}", path));
        return false;
    }
    // The loader is silent; the conversion is announced before any line of a failed read.
    if (ConvertsToUC(GetTypeFastDAtA(path))) PrintLine(kConversionLine);
    MaybeRefusal refused;
    try {
        Checked<LoadedVolume<unsigned char>> loaded = LoadF23DT_UC(path);
        if (loaded) {
            image = std::move(loaded->volume);
            img2D = loaded->img2D;
            return true;
        }
        refused = loaded.refusal();
    } catch (const std::bad_alloc&) {
        throw OutOfMemory(what + " '" + path + "'");
    } catch (const std::exception&) {
        // an unreadable file: only the stop line below
    }
    const auto line = refused ? RefusalLine(*refused) : std::nullopt;
    if (line) StopLine(state, *line);
    StopLine(state, out.Text("ERROR FILE: PROBLEM TO READ '{0}'", path));
    return false;
}

namespace {

bool LoadInputImage(RunState& state, Reporter& out) {
    if (!LoadImageStage(state, out, state.settings.IN, state.phase, state.img2D, "the input image"))
        return false;
    state.W = state.phase.GetW();
    state.H = state.phase.GetH();
    state.Z = state.phase.GetZ();
    return true;
}

bool TestInputImage(RunState& state, Reporter& out) {
    out.Console("Tests");
    if (!TestInt_ImgBin(state.phase, state.mask, state.tomo, state.sleepTime)) {
        StopLine(state, "ERROR INTENSITIES");
        return false;
    }
    if (!TestSize(state.phase, state.sleepTime)) {
        StopLine(state, "ERROR SIZE");
        return false;
    }
    return true;
}

void CentreAndCrop(RunState& state, Reporter& out) {
    out.Console("Pre-processing");
    out.Console("Center of Mass");
    CenterOfMass(state.phase, state.cx, state.cy, state.cz);
    out.Console("Cut");
    ReshapeCut(state.phase, state.mask, state.tomo, state.Wnew, state.Hnew, state.Znew, state.Tnew,
               state.maxX, state.minX, state.maxY, state.minY, state.maxZ, state.minZ);
    state.cx -= state.minX;
    state.cy -= state.minY;
    state.cz -= state.minZ;
}

bool StartingPointsFromText(RunState& state, Reporter& out) {
    const std::string& IN2 = state.settings.IN2;
    out.Console("Trying to open file {0}", IN2);
    const CropBox box{state.minX, state.minY, state.minZ, state.Wnew, state.Hnew, state.Znew};
    MaybeRefusal refused;
    try {
        const Checked<std::vector<std::int32_t>> read = LoadTXT_Index3D(IN2, ";", box);
        if (read) {
            state.nbStartPts = static_cast<std::int32_t>(read->size());
            Resize(state.Index, state.nbStartPts);
            std::copy(read->begin(), read->end(), state.Index.data());
            return true;
        }
        refused = read.refusal();
    } catch (const std::bad_alloc&) {
        throw OutOfMemory("the starting points of '" + IN2 + "'");
    } catch (const std::exception&) {
        // a missing or unreadable file: only the stop line below
    }
    if (refused) {
        if (const auto line = RefusalLine(*refused)) StopLine(state, *line);
        // A file the reader could not read is reported twice: by the reader, then by the run.
        if (refused->kind != Refusal::Kind::PointsOutsideImage)
            StopLine(state, out.Text("ERROR TXT FILE: PROBLEM TO READ '{0}'", IN2));
    }
    StopLine(state, out.Text("ERROR TXT FILE: PROBLEM TO READ '{0}'", IN2));
    return false;
}

void MakeAccumulators(RunState& state) {
    try {
        Resize(state.sum, state.Wnew, state.Hnew, state.Znew);
        Resize(state.count, state.Wnew, state.Hnew, state.Znew);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory("the sum and count maps");
    }
    // Two threads share the first touch of these large maps.
    ForHalves(state.threads, state.sum.size(), [&](std::int64_t begin, std::int64_t end, int) {
        std::fill(state.sum.data() + begin, state.sum.data() + end, 0.0);
        std::fill(state.count.data() + begin, state.count.data() + end, 0);
    });
    const std::int32_t N = state.nbStartPts;
    try {
        Resize(state.GeoDistTable, N, N);
        Resize(state.EuclDistTable, N, N);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory(Format("the pair tables of {0} x {0} distances", N));
    }
    state.outCount = 0;
}

}  // namespace

bool RunInputStages(RunState& state, Reporter& out) {
    if (!LoadInputImage(state, out)) return false;
    if (!TestInputImage(state, out)) return false;
    CentreAndCrop(state, out);

    out.Console("Starting points");
    const bool havePoints = state.settings.img ? StartingPointsFromParticles(state, out)
                                               : StartingPointsFromText(state, out);
    if (!havePoints) return false;

    if (state.settings.distTorPair)
        out.Report("Euclidean distance; geodesic distance; morphological tortuosity");
    MakeAccumulators(state);
    return true;
}

}  // namespace tort
