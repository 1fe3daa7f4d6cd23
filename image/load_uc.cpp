#include "image/load_uc.hpp"

#include <cmath>

#include "common/console.hpp"
#include "common/text.hpp"
#include "image/fda.hpp"

namespace tort {

bool TestDataType(const std::int32_t& code, const int& sleepTime) {
    switch (code) {
        case 200: case 300: case 201: case 301: case 203: case 303: case 202: case 302:
            return true;
        default:
            ErrorLine("ERROR DATA: TYPE NOT ALLOWED", sleepTime);
            return false;
    }
}

template <class T>
bool LoadF23DT(const std::string& fnIN, F3DTModel<T>& I, bool& img2D, const int& sleepTime) {
    const std::int32_t code = GetTypeFastDAtA(fnIN);
    if (!TestDataType(code, sleepTime)) return false;
    if (code % 10 != fda::TypeDigit<T>()) return false;
    img2D = false;
    if (code / 100 == 2) {
        img2D = true;
        F2DTModel<T> image;
        const bool ok = LoadF2DT(fnIN, image);
        if (!ok) return false;
        Resize(I, image.W, image.H, 1);
        const std::int64_t n = image.size();
        for (std::int64_t i = 0; i < n; ++i) I.Data[i] = image.Data[i];
        return ok;
    }
    return LoadF3DT(fnIN, I, true);
}

unsigned char ToUnsignedChar(std::int32_t v) { return static_cast<unsigned char>(static_cast<std::uint32_t>(v) & 0xFFu); }

unsigned char ToUnsignedChar(double v) {
    if (!std::isfinite(v)) return 0;
    // fmod is exact, so this is the low 8 bits of the truncated value for any finite input.
    double m = std::fmod(std::trunc(v), 256.0);
    if (m < 0) m += 256.0;
    return static_cast<unsigned char>(m);
}

namespace {

template <class T>
bool LoadConverted(const std::string& fnIN, F3DTModel<unsigned char>& I, bool& img2D,
                   const int& sleepTime) {
    F3DTModel<T> stored;
    if (!LoadF23DT(fnIN, stored, img2D, sleepTime)) return false;
    Resize(I, stored.W, stored.H, stored.Z);
    const std::int64_t n = stored.size();
    for (std::int64_t i = 0; i < n; ++i) {
        if constexpr (std::is_same_v<T, std::int32_t>)
            I.Data[i] = ToUnsignedChar(stored.Data[i]);
        else
            I.Data[i] = ToUnsignedChar(static_cast<double>(stored.Data[i]));
    }
    return true;
}

}  // namespace

bool LoadF23DT_UC(const std::string& fnIN, F3DTModel<unsigned char>& I, bool& img2D,
                  const int& sleepTime) {
    const std::int32_t code = GetTypeFastDAtA(fnIN);
    switch (code) {
        case 200: case 300: case 201: case 301: case 203: case 303: case 202: case 302:
            break;
        default:
            ErrorLine(Format("ERROR FILE: DATA TYPE NOT ALLOWED {0}", fnIN), sleepTime);
            return false;
    }
    img2D = false;
    if (code == 200 || code == 300) return LoadF23DT(fnIN, I, img2D, sleepTime);
    PrintLine("Conversion to unsigned char (Intensities in [0, 255])");
    switch (code % 10) {
        case 1: return LoadConverted<std::int32_t>(fnIN, I, img2D, sleepTime);
        case 2: return LoadConverted<float>(fnIN, I, img2D, sleepTime);
        default: return LoadConverted<double>(fnIN, I, img2D, sleepTime);
    }
}

template bool LoadF23DT<unsigned char>(const std::string&, F3DTModel<unsigned char>&, bool&, const int&);
template bool LoadF23DT<std::int32_t>(const std::string&, F3DTModel<std::int32_t>&, bool&, const int&);
template bool LoadF23DT<float>(const std::string&, F3DTModel<float>&, bool&, const int&);
template bool LoadF23DT<double>(const std::string&, F3DTModel<double>&, bool&, const int&);

}  // namespace tort
