// Small volumes written out voxel by voxel, and their contents read back, for the
// analysis tests.
#pragma once

#include <cstdint>
#include <vector>

#include "image/containers.hpp"

namespace tort::testing {

template <class T>
Volume<T> MakeVolume(std::int32_t W, std::int32_t H, std::int32_t Z, const std::vector<T>& v) {
    Volume<T> out(W, H, Z);
    for (std::int64_t u = 0; u < out.size(); ++u)
        out.Data[u] = v.at(static_cast<std::size_t>(u));
    return out;
}

template <class T>
Volume<T> Filled(std::int32_t W, std::int32_t H, std::int32_t Z, T value) {
    Volume<T> out(W, H, Z);
    for (std::int64_t u = 0; u < out.size(); ++u)
        out.Data[u] = value;
    return out;
}

template <class T>
std::vector<T> Contents(const Volume<T>& V) {
    return std::vector<T>(V.data(), V.data() + V.size());
}

}  // namespace tort::testing
