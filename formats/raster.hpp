// A raster of any sample type the readers of outside files give: the voxels in one of
// the core's volume containers (an image is a volume of depth 1) and whether it is 2D.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "image/containers.hpp"

namespace tort::formats {

// The four element types an .fda file stores.
enum class ElementType { U8, I32, F32, F64 };

// Every sample type a source may hold; the .fda ones come first.
using Voxels =
    std::variant<Volume<std::uint8_t>, Volume<std::int32_t>, Volume<float>, Volume<double>,
                 Volume<std::int8_t>, Volume<std::uint16_t>, Volume<std::int16_t>,
                 Volume<std::uint32_t>, Volume<std::int64_t>, Volume<std::uint64_t>>;

struct Raster {
    Voxels voxels;
    bool image2D = false;
    bool minIsWhite = false;  // a TIFF stored MinIsWhite: a viewer shows its lowest value white

    std::int64_t W() const;
    std::int64_t H() const;
    std::int64_t Z() const;
    std::int64_t Count() const { return W() * H() * Z(); }
};

template <class T>
Raster MakeRaster(std::int64_t W, std::int64_t H, std::int64_t Z, bool image2D) {
    Volume<T> v;
    Resize(v, W, H, Z);
    return Raster{Voxels(std::move(v)), image2D};
}

// "u8", "i32", "f32", "f64".
std::string ElementName(ElementType t);
// Parses those names; throws FormatError for anything else.
ElementType ParseElementType(const std::string& name);

// Name of a sample type, for messages: "u8", "i8", "u16", ... "f64".
template <class T>
std::string SampleName();

std::string SampleName(const Raster& r);

// The element type of the raster's samples when it is an .fda type.
bool IsElementType(const Raster& r, ElementType& t);

// The .fda element type that holds every value of the source type: 8-bit unsigned
// stays u8, other integers become i32 (values checked), reals keep their precision.
ElementType DefaultElementType(const Raster& r);

}  // namespace tort::formats
