#include "app/input_stages.hpp"

#include <algorithm>
#include <exception>
#include <new>

#include "analysis/center_of_mass.hpp"
#include "analysis/crop.hpp"
#include "analysis/input_checks.hpp"
#include "app/out_of_memory.hpp"
#include "app/refusal_text.hpp"
#include "common/halves.hpp"
#include "image/fda.hpp"
#include "image/load_uc.hpp"
#include "image/points_file.hpp"

namespace tort {

void StopLine(const RunState& state, const std::string& line) { ErrorLine(line, state.sleepTime); }

bool LoadImageStage(const RunState& state, Reporter& out, const std::string& path,
                    F3DTModel<unsigned char>& image, bool& img2D, const std::string& what) {
    out.Console("Trying to open file {0}", path);
    if (!FileExists(path)) {
        StopLine(state, out.Text("ERROR FILE: NOT EXIST {0}", path));
        return false;
    }
    bool loaded = false;
    try {
        loaded = LoadF23DT_UC(path, image, img2D, state.sleepTime);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory(what + " '" + path + "'");
    } catch (const std::exception&) {
        loaded = false;
    }
    if (!loaded) StopLine(state, out.Text("ERROR FILE: PROBLEM TO READ '{0}'", path));
    return loaded;
}

namespace {

bool LoadInputImage(RunState& state, Reporter& out) {
    if (!LoadImageStage(state, out, state.settings.IN, state.phase, state.img2D, "the input image")) return false;
    state.W = state.phase.GetW();
    state.H = state.phase.GetH();
    state.Z = state.phase.GetZ();
    return true;
}

bool TestInputImage(RunState& state, Reporter& out) {
    out.Console("Tests");
    if (const MaybeRefusal refused = TestInt_ImgBin(state.phase, state.mask, state.tomo)) {
        StopLine(state, RefusalLine(*refused));
        StopLine(state, "ERROR INTENSITIES");
        return false;
    }
    if (const MaybeRefusal refused = TestSize(state.phase)) {
        StopLine(state, RefusalLine(*refused));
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
    ReshapeCut(state.phase, state.mask, state.tomo, state.Wnew, state.Hnew, state.Znew, state.Tnew, state.maxX,
               state.minX, state.maxY, state.minY, state.maxZ, state.minZ);
    state.cx -= state.minX;
    state.cy -= state.minY;
    state.cz -= state.minZ;
}

bool StartingPointsFromText(RunState& state, Reporter& out) {
    const std::string& IN2 = state.settings.IN2;
    out.Console("Trying to open file {0}", IN2);
    bool read = false;
    try {
        read = LoadTXT_Index3D(IN2, ";", state.Index, state.nbStartPts, state.minX, state.minY, state.minZ,
                               state.Wnew, state.Hnew, state.Znew, state.sleepTime);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory("the starting points of '" + IN2 + "'");
    } catch (const std::exception&) {
        read = false;  // a missing or unreadable file
    }
    if (!read) {
        StopLine(state, out.Text("ERROR TXT FILE: PROBLEM TO READ '{0}'", IN2));
        return false;
    }
    return true;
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
    const bool havePoints =
        state.settings.img ? StartingPointsFromParticles(state, out) : StartingPointsFromText(state, out);
    if (!havePoints) return false;

    if (state.settings.distTorPair) out.Report("Euclidean distance; geodesic distance; morphological tortuosity");
    MakeAccumulators(state);
    return true;
}

}  // namespace tort
