// A position in voxel coordinates, not rounded: a centre of mass.
#pragma once

namespace tort {

struct Centre {
    double x = 0.0, y = 0.0, z = 0.0;
};

}  // namespace tort
