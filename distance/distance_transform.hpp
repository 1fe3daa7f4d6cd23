// Chamfer distance transforms by forward and backward raster sweeps.
//
// GeodesicDistanceRaster: path lengths from the seeds of Start through the domain I
// (nonzero voxels). DistanceRaster: the same with the whole volume as domain.
// Both return the number of sweep pairs done (at least 1, at most max(1, nbIt)),
// 0 for a refused choice, and -1 (real geodesic) or 0 (integer geodesic) when I and
// Start differ in size; a refusal prints its line and leaves Dist untouched.
// Voxels are indexed in 64 bits, so volumes of 2^31 voxels or more are not refused.
// stillChanging, when given, is set to whether the last sweep pair still lowered a value:
// the map was then cut off at nbIt pairs and may hold distances too long, or 0 beyond
// the front. threads >= 2 shares one transform among two threads (volumes of two or
// more planes); with one thread, join (optional) lets another thread that becomes free
// take part in the sweeps still to come. The results are the same to the bit as with
// one thread.
#pragma once

#include <cstdint>
#include <string>

#include "distance/join_point.hpp"
#include "image/containers.hpp"

namespace tort {

constexpr double kRealInfinity = 1.7976931348623157e+308;
constexpr std::int32_t kIntInfinity = 2147473647;

// Real variant: "Euclidean" (1, sqrt 2, sqrt 3) or "EuclideanApprox" ("294150" / 29).
std::int32_t GeodesicDistanceRaster(const F3DTModel<unsigned char>& I,
                                    const F3DTModel<unsigned char>& Start, F3DTModel<double>& Dist,
                                    std::int32_t nbIt, const std::string& choice,
                                    bool* stillChanging = nullptr, int threads = 1,
                                    JoinPoint* join = nullptr);

// Integer variant: "294150", "123", "111", "122", "345", "357", "5711", "579", "7911".
std::int32_t GeodesicDistanceRaster(const F3DTModel<unsigned char>& I,
                                    const F3DTModel<unsigned char>& Start,
                                    F3DTModel<std::int32_t>& Dist, std::int32_t nbIt,
                                    const std::string& choice, bool* stillChanging = nullptr,
                                    int threads = 1, JoinPoint* join = nullptr);

// Real variant: "Euclidean" or "EuclideanApprox".
std::int32_t DistanceRaster(const F3DTModel<unsigned char>& Start, F3DTModel<double>& Dist,
                            std::int32_t nbIt, const std::string& choice,
                            bool* stillChanging = nullptr, int threads = 1,
                            JoinPoint* join = nullptr);

// Integer variant: "294150" or "123".
std::int32_t DistanceRaster(const F3DTModel<unsigned char>& Start, F3DTModel<std::int32_t>& Dist,
                            std::int32_t nbIt, const std::string& choice,
                            bool* stillChanging = nullptr, int threads = 1,
                            JoinPoint* join = nullptr);

}  // namespace tort
