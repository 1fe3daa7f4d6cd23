#include "formats/load_any.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <type_traits>
#include <utility>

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

// Whole numbers all within 0..255: the 8-bit rules read them as they are.
template <class T>
bool AllBytes(const Volume<T>& v) {
    const std::int64_t n = v.size();
    for (std::int64_t i = 0; i < n; ++i) {
        const auto d = static_cast<double>(v.Data[i]);
        if (!(d >= 0.0 && d <= 255.0)) return false;
    }
    return true;
}

template <class T>
bool AllWhole(const Volume<T>& v) {
    if constexpr (std::is_integral_v<T>) {
        return true;
    } else {
        const std::int64_t n = v.size();
        for (std::int64_t i = 0; i < n; ++i) {
            const double d = static_cast<double>(v.Data[i]);
            if (!(std::trunc(d) == d && std::abs(d) < 9.0e15)) return false;
        }
        return true;
    }
}

// The image by its own levels: its distinct values (the lowest few thousand are kept; a
// refusal lists the first of them), read by ReadOwnLevels, then every voxel's code.
template <class T>
Checked<LoadedVolume<unsigned char>> ByOwnLevels(const Volume<T>& v, bool is2D,
                                                 const OwnLevelChoice& choice) {
    constexpr std::size_t kKept = 4096;
    std::set<std::int64_t> distinct;
    bool more = false, hasPhase = false, hasOutside = false;
    std::optional<std::int64_t> inRange;  // a level of the chosen range met
    std::int64_t total = 0;               // distinct levels met, when all are counted
    const auto keep = [&](std::int64_t level) {
        hasPhase = hasPhase || (choice.phase && level == *choice.phase);
        hasOutside = hasOutside || (choice.outside && level == *choice.outside);
        if (!inRange && choice.range && level >= choice.range->first &&
            level <= choice.range->second)
            inRange = level;
        // The smallest kept, so that a refusal lists the image's lowest levels.
        if (distinct.insert(level).second && distinct.size() > kKept) {
            distinct.erase(std::prev(distinct.end()));
            more = true;
        }
    };
    const std::int64_t n = v.size();
    if constexpr (std::is_integral_v<T> && sizeof(T) <= 2) {
        // 16 bits at most: a table of the values met, then the set from it, not a set
        // lookup per voxel.
        constexpr std::int64_t lowest = std::numeric_limits<T>::min();
        std::vector<bool> met(std::size_t{1} << (8 * sizeof(T)));
        for (std::int64_t i = 0; i < n; ++i)
            met[static_cast<std::size_t>(static_cast<std::int64_t>(v.Data[i]) - lowest)] = true;
        for (std::size_t k = 0; k < met.size(); ++k)
            if (met[k]) {
                keep(static_cast<std::int64_t>(k) + lowest);
                ++total;
            }
    } else {
        // Wider values: the set is asked only where the level changes along the scan.
        std::optional<std::int64_t> previous;
        for (std::int64_t i = 0; i < n; ++i) {
            const auto level = static_cast<std::int64_t>(v.Data[i]);
            if (level == previous) continue;
            previous = level;
            keep(level);
        }
    }
    std::vector<std::int64_t> levels(distinct.begin(), distinct.end());
    // A chosen level met beyond the kept ones still counts as held.
    for (const auto& [held, level] :
         {std::pair{hasPhase, choice.phase}, std::pair{hasOutside, choice.outside},
          std::pair{inRange.has_value(), inRange}})
        if (held && !std::binary_search(levels.begin(), levels.end(), *level))
            levels.insert(std::upper_bound(levels.begin(), levels.end(), *level), *level);
    Checked<OwnLevels> own = ReadOwnLevels(levels, more, choice, total);
    if (!own) return own.refusal();
    LoadedVolume<unsigned char> loaded;
    loaded.is2D = is2D;
    Resize(loaded.volume, v.W, v.H, v.Z);
    for (std::int64_t i = 0; i < n; ++i) {
        loaded.volume.Data[i] = CodeOf(static_cast<std::int64_t>(v.Data[i]), choice);
    }
    loaded.ownLevels = std::move(*own);
    return loaded;
}

Checked<LoadedVolume<unsigned char>> ToLoadedUC(Raster&& raster,
                                                const std::function<void()>& announce,
                                                const OwnLevelChoice& choice) {
    std::optional<Checked<LoadedVolume<unsigned char>>> own;
    const bool minIsWhite = raster.minIsWhite;
    std::visit(
        [&](const auto& v) {
            if (!AllBytes(v) && AllWhole(v)) own = ByOwnLevels(v, raster.image2D, choice);
        },
        raster.voxels);
    // Not announced as a conversion to 0..255: the levels line names them as they are.
    if (own) {
        if (*own) (*own)->minIsWhite = minIsWhite;
        return std::move(*own);
    }
    ElementType stored{};
    const bool isU8 = IsElementType(raster, stored) && stored == ElementType::U8;
    if (!isU8 && announce) announce();
    // What `fda convert` without --type stores: the same checks, the same refusals.
    raster = ConvertTo(std::move(raster), DefaultElementType(raster), false);
    LoadedVolume<unsigned char> loaded;
    loaded.is2D = raster.image2D;
    loaded.minIsWhite = minIsWhite;
    std::visit(
        [&loaded](auto& v) {
            using T = std::remove_cvref_t<decltype(v.Data[0])>;
            if constexpr (kIsFdaElement<T>) loaded.volume = ToUC(std::move(v));
        },
        raster.voxels);
    return loaded;
}

}  // namespace

Checked<LoadedVolume<unsigned char>> LoadAnyImageUC(const std::string& path,
                                                    const std::function<void()>& announceConversion,
                                                    const OwnLevelChoice& choice) {
    const ImageKind kind = RecogniseImage(path);
    if (kind == ImageKind::Fda) {
        if (announceConversion && ConvertsToUC(FdaCode(path))) announceConversion();
        return LoadFdaAs8Bit(path);
    }
    try {
        // A folder or pattern without slices holds no image of any accepted kind.
        if (kind == ImageKind::Slices && FindSlices(path).empty())
            return Refusal{Refusal::Kind::FileTypeNotAllowed, path};
        return ToLoadedUC(ReadRaster(kind, path), announceConversion, choice);
    } catch (const ValueDoesNotFit& e) {
        return Refusal{Refusal::Kind::FileUnreadable, path + ": " + e.what()};
    } catch (const FormatError& e) {
        return Refusal{Refusal::Kind::FileUnreadable, e.what()};
    }
}

}  // namespace tort::formats
