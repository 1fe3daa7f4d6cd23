// A view of a volume's voxels that someone else owns: the dimensions and the buffer, x
// fastest. Functions that only read or fill voxels take views, so a caller's buffer
// (a numpy array, a slab) is used where it lies, without a copy into a container.
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>

#include "image/containers.hpp"

namespace tort {

template <class T>
struct VolumeView {
    T* data = nullptr;
    std::int64_t W = 0, H = 0, Z = 0;

    constexpr VolumeView() = default;
    constexpr VolumeView(T* voxels, std::int64_t w, std::int64_t h, std::int64_t z)
        : data(voxels), W(w), H(h), Z(z) {}
    // Of a container: a writable view of a writable one, a read-only view of any.
    template <class U>
    requires std::same_as<std::remove_const_t<T>, U> VolumeView(Volume<U>& v)
        : VolumeView(v.data(), v.W, v.H, v.Z) {}
    template <class U>
    requires(std::is_const_v<T>&& std::same_as<T, const U>) VolumeView(const Volume<U>& v)
        : VolumeView(v.data(), v.W, v.H, v.Z) {}
    // A writable view reads as a read-only one.
    template <class U>
    requires(std::is_const_v<T>&& std::same_as<T, const U>) VolumeView(const VolumeView<U>& v)
        : VolumeView(v.data, v.W, v.H, v.Z) {}

    std::int64_t size() const { return W * H * Z; }
    bool empty() const { return data == nullptr; }
    T& operator[](std::int64_t u) const { return data[u]; }
    template <class U>
    bool SameShape(const VolumeView<U>& other) const {
        return W == other.W && H == other.H && Z == other.Z;
    }
};

}  // namespace tort
