#include "formats/load_any.hpp"

#include <cstdint>
#include <type_traits>

#include "formats/convert_values.hpp"
#include "formats/format_error.hpp"
#include "formats/image_kind.hpp"
#include "formats/npy_io.hpp"
#include "formats/png_io.hpp"
#include "formats/slice_list.hpp"
#include "formats/tiff_io.hpp"
#include "image/fda.hpp"

namespace tort::formats {

namespace {

Raster ReadRaster(ImageKind kind, const std::string& path) {
    switch (kind) {
        case ImageKind::Tiff:
            return ReadTiffStack(path);
        case ImageKind::Png:
            return ReadPngGrey(path);
        case ImageKind::Npy:
            return ReadNpy(path);
        case ImageKind::Slices:
            return ReadSlices(ListSlices(path));
        case ImageKind::Fda:
            break;
    }
    throw FormatError(path + ": not an image of the formats library");
}

template <class T>
constexpr bool kIsFdaElement = std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::int32_t> ||
                               std::is_same_v<T, float> || std::is_same_v<T, double>;

// The 8-bit volume of samples of an .fda element type, by the rules of image/load_uc.
template <class T>
Volume<unsigned char> ToUC(Volume<T>&& from) {
    if constexpr (std::is_same_v<T, std::uint8_t>) {
        return std::move(from);
    } else {
        Volume<unsigned char> out;
        Resize(out, from.W, from.H, from.Z);
        const std::int64_t n = from.size();
        for (std::int64_t i = 0; i < n; ++i) {
            if constexpr (std::is_same_v<T, std::int32_t>)
                out.Data[i] = ToUnsignedChar(from.Data[i]);
            else
                out.Data[i] = ToUnsignedChar(static_cast<double>(from.Data[i]));
        }
        return out;
    }
}

LoadedVolume<unsigned char> ToLoadedUC(Raster&& raster, const std::function<void()>& announce) {
    ElementType stored{};
    const bool isU8 = IsElementType(raster, stored) && stored == ElementType::U8;
    if (!isU8 && announce) announce();
    // What `fda convert` without --type stores: the same checks, the same refusals.
    raster = ConvertTo(std::move(raster), DefaultElementType(raster), false);
    LoadedVolume<unsigned char> loaded;
    loaded.is2D = raster.image2D;
    std::visit(
        [&loaded](auto& v) {
            using T = std::remove_cvref_t<decltype(v.Data[0])>;
            if constexpr (kIsFdaElement<T>) loaded.volume = ToUC(std::move(v));
        },
        raster.voxels);
    return loaded;
}

}  // namespace

Checked<LoadedVolume<unsigned char>> LoadAnyImageUC(
    const std::string& path, const std::function<void()>& announceConversion) {
    const ImageKind kind = RecogniseImage(path);
    if (kind == ImageKind::Fda) {
        if (announceConversion && ConvertsToUC(FdaCode(path))) announceConversion();
        return LoadFdaAs8Bit(path);
    }
    try {
        // A folder or pattern without slices holds no image of any accepted kind.
        if (kind == ImageKind::Slices && FindSlices(path).empty())
            return Refusal{Refusal::Kind::FileTypeNotAllowed, path};
        return ToLoadedUC(ReadRaster(kind, path), announceConversion);
    } catch (const ValueDoesNotFit& e) {
        return Refusal{Refusal::Kind::FileUnreadable, path + ": " + e.what()};
    } catch (const FormatError& e) {
        return Refusal{Refusal::Kind::FileUnreadable, e.what()};
    }
}

}  // namespace tort::formats
