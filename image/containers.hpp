// The 1D, 2D and 3D containers of every array, image and volume.
//
// Each owns one contiguous buffer; x varies fastest, then y, then z, so the element
// (x, y, z) of a volume is element (z*H + y)*W + x. Accessors are unchecked. A size
// whose element or byte count cannot be represented throws std::bad_alloc instead of
// allocating a wrong size. Containers move but never copy.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

#include "image/detail/huge_pages.hpp"

namespace tort {

namespace detail {

// The buffer for count elements of T, or bad_alloc when count is negative or its
// byte count overflows. Elements are left uninitialised; a large buffer is asked for
// huge pages before anything touches it.
template <class T>
std::unique_ptr<T[]> AllocateElements(std::int64_t count) {
    if (count < 0) throw std::bad_alloc();
    if (static_cast<std::uint64_t>(count) > std::numeric_limits<std::size_t>::max() / sizeof(T))
        throw std::bad_alloc();
    auto buffer = std::make_unique_for_overwrite<T[]>(static_cast<std::size_t>(count));
    AdviseHugePages(buffer.get(), static_cast<std::size_t>(count) * sizeof(T));
    return buffer;
}

// Product of 32-bit dimensions; a negative dimension or an overflow of 32 bits is
// reported as -1, which no allocation accepts.
inline std::int64_t Product32(std::int32_t a, std::int32_t b) {
    if (a < 0 || b < 0) return -1;
    const std::int64_t p = static_cast<std::int64_t>(a) * b;
    if (p > std::numeric_limits<std::int32_t>::max() ||
        p < std::numeric_limits<std::int32_t>::min())
        return -1;
    return p;
}

inline std::int64_t Product64(std::int64_t a, std::int64_t b, std::int64_t c) {
    if (a < 0 || b < 0 || c < 0) return -1;
    std::int64_t ab = 0;
    std::int64_t abc = 0;
    if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc)) return -1;
    return abc;
}

}  // namespace detail

template <class T>
class Array {
  public:
    std::unique_ptr<T[]> Data;
    std::int32_t W = 1;

    Array() : Data(detail::AllocateElements<T>(1)) {}
    explicit Array(std::int32_t _W) : W(_W <= 0 ? 1 : _W) { Data = detail::AllocateElements<T>(W); }
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
    Array(Array&&) noexcept = default;
    Array& operator=(Array&&) noexcept = default;

    T& operator()(std::int32_t index) { return Data[index]; }
    const T& operator()(std::int32_t index) const { return Data[index]; }
    T& operator[](std::int32_t index) { return Data[index]; }
    const T& operator[](std::int32_t index) const { return Data[index]; }

    std::int32_t GetW() const { return W; }
    std::int64_t size() const { return W < 0 ? 0 : W; }
    T* data() { return Data.get(); }
    const T* data() const { return Data.get(); }
};

template <class T>
class Image {
  public:
    std::unique_ptr<T[]> Data;
    std::int32_t W = 1;
    std::int32_t H = 1;
    std::int32_t Wstride = sizeof(T);

    Image() : Data(detail::AllocateElements<T>(1)) { Data[0] = T{}; }
    Image(std::int32_t _W, std::int32_t _H)
        : W(_W <= 0 ? 1 : _W),
          H(_H <= 0 ? 1 : _H),
          Wstride(static_cast<std::int32_t>(W * sizeof(T))) {
        Data = detail::AllocateElements<T>(detail::Product32(W, H));
    }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    Image(Image&&) noexcept = default;
    Image& operator=(Image&&) noexcept = default;

    T& operator()(std::int32_t index) { return Data[index]; }
    const T& operator()(std::int32_t index) const { return Data[index]; }
    T& operator()(std::int32_t y, std::int32_t x) { return Data[W * y + x]; }
    const T& operator()(std::int32_t y, std::int32_t x) const { return Data[W * y + x]; }

    std::int32_t GetW() const { return W; }
    std::int32_t GetH() const { return H; }
    std::int64_t size() const { return static_cast<std::int64_t>(W) * H; }
    T* data() { return Data.get(); }
    const T* data() const { return Data.get(); }
};

template <class T>
class Volume {
  public:
    std::unique_ptr<T[]> Data;
    std::int64_t W = 1;
    std::int64_t H = 1;
    std::int64_t Z = 1;
    std::int64_t Wstride = sizeof(T);

