#include "formats/load_any.hpp"

#include <cstdint>
#include <optional>
#include <utility>

#include "formats/format_error.hpp"
#include "formats/hdf5_io.hpp"
#include "formats/image_kind.hpp"
#include "formats/levels_summary.hpp"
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
        case ImageKind::Hdf5:
            return ReadHdf5(path);
        case ImageKind::Slices:
            return ReadSlices(ListSlices(path));
        case ImageKind::Fda:
            break;
    }
    throw FormatError(path + ": not an image of the formats library");
}

// The levels' summary of the whole raster decides, by the rule a box of it follows
// (formats/levels_summary.hpp): whole numbers not all within 0..255 by the image's own
// levels, anything else sample by sample by the 8-bit rules of the .fda element type
// `fda convert` gives it.
Checked<LoadedVolume<unsigned char>> ToLoadedUC(Raster&& raster,
                                                const std::function<void()>& announce,
                                                const OwnLevelChoice& choice) {
    Checked<std::optional<OwnLevels>> reading =
        ReadingOfLevels(SummariseLevels(raster, choice), choice);
    if (!reading) return reading.refusal();
    ElementType stored{};
    const bool isU8 = IsElementType(raster, stored) && stored == ElementType::U8;
    // Not announced as a conversion to 0..255: the levels line names them as they are.
    if (!isU8 && !*reading && announce) announce();
    LoadedVolume<unsigned char> loaded;
    loaded.is2D = raster.image2D;
    loaded.minIsWhite = raster.minIsWhite;
    if (isU8) {
        loaded.volume = std::move(std::get<Volume<std::uint8_t>>(raster.voxels));
    } else {
        Resize(loaded.volume, raster.W(), raster.H(), raster.Z());
        SamplesToUC(raster, reading->has_value(), choice, loaded.volume.data());
    }
    loaded.ownLevels = std::move(*reading);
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
        // A folder or pattern without slices: said as such, not as a file of another type.
        if (kind == ImageKind::Slices && FindSlices(path).empty()) return NoSlicesIn(path);
        return ToLoadedUC(ReadRaster(kind, path), announceConversion, choice);
    } catch (const ValueDoesNotFit& e) {
        return Refusal{Refusal::Kind::FileUnreadable, path + ": " + e.what()};
    } catch (const FormatError& e) {
        return Refusal{Refusal::Kind::FileUnreadable, e.what()};
    }
}

}  // namespace tort::formats
