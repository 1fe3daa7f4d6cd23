/*
 * Turns a particle image into the starting points of a run. The image must be binary and as large
 * as the uncropped input; it is then cut to the crop box and its particles are labelled 1 to n.
 * Each particle may next be reduced to its centre and moved by a projection that works on the
 * phase. What remains has to be exactly n labelled voxels, whose scan positions fill state.Index.
 * state.nbStartPts is set only on success.
 */
#include <cmath>
#include <exception>
#include <new>

#include "analysis/center_of_mass.hpp"
#include "analysis/input_checks.hpp"
#include "analysis/labelling.hpp"
#include "analysis/projection.hpp"
#include "app/input_stages.hpp"
#include "app/out_of_memory.hpp"
#include "app/refusal_text.hpp"
#include "image/fda.hpp"
#include "image/load_uc.hpp"

namespace tort {

namespace {

// The part of the particle image inside the crop box of the input image.
F3DTModel<unsigned char> CropLikeInput(const F3DTModel<unsigned char>& particles, const RunState& s) {
    F3DTModel<unsigned char> cropped;
    Resize(cropped, s.Wnew, s.Hnew, s.Znew);
    // The output position advances with x fastest, then y, then z; the loops must keep this
    // nesting, or voxels land in the wrong place.
    std::int64_t w = 0;
    for (std::int32_t z = 0; z < s.Znew; ++z)
        for (std::int32_t y = 0; y < s.Hnew; ++y)
            for (std::int32_t x = 0; x < s.Wnew; ++x) cropped.Data[w++] = particles(z + s.minZ, y + s.minY, x + s.minX);
    return cropped;
}

// Each particle reduced to the voxel at its rounded centre (halves to even); a later
// label overwrites an earlier one on the same voxel.
void ReduceToCentres(F3DTModel<std::int32_t>& Label, std::int32_t n) {
    FDTModel<double> x, y, z;
    // The centres have to be computed before the labels are wiped, since they are derived from
    // them.
    CenterOfMassCC(Label, n, x, y, z);
    std::fill_n(Label.data(), Label.size(), 0);
    for (std::int32_t l = 1; l <= n; ++l) {
        // With the default rounding mode a centre at 2.5 goes to voxel 2 and one at 3.5 to voxel
        // 4. The centre of a hollow or curved particle can lie on a voxel that was not part of it.
        const auto cx = static_cast<std::int32_t>(std::nearbyint(x[l - 1]));
        const auto cy = static_cast<std::int32_t>(std::nearbyint(y[l - 1]));
        const auto cz = static_cast<std::int32_t>(std::nearbyint(z[l - 1]));
        Label(cz, cy, cx) = l;
    }
}

// Counts the voxels of each label in one pass. A label with no voxel fails as well as one with
// several, so two centres that fell on the same voxel are caught here before a projection.
bool EveryLabelOnOneVoxel(const F3DTModel<std::int32_t>& Label, std::int32_t n) {
    FDTModel<std::int32_t> voxels(n);
    std::fill_n(voxels.data(), voxels.size(), 0);
    const std::int64_t T = Label.size();
    for (std::int64_t i = 0; i < T; ++i) {
        const std::int32_t l = Label.Data[i];
        if (l >= 1 && l <= n) ++voxels[l - 1];
    }
    for (std::int32_t l = 0; l < n; ++l)
        if (voxels[l] != 1) return false;
    return true;
}

}  // namespace

bool StartingPointsFromParticles(RunState& state, Reporter& out) {
    F3DTModel<unsigned char> particles;
    bool particles2D = false;  // this image's own flag; the run keeps the input's
    if (!LoadImageStage(state, out, state.settings.IN2, particles, particles2D, "the particle image")) return false;
    if (const MaybeRefusal refused = TestInt_ImgBin(particles)) {
        StopLine(state, RefusalLine(*refused));
        StopLine(state, "ERROR TEST INTENSITIES: NOT BINARY");
        return false;
    }
    // The comparison uses the full size, not the cropped one, because the crop below applies the
    // input's offsets to this image.
    if (particles.GetW() != state.W || particles.GetH() != state.H || particles.GetZ() != state.Z) {
        StopLine(state, "ERROR SIZE: NOT SAME SIZE");
        return false;
    }
    particles = CropLikeInput(particles, state);

    F3DTModel<std::int32_t> Label;
    // Labelling after the crop makes n count only what lies inside the box.
    const std::int32_t n = Labelisation(particles, Label);
    particles = F3DTModel<unsigned char>();  // no longer needed

    if (state.settings.center) {
        out.Console("Center of Mass");
        ReduceToCentres(Label, n);
    }
    if (state.settings.proj) {
        out.Console("Orthogonal Projection");
        if (!EveryLabelOnOneVoxel(Label, n)) {
            StopLine(state, "ERROR ORTH PROJ: MORE THAN ONE POINT PER LABEL");
            return false;
        }
        OrthProjectionCCLab(state.phase, Label);
    }

    // The points in scan order; a surplus stops at the first voxel beyond n.
    Resize(state.Index, n);
    std::int32_t found = 0;
    const std::int64_t T = Label.size();
    for (std::int64_t w = 0; w < T; ++w) {
        if (Label.Data[w] == 0) continue;
        // Testing before the write keeps the index within its n entries. Without centring, a
        // single particle of 5 voxels stops at its second voxel and reports 1/1.
        if (found == n) {
            StopLine(state, "ERROR POINTS: NUMBER DIFFERENT PARTICLES NUMBER");
            StopLine(state, out.Text("{0}/{1}", found, n));
            return false;
        }
        state.Index[found++] = static_cast<std::int32_t>(w);
    }
    // Fewer voxels than labels means that a label was lost, for instance when two centres rounded
    // to one voxel.
    if (found != n) {
        StopLine(state, "ERROR POINTS: NUMBER DIFFERENT PARTICLES NUMBER");
        StopLine(state, out.Text("{0}/{1}", found, n));
        return false;
    }
    state.nbStartPts = n;
    return true;
}

}  // namespace tort