    Volume() : Data(detail::AllocateElements<T>(1)) { Data[0] = T{}; }
    Volume(std::int32_t _W, std::int32_t _H, std::int32_t _Z)
        : W(_W <= 0 ? 1 : _W),
          H(_H <= 0 ? 1 : _H),
          Z(_Z <= 0 ? 1 : _Z),
          Wstride(W * static_cast<std::int64_t>(sizeof(T))) {
        Data = detail::AllocateElements<T>(detail::Product64(W, H, Z));
    }
    Volume(const Volume&) = delete;
    Volume& operator=(const Volume&) = delete;
    Volume(Volume&&) noexcept = default;
    Volume& operator=(Volume&&) noexcept = default;

    T& operator()(std::int64_t index) { return Data[index]; }
    const T& operator()(std::int64_t index) const { return Data[index]; }
    T& operator()(std::int32_t z, std::int32_t y, std::int32_t x) {
        return Data[(H * z + y) * W + x];
    }
    const T& operator()(std::int32_t z, std::int32_t y, std::int32_t x) const {
        return Data[(H * z + y) * W + x];
    }

    std::int32_t GetW() const { return static_cast<std::int32_t>(W); }
    std::int32_t GetH() const { return static_cast<std::int32_t>(H); }
    std::int32_t GetZ() const { return static_cast<std::int32_t>(Z); }
    std::int64_t size() const { return W * H * Z; }
    T* data() { return Data.get(); }
    const T* data() const { return Data.get(); }
};

// Resize: sets the dimensions, drops the old buffer, allocates the new one without
// keeping or initialising contents. A buffer of exactly the new element count is kept
// as it is (its contents count as discarded), so maps re-sized for every starting
// point cost no allocation. On an impossible size the container is left empty (all
// dimensions 0) and std::bad_alloc propagates.
template <class T>
void Resize(Array<T>& R, std::int32_t W) {
    if (R.Data && W >= 0 && R.size() == W) return;
    R.W = W;
    R.Data.reset();
    try {
        R.Data = detail::AllocateElements<T>(W);
    } catch (...) {
        R.W = 0;
        throw;
    }
}

template <class T>
void Resize(Image<T>& R, std::int32_t W, std::int32_t H) {
    const std::int64_t count = detail::Product32(W, H);
    const bool keep = R.Data && count >= 0 && R.size() == count;
    R.W = W;
    R.H = H;
    R.Wstride = static_cast<std::int32_t>(static_cast<std::int64_t>(W) *
                                          static_cast<std::int64_t>(sizeof(T)));
    if (keep) return;
    R.Data.reset();
    try {
        R.Data = detail::AllocateElements<T>(count);
    } catch (...) {
        R.W = R.H = 0;
        R.Wstride = 0;
        throw;
    }
}

template <class T>
void Resize(Volume<T>& R, std::int64_t W, std::int64_t H, std::int64_t Z) {
    const std::int64_t count = detail::Product64(W, H, Z);
    const bool keep = R.Data && count >= 0 && R.size() == count;
    R.W = W;
    R.H = H;
    R.Z = Z;
    R.Wstride = W * static_cast<std::int64_t>(sizeof(T));
    if (keep) return;
    R.Data.reset();
    try {
        R.Data = detail::AllocateElements<T>(count);
    } catch (...) {
        R.W = R.H = R.Z = 0;
        R.Wstride = 0;
        throw;
    }
}

// Coordinates of the linear index u in a W x H x Z volume (Z is not needed): the
// inverse of u = (z*H + y)*W + x. I: the integer type the caller keeps them in.
template <class I>
void VoxelCoordinates(I& x, I& y, I& z, std::int64_t W, std::int64_t H, std::int64_t /*Z*/,
                      std::int64_t u) {
    const std::int64_t plane = static_cast<std::int64_t>(W) * H;
    const std::int64_t zz =
        static_cast<std::int64_t>(std::trunc(static_cast<double>(u) / static_cast<double>(plane)));
    const std::int64_t r = u - H * zz * W;
    const std::int64_t yy =
        static_cast<std::int64_t>(std::trunc(static_cast<double>(r) / static_cast<double>(W)));
    z = static_cast<I>(zz);
    y = static_cast<I>(yy);
    x = static_cast<I>(r - W * yy);
}

}  // namespace tort
