#include "measure/input.hpp"

#include <utility>

#include "analysis/center_of_mass.hpp"
#include "analysis/input_checks.hpp"

namespace tort {

Checked<MeasureInput> CheckInput(Volume<unsigned char> image, bool is2D,
                                 const PhaseChoice& choice) {
    MeasureInput input;
    input.is2D = is2D;
    input.levels = InterpretLevels(CountLevels(image), choice);
    ApplyPhaseChoice(image, choice);
    input.phase = std::move(image);
    input.W = input.phase.GetW();
    input.H = input.phase.GetH();
    input.Z = input.phase.GetZ();
    if (MaybeRefusal refused = CheckGreyLevels(input.phase, input.mask, input.hasMask))
        return *refused;
    if (MaybeRefusal refused = CheckSize(input.phase)) return *refused;
    return input;
}

bool IsSizeRefusal(const Refusal& refusal) {
    return refusal.kind == Refusal::Kind::ZeroDimension || refusal.kind == Refusal::Kind::TooBig;
}

void CentreAndCrop(MeasureInput& input) {
    CentreOfMass(input.phase, input.cx, input.cy, input.cz);
    input.box = CropToForeground(input.phase, input.mask, input.hasMask);
    input.cx -= input.box.minX;
    input.cy -= input.box.minY;
    input.cz -= input.box.minZ;
}

}  // namespace tort
