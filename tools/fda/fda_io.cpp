#include "tools/fda/fda_io.hpp"

#include <filesystem>
#include <fstream>

#include "image/fda.hpp"
#include "tools/fda/error.hpp"

namespace tort::fdatool {

namespace {

std::int64_t ElementSize(std::int32_t code) {
    switch (code % 100) {
        case 0:
            return 1;
        case 1:
            return 4;
        case 2:
            return 4;
        case 3:
            return 8;
        case 10:
            return 3;  // one byte in each of three planes
        default:
            return 0;
    }
}

bool KnownCode(std::int32_t code) {
    return (code >= 200 && code <= 203) || code == fda::kImageRgb || (code >= 300 && code <= 303);
}

template <class T>
Raster LoadTyped(const std::string& fn, bool volume) {
    F3DTModel<T> v;
    if (volume) {
        if (!LoadF3DT(fn, v, true)) throw ToolError(fn + ": cannot read the volume");
        return Raster{Voxels(std::move(v)), false};
    }
    F2DTModel<T> img;
    if (!LoadF2DT(fn, img)) throw ToolError(fn + ": cannot read the image");
    // Hand the image's buffer to a volume of depth 1: same element order, no copy.
    v.W = img.W;
    v.H = img.H;
    v.Z = 1;
    v.Wstride = img.W * static_cast<std::int64_t>(sizeof(T));
    v.Data = std::move(img.Data);
    return Raster{Voxels(std::move(v)), true};
}

template <class T>
void SaveTyped(const F3DTModel<T>& v, bool image2D, const std::string& fn) {
    if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::int32_t> ||
                  std::is_same_v<T, float> || std::is_same_v<T, double>) {
        bool ok = false;
        if (image2D) {
            if (v.Z != 1) throw ToolError("a 2D image must have one slice");
            if (v.W > INT32_MAX || v.H > INT32_MAX || v.W * v.H > INT32_MAX)
                throw ToolError("image too large for an .fda image");
            F2DTModel<T> img;
            Resize(img, static_cast<std::int32_t>(v.W), static_cast<std::int32_t>(v.H));
            std::copy(v.Data.get(), v.Data.get() + v.size(), img.Data.get());
            ok = SaveF2DT(img, fn);
        } else {
            if (v.W > INT32_MAX || v.H > INT32_MAX || v.Z > INT32_MAX)
                throw ToolError("volume too large for an .fda volume");
            ok = SaveF3DT(v, fn, true);
        }
        if (!ok) throw ToolError(fn + ": cannot write the file");
    } else {
        throw ToolError("an .fda file holds u8, i32, f32 or f64 elements, not " + SampleName<T>());
    }
}

}  // namespace

std::string CodeElementName(std::int32_t code) {
    switch (code) {
        case 200:
        case 300:
            return "u8";
        case 201:
        case 301:
            return "i32";
        case 202:
        case 302:
            return "f32";
        case 203:
        case 303:
            return "f64";
        case 210:
            return "rgb";
        default:
            return "?";
    }
}

FdaHeader ReadFdaHeader(const std::string& fn) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fn, ec)) throw ToolError(fn + ": no such file");
    const auto fileSize = static_cast<std::int64_t>(std::filesystem::file_size(fn, ec));
    if (ec) throw ToolError(fn + ": cannot read its size");
    std::ifstream in(fn, std::ios::binary);
    if (!in) throw ToolError(fn + ": cannot open it");
    std::int32_t fields[4] = {0, 0, 0, 1};
    if (!in.read(reinterpret_cast<char*>(fields), 4))
        throw ToolError(fn + ": not an .fda file (shorter than its 4-byte code)");
    FdaHeader h;
    h.code = fields[0];
    if (!KnownCode(h.code))
        throw ToolError(fn + ": not an .fda file (unknown code " + std::to_string(h.code) + ")");
    h.volume = h.code >= 300;
    h.colour = h.code == fda::kImageRgb;
    const int nDims = h.volume ? 3 : 2;
    const std::int64_t headerBytes = 4 + 4 * nDims;
    if (!in.read(reinterpret_cast<char*>(fields + 1), 4 * nDims))
        throw ToolError(fn + ": header cut short (" + std::to_string(fileSize) + " bytes, " +
                        std::to_string(headerBytes) + " needed)");
    h.W = fields[1];
    h.H = fields[2];
    h.Z = fields[3];
    if (h.W < 0 || h.H < 0 || h.Z < 0)
        throw ToolError(fn + ": negative dimension in the header (" + std::to_string(h.W) + " x " +
                        std::to_string(h.H) + (h.volume ? " x " + std::to_string(h.Z) : "") + ")");
    const std::int64_t available = fileSize - headerBytes;
    if (__builtin_mul_overflow(h.W * h.H, h.Z * ElementSize(h.code), &h.payloadBytes))
        throw ToolError(fn + ": dimensions too large for any file");
    if (available < h.payloadBytes)
        throw ToolError(fn + ": payload cut short (" + std::to_string(available) + " bytes, " +
                        std::to_string(h.payloadBytes) + " announced)");
    h.trailingBytes = available - h.payloadBytes;
    return h;
}

Raster ReadFda(const std::string& fn) {
    const FdaHeader h = ReadFdaHeader(fn);
    if (h.colour) throw ToolError(fn + ": colour images (code 210) are not converted");
    switch (h.code % 100) {
        case 0:
            return LoadTyped<std::uint8_t>(fn, h.volume);
        case 1:
            return LoadTyped<std::int32_t>(fn, h.volume);
        case 2:
            return LoadTyped<float>(fn, h.volume);
        default:
            return LoadTyped<double>(fn, h.volume);
    }
}

F3DTModel<std::uint8_t> ReadFdaColour(const std::string& fn) {
    const FdaHeader h = ReadFdaHeader(fn);
    if (!h.colour) throw ToolError(fn + ": not a colour image");
    F3DTModel<std::uint8_t> planes;
    Resize(planes, h.W, h.H, 3);
    std::ifstream in(fn, std::ios::binary);
    in.seekg(12);
    if (!in.read(reinterpret_cast<char*>(planes.data()),
                 static_cast<std::streamsize>(planes.size())))
        throw ToolError(fn + ": cannot read the colour planes");
    return planes;
}

void WriteFda(const Raster& r, const std::string& fn) {
    std::visit([&](const auto& v) { SaveTyped(v, r.image2D, fn); }, r.voxels);
}

}  // namespace tort::fdatool
