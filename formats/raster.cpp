/*
 * Answers questions about a raster whose sample type is known only at run time. The size and name
 * queries visit the variant, so whichever container it holds replies for itself. The .fda mapping
 * goes by the position of the alternative instead: IsElementType recognises the first four, and
 * DefaultElementType asks it before settling on i32.
 */
#include "formats/raster.hpp"

#include "formats/format_error.hpp"

namespace tort::formats {

std::int64_t Raster::W() const {
    return std::visit([](const auto& v) { return v.W; }, voxels);
}
std::int64_t Raster::H() const {
    return std::visit([](const auto& v) { return v.H; }, voxels);
}
std::int64_t Raster::Z() const {
    return std::visit([](const auto& v) { return v.Z; }, voxels);
}

std::string ElementName(ElementType t) {
    switch (t) {
        case ElementType::U8:
            return "u8";
        case ElementType::I32:
            return "i32";
        case ElementType::F32:
            return "f32";
        case ElementType::F64:
            return "f64";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

ElementType ParseElementType(const std::string& name) {
    if (name == "u8") return ElementType::U8;
    if (name == "i32") return ElementType::I32;
    if (name == "f32") return ElementType::F32;
    if (name == "f64") return ElementType::F64;
    // The match is exact, so "U8" or "i16" ends here too.
    throw FormatError("unknown element type '" + name + "' (expected u8, i32, f32 or f64)");
}

// A type added to Voxels needs its own specialisation, because SampleName(const Raster&)
// instantiates one for every alternative.
template <>
std::string SampleName<std::uint8_t>() {
    return "u8";
}
template <>
std::string SampleName<std::int8_t>() {
    return "i8";
}
template <>
std::string SampleName<std::uint16_t>() {
    return "u16";
}
template <>
std::string SampleName<std::int16_t>() {
    return "i16";
}
template <>
std::string SampleName<std::uint32_t>() {
    return "u32";
}
template <>
std::string SampleName<std::int32_t>() {
    return "i32";
}
template <>
std::string SampleName<std::uint64_t>() {
    return "u64";
}
template <>
std::string SampleName<std::int64_t>() {
    return "i64";
}
template <>
std::string SampleName<float>() {
    return "f32";
}
template <>
std::string SampleName<double>() {
    return "f64";
}

std::string SampleName(const Raster& r) {
    // decltype does not evaluate v.Data[0], so a raster without samples is named too.
    return std::visit(
        [](const auto& v) { return SampleName<std::remove_cvref_t<decltype(v.Data[0])>>(); },
        r.voxels);
}

bool IsElementType(const Raster& r, ElementType& t) {
    // The cases are positions in Voxels and must follow any reordering there. An i8 raster has
    // index 4, so it returns false and leaves t as it was.
    switch (r.voxels.index()) {
        case 0:
            t = ElementType::U8;
            return true;
        case 1:
            t = ElementType::I32;
            return true;
        case 2:
            t = ElementType::F32;
            return true;
        case 3:
            t = ElementType::F64;
            return true;
        default:
            return false;
    }
}

ElementType DefaultElementType(const Raster& r) {
    ElementType t{};
    if (IsElementType(r, t)) return t;
    return ElementType::I32;  // every other source type is an integer type
}

}  // namespace tort::formats
