#include "measure/input.hpp"

#include <utility>

#include "analysis/center_of_mass.hpp"
#include "analysis/input_checks.hpp"

namespace tort {

Checked<MeasureInput> CheckInput(F3DTModel<unsigned char> image, bool img2D,
                                 const PhaseChoice& choice) {
    MeasureInput input;
    input.img2D = img2D;
    input.levels = InterpretLevels(CountLevels(image), choice);
    ApplyPhaseChoice(image, choice);
    input.phase = std::move(image);
    input.W = input.phase.GetW();
    input.H = input.phase.GetH();
    input.Z = input.phase.GetZ();
    if (MaybeRefusal refused = TestInt_ImgBin(input.phase, input.mask, input.tomo)) return *refused;
    if (MaybeRefusal refused = TestSize(input.phase)) return *refused;
    return input;
}

bool IsSizeRefusal(const Refusal& refusal) {
    return refusal.kind == Refusal::Kind::ZeroDimension || refusal.kind == Refusal::Kind::TooBig;
}

void CentreAndCrop(MeasureInput& input) {
    CenterOfMass(input.phase, input.cx, input.cy, input.cz);
    input.box = ReshapeCut(input.phase, input.mask, input.tomo);
    input.cx -= input.box.minX;
    input.cy -= input.box.minY;
    input.cz -= input.box.minZ;
}

}  // namespace tort
