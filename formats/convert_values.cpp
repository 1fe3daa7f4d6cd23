/*
 * Converts a raster's voxels one by one to another sample type. Fits decides whether a value
 * survives the cast unchanged; if not, Clamped replaces it or the conversion throws with the
 * voxel's position. ConvertTo maps the element type to a C++ type and hands over to
 * ConvertToSample, which visits the stored volume.
 */
#include "formats/convert_values.hpp"

#include <cmath>
#include <concepts>
#include <limits>
#include <sstream>

#include "formats/format_error.hpp"

namespace tort::formats {

namespace {

// Long double on this platform holds every 64-bit integer and every double exactly,
// so comparing there tells whether a conversion kept the value.
template <class To, class From>
bool Fits(From v) {
    if constexpr (std::floating_point<From>) {
        // NaN and the infinities compare badly below, so they are settled here: floating targets
        // hold them, integer targets do not.
        if (std::isnan(v)) return std::floating_point<To>;
        if (std::isinf(v)) return std::floating_point<To>;
    }
    const long double x = static_cast<long double>(v);
    if (x < static_cast<long double>(std::numeric_limits<To>::lowest()) ||
        x > static_cast<long double>(std::numeric_limits<To>::max()))
        return false;
    // The range test comes first because casting an out-of-range floating value to an integer is
    // undefined. The round trip then catches lost digits: 2.5 to i32 gives 2, and 16777217 to f32
    // gives 16777216, so neither fits.
    return static_cast<long double>(static_cast<To>(v)) == x;
}

template <class To, class From>
To Clamped(From v) {
    if constexpr (std::floating_point<From>) {
        if (std::isnan(v)) return std::floating_point<To> ? static_cast<To>(v) : To{0};
        if (std::isinf(v) && std::floating_point<To>) return static_cast<To>(v);
    }
    long double x = static_cast<long double>(v);
    const auto lo = static_cast<long double>(std::numeric_limits<To>::lowest());
    const auto hi = static_cast<long double>(std::numeric_limits<To>::max());
    // An infinity bound for an integer target ends here too, at the limit of its sign.
    if (x <= lo) return std::numeric_limits<To>::lowest();
    if (x >= hi) return std::numeric_limits<To>::max();
    // std::round takes halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    if constexpr (std::integral<To>) x = std::round(x);
    return static_cast<To>(x);
}

template <class T>
std::string ValueText(T v) {
    std::ostringstream s;
    // Seventeen significant digits tell any two doubles apart, so the message shows the value that
    // failed.
    s.precision(17);
    if constexpr (sizeof(T) == 1)
        s << static_cast<int>(v);
    else
        s << v;
    return s.str();
}

template <class To, class From>
Volume<To> ConvertVoxels(const Volume<From>& in, bool clamp) {
    Volume<To> out;
    Resize(out, in.W, in.H, in.Z);
    const std::int64_t n = in.size();
    for (std::int64_t i = 0; i < n; ++i) {
        const From v = in.Data[i];
        if (Fits<To>(v)) {
            out.Data[i] = static_cast<To>(v);
        } else if (clamp) {
            out.Data[i] = Clamped<To>(v);
        } else {
            // Undoes the index x + W * (y + H * z): with W = 4 and H = 3, voxel 17 is x = 1, y =
            // 1, z = 1.
            const std::int64_t x = i % in.W, y = (i / in.W) % in.H, z = i / (in.W * in.H);
            throw ValueDoesNotFit("value " + ValueText(v) + " at x=" + std::to_string(x) +
                                  ", y=" + std::to_string(y) + ", z=" + std::to_string(z) +
                                  " does not fit " + SampleName<To>());
        }
    }
    return out;
}

}  // namespace

template <class T>
Raster ConvertToSample(Raster&& source, bool clamp) {
    // A raster already of type T is moved through untouched, without a second volume.
    if (std::holds_alternative<Volume<T>>(source.voxels)) return std::move(source);
    Voxels converted = std::visit(
        [clamp](const auto& v) { return Voxels(ConvertVoxels<T>(v, clamp)); }, source.voxels);
    return Raster{std::move(converted), source.image2D};
}

// The template's body is in this source file, so a sample type that ConvertTo does not use needs
// an explicit instantiation here to link.
template Raster ConvertToSample<std::uint16_t>(Raster&&, bool);

Raster ConvertTo(Raster&& source, ElementType target, bool clamp) {
    switch (target) {
        case ElementType::U8:
            return ConvertToSample<std::uint8_t>(std::move(source), clamp);
        case ElementType::I32:
            return ConvertToSample<std::int32_t>(std::move(source), clamp);
        case ElementType::F32:
            return ConvertToSample<float>(std::move(source), clamp);
        case ElementType::F64:
            return ConvertToSample<double>(std::move(source), clamp);
    }
    throw FormatError("unknown element type");
}

}  // namespace tort::formats
