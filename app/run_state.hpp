// Everything a run owns between its stages; made by the input stages, updated by the
// per-point loop, consumed by the final statistics.
#pragma once

#include <cstdint>
#include <filesystem>

#include <pugixml.hpp>

#include "app/parameters.hpp"
#include "common/console.hpp"
#include "image/containers.hpp"

namespace tort {

// Settings that the run fixes itself.
constexpr int kSleepTime = 0;
constexpr std::int32_t kSweepPairs = 10;
constexpr const char* kWeights = "Euclidean";

struct RunState {
    // Settings.
    std::filesystem::path parameterFile;
    pugi::xml_document document;
    RunSettings settings;
    int sleepTime = kSleepTime;
    MsClock clock;
    int startMs = 0;
    int threads = 1;  // threads the per-point work may use

    // Input.
    F3DTModel<unsigned char> phase;  // 255 in the phase
    F3DTModel<unsigned char> mask;   // 255 in the sample, when tomo
    bool img2D = false;
    bool tomo = false;
    std::int32_t W = 0, H = 0, Z = 0;  // as loaded

    // Crop.
    std::int32_t Wnew = 0, Hnew = 0, Znew = 0, Tnew = 0;
    std::int32_t minX = 0, maxX = 0, minY = 0, maxY = 0, minZ = 0, maxZ = 0;

    // Centre of mass of the phase, in cropped coordinates.
    double cx = 0.0, cy = 0.0, cz = 0.0;

    // Starting points, linear indices into the cropped volume.
    FDTModel<std::int32_t> Index;
    std::int32_t nbStartPts = 0;

    // Accumulators.
    F3DTModel<double> sum;
    F3DTModel<std::int32_t> count;
    F2DTModel<double> GeoDistTable;
    F2DTModel<double> EuclDistTable;
    std::int32_t outCount = 0;
};

}  // namespace tort
