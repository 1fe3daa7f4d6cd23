/*
 * Loads a raster in its stored type, or as 8 bits by loading it in the stored type first and
 * converting each element. The file's code steers both routes: its hundreds tell image from volume
 * and its last digit gives the element type. Refusals from the typed load pass unchanged through
 * the conversion.
 */
#include "image/load_uc.hpp"

#include <cmath>

#include "image/fda.hpp"

namespace tort {

// An empty result means accepted, so callers treat a result that tests true as the refusal.
// Colour, code 210, falls to the default and is refused.
MaybeRefusal TestDataType(std::int32_t code) {
    switch (code) {
        case 200:
        case 300:
        case 201:
        case 301:
        case 203:
        case 303:
        case 202:
        case 302:
            return std::nullopt;
        default:
            return Refusal{Refusal::Kind::UnknownDataType, ""};
    }
}

template <class T>
Checked<LoadedVolume<T>> LoadFdaAsVolume(const std::string& fnIN) {
    const std::int32_t code = FdaCode(fnIN);
    if (auto refused = TestDataType(code)) return *refused;
    // For T = float the digit is 2, so codes 202 and 302 pass while 203 is refused. The code was
    // checked above, so its last digit is known to name an element type.
    if (code % 10 != fda::TypeDigit<T>()) return Refusal{Refusal::Kind::FileTypeNotAllowed, fnIN};
    const Refusal unreadable{Refusal::Kind::FileUnreadable, fnIN};
    LoadedVolume<T> loaded;
    if (code / 100 == 2) {
        loaded.is2D = true;
        Image<T> image;
        if (!ReadFdaImage(fnIN, image)) return unreadable;
        // Image and volume are both in memory during the copy, so a 2D load briefly needs twice
        // the raster's size.
        Resize(loaded.volume, image.W, image.H, 1);
        const std::int64_t n = image.size();
        for (std::int64_t i = 0; i < n; ++i)
            loaded.volume.Data[i] = image.Data[i];
        return loaded;
    }
    if (!ReadFdaVolume(fnIN, loaded.volume, true)) return unreadable;
    return loaded;
}

unsigned char ToUnsignedChar(std::int32_t v) {
    // Going through unsigned makes negative values wrap in a defined way: -1 becomes 0xFFFFFFFF
    // and gives 255, and 300 gives 44.
    return static_cast<unsigned char>(static_cast<std::uint32_t>(v) & 0xFFu);
}

unsigned char ToUnsignedChar(double v) {
    if (!std::isfinite(v)) return 0;
    // fmod is exact, so this is the low 8 bits of the truncated value for any finite input.
    double m = std::fmod(std::trunc(v), 256.0);
    // fmod keeps the sign of its first argument, so negative values need shifting up: -300.7
    // truncates to -300, leaves -44 and becomes 212. The result is then a whole number in 0..255,
    // which the cast needs, since converting an out-of-range real is undefined.
    if (m < 0) m += 256.0;
    return static_cast<unsigned char>(m);
}

namespace {

template <class T>
Checked<LoadedVolume<unsigned char>> LoadConverted(const std::string& fnIN) {
    Checked<LoadedVolume<T>> stored = LoadFdaAsVolume<T>(fnIN);
    if (!stored) return stored.refusal();
    LoadedVolume<unsigned char> loaded;
    loaded.is2D = stored->is2D;
    const Volume<T>& from = stored->volume;
    Resize(loaded.volume, from.W, from.H, from.Z);
    const std::int64_t n = from.size();
    for (std::int64_t i = 0; i < n; ++i) {
        if constexpr (std::is_same_v<T, std::int32_t>)
            loaded.volume.Data[i] = ToUnsignedChar(from.Data[i]);
        else
            loaded.volume.Data[i] = ToUnsignedChar(static_cast<double>(from.Data[i]));
    }
    return loaded;
}

}  // namespace

Checked<LoadedVolume<unsigned char>> LoadFdaAs8Bit(const std::string& fnIN) {
    const std::int32_t code = FdaCode(fnIN);
    // The kind from TestDataType is replaced here, so callers of the 8-bit load get
    // FileTypeNotAllowed with the path for a code outside the eight.
    if (TestDataType(code)) return Refusal{Refusal::Kind::FileTypeNotAllowed, fnIN};
    if (!ConvertsToUC(code)) return LoadFdaAsVolume<unsigned char>(fnIN);
    switch (code % 10) {
        case 1:
            return LoadConverted<std::int32_t>(fnIN);
        case 2:
            return LoadConverted<float>(fnIN);
        // Only digit 3 can arrive here: codes ending in 0 were loaded directly above.
        default:
            return LoadConverted<double>(fnIN);
    }
}

template Checked<LoadedVolume<unsigned char>> LoadFdaAsVolume<unsigned char>(const std::string&);
template Checked<LoadedVolume<std::int32_t>> LoadFdaAsVolume<std::int32_t>(const std::string&);
template Checked<LoadedVolume<float>> LoadFdaAsVolume<float>(const std::string&);
template Checked<LoadedVolume<double>> LoadFdaAsVolume<double>(const std::string&);

}  // namespace tort
