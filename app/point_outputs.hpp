// What is written after each point: its own files and the preview slice.
#pragma once

#include <cstdint>

#include "app/reporter.hpp"
#include "app/run_state.hpp"
#include "image/containers.hpp"

namespace tort {

// The maps of the point just visited. For a point outside the phase geo and ref are
// null and the tortuosity is 0 everywhere.
struct PointMaps {
    std::int32_t k = 0;  // 1-based point number
    std::int32_t u = 0;  // its voxel
    const F3DTModel<double>* geo = nullptr;
    const F3DTModel<double>* ref = nullptr;
    double maxTortuosity = 0.0;

    bool InPhase() const { return geo != nullptr; }
    // The tortuosity of the point at voxel w, as the loop accumulates it.
    double Tortuosity(std::int64_t w) const {
        if (!geo) return 0.0;
        const double g = geo->Data[w];
        if (w == u) return 1.0;
        if (g == 0.0) return 0.0;
        const double e = ref->Data[w];
        return e != 0.0 ? g / e : 0.0;
    }
};

// The point's own files, when asked for; an existing file is left alone.
void WritePointFiles(const RunState& state, Reporter& out, const PointMaps& maps);

// The preview slice of the point's tortuosity map, on the plane the parameter file
// names now (re-read for a volume).
void WritePreview(RunState& state, Reporter& out, const PointMaps& maps);

}  // namespace tort
