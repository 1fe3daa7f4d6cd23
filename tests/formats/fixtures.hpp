// Small images of every sample type and layout the loader takes, written byte for byte
// as other programs write them: TIFF pages in strips of any height, compressed or not,
// 1-bit pages; .npy arrays of any dtype; PNG of any grey depth, interlaced or not.
#pragma once

#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "formats/raster.hpp"
#include "image/containers.hpp"

namespace fixtures {

using tort::Volume;
using tort::formats::Raster;

// The value of voxel (x, y, z).
using Values = std::function<double(std::int64_t x, std::int64_t y, std::int64_t z)>;

// The bytes this process has read from files so far, as Linux counts them (a Windows
// program has no such count: under Wine the Linux file it might open counts Wine's
// reads, not the program's).
inline std::optional<std::int64_t> BytesRead() {
#ifdef _WIN32
    return std::nullopt;
#endif
    std::ifstream in("/proc/self/io");
    for (std::string key; in >> key;) {
        std::int64_t value = 0;
        if (!(in >> value)) break;
        if (key == "rchar:") return value;
    }
    return std::nullopt;
}

// Samples are stored with x running fastest, then y, then z: for W = 6 and H = 7 voxel (2, 1, 1)
// is at (1 * 7 + 1) * 6 + 2 = 50. The writers below depend on this order. The double is cast to T,
// so an integer T drops fractions, and the value must lie within T's range.
template <class T>
Volume<T> Make(std::int64_t W, std::int64_t H, std::int64_t Z, const Values& value) {
    Volume<T> v;
    tort::Resize(v, W, H, Z);
    for (std::int64_t z = 0; z < Z; ++z)
        for (std::int64_t y = 0; y < H; ++y)
            for (std::int64_t x = 0; x < W; ++x)
                v.Data[(z * H + y) * W + x] = static_cast<T>(value(x, y, z));
    return v;
}

struct TiffLayout {
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint32_t rowsPerStrip = 0;  // 0: one strip a page
    bool bilevel = false;            // 1-bit pages of each sample's lowest bit
    bool minIsWhite = false;         // stored MinIsWhite (the values as they are)
};

// Floating types are tested first because std::is_signed_v is true for them too.
template <class T>
constexpr std::uint16_t TiffFormat() {
    if constexpr (std::is_floating_point_v<T>) return SAMPLEFORMAT_IEEEFP;
    if constexpr (std::is_signed_v<T>) return SAMPLEFORMAT_INT;
    return SAMPLEFORMAT_UINT;
}

// Planes [z0, z1) of v as the pages of one TIFF file.
template <class T>
void WriteTiff(const Volume<T>& v, const std::string& fn, const TiffLayout& layout,
               std::int64_t z0 = 0, std::int64_t z1 = -1) {
    if (z1 < 0) z1 = v.Z;
    TIFF* t = TIFFOpen(fn.c_str(), "w");
    if (!t) throw std::runtime_error("cannot write " + fn);
    for (std::int64_t z = z0; z < z1; ++z) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(v.W));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(v.H));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE,
                     static_cast<std::uint16_t>(layout.bilevel ? 1 : 8 * sizeof(T)));
        TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, layout.bilevel ? SAMPLEFORMAT_UINT : TiffFormat<T>());
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(1));
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                     layout.minIsWhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, layout.compression);
        TIFFSetField(
            t, TIFFTAG_ROWSPERSTRIP,
            layout.rowsPerStrip == 0 ? static_cast<std::uint32_t>(v.H) : layout.rowsPerStrip);
        if (z1 - z0 > 1) TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        std::vector<unsigned char> line(static_cast<std::size_t>(TIFFScanlineSize64(t)));
        for (std::int64_t y = 0; y < v.H; ++y) {
            const T* row = v.data() + (z * v.H + y) * v.W;
            std::fill(line.begin(), line.end(), 0);
            if (layout.bilevel) {
                for (std::int64_t x = 0; x < v.W; ++x)
                    if (static_cast<std::int64_t>(row[x]) & 1) line[x >> 3] |= 0x80 >> (x & 7);
            } else {
                std::memcpy(line.data(), row, sizeof(T) * v.W);
            }
            if (TIFFWriteScanline(t, line.data(), static_cast<std::uint32_t>(y), 0) < 0)
                throw std::runtime_error("cannot write " + fn);
        }
        TIFFWriteDirectory(t);
    }
    TIFFClose(t);
}

// Each plane as a single-page TIFF file <folder>/s<z>.tif.
template <class T>
void WriteTiffSlices(const Volume<T>& v, const std::string& folder, const TiffLayout& layout) {
    std::filesystem::create_directories(folder);
    // The range [z, z + 1) gives each file exactly one page.
    for (std::int64_t z = 0; z < v.Z; ++z)
        WriteTiff(v, folder + "/s" + std::to_string(z) + ".tif", layout, z, z + 1);
}

// The bytes [offset, offset + count) of each strip of the file's pages that fails the
// test keep(page, firstRow of the strip), so that reading such a strip fails.
inline void SpoilStrips(const std::string& fn,
                        const std::function<bool(int page, std::uint32_t row)>& keep) {
    // Positions are gathered first and overwritten only after libtiff has closed the file.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    TIFF* t = TIFFOpen(fn.c_str(), "r");
    if (!t) throw std::runtime_error("cannot read " + fn);
    int page = 0;
    // TIFFOpen has already read the first directory, so the test for another page comes at the
    // end.
    do {
        std::uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        // Strip s starts at row s * rowsPerStrip of its page: in strips of 2 rows, strip 3 starts
        // at row 6.
        for (tstrile_t s = 0; s < TIFFNumberOfStrips(t); ++s)
            if (!keep(page, s * rowsPerStrip))
                spans.emplace_back(TIFFGetStrileOffset(t, s), TIFFGetStrileByteCount(t, s));
        ++page;
    } while (TIFFReadDirectory(t));
    TIFFClose(t);
    // Opening for both reading and writing keeps the contents; for writing alone it would empty
    // the file.
    std::fstream f(fn, std::ios::in | std::ios::out | std::ios::binary);
    for (const auto& [offset, count] : spans) {
        f.seekp(static_cast<std::streamoff>(offset));
        // The junk is as long as the strip, so the directories and the other strips stay where
        // they are.
        const std::string junk(count, '\xFF');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
}

// The digit is the size in bytes; '<' means little-endian and '|' that byte order does not apply.
// Any type not tested here is described as a double.
template <class T>
const char* NpyDescr() {
    if constexpr (std::is_same_v<T, std::uint8_t>) return "|u1";
    if constexpr (std::is_same_v<T, std::int8_t>) return "|i1";
    if constexpr (std::is_same_v<T, std::uint16_t>) return "<u2";
    if constexpr (std::is_same_v<T, std::int16_t>) return "<i2";
    if constexpr (std::is_same_v<T, std::uint32_t>) return "<u4";
    if constexpr (std::is_same_v<T, std::int32_t>) return "<i4";
    if constexpr (std::is_same_v<T, std::uint64_t>) return "<u8";
    if constexpr (std::is_same_v<T, std::int64_t>) return "<i8";
    if constexpr (std::is_same_v<T, float>) return "<f4";
    return "<f8";
}

// An array of version 1.0 (2.0 when asked), of dtype descr (by default T's).
template <class T>
void WriteNpy(const Volume<T>& v, bool is2D, const std::string& fn, std::string descr = "",
              int version = 1) {
    // A given descr only relabels the bytes, as "|b1" does for uint8 samples, so its item size
    // must be sizeof(T).
    if (descr.empty()) descr = NpyDescr<T>();
    // The slowest axis comes first, matching the order of the samples. The 2D shape leaves Z out
    // although all of v is written, so v must then have one plane.
    const std::string shape = is2D ? "(" + std::to_string(v.H) + ", " + std::to_string(v.W) + ")"
                                   : "(" + std::to_string(v.Z) + ", " + std::to_string(v.H) + ", " +
                                         std::to_string(v.W) + ")";
    std::string header =
        "{'descr': '" + descr + "', 'fortran_order': False, 'shape': " + shape + ", }";
    // Six bytes of magic, two of version, then the header's length in 2 bytes (version 1) or 4
    // (version 2).
    const std::size_t preamble = version == 1 ? 10 : 12;
    // Spaces bring preamble, header and newline to a multiple of 64: 10 + 60 + 1 = 71 takes 57
    // spaces and ends at 128. The outer % 64 adds none when the sum already fits.
    header.append((64 - (preamble + header.size() + 1) % 64) % 64, ' ');
    header.push_back('\n');
    std::ofstream out(fn, std::ios::binary | std::ios::trunc);
    out.write("\x93NUMPY", 6);
    out.put(static_cast<char>(version));
    out.put(0);
    const auto len = static_cast<std::uint32_t>(header.size());
    // The length goes out lowest byte first, in 2 or 4 bytes: 118 becomes 0x76, 0x00 in version 1.
    for (std::size_t b = 0; b < preamble - 8; ++b)
        out.put(static_cast<char>((len >> (8 * b)) & 0xFF));
    out << header;
    out.write(reinterpret_cast<const char*>(v.data()),
              static_cast<std::streamsize>(v.size() * static_cast<std::int64_t>(sizeof(T))));
}

// Plane z of v (u8 or u16 samples) as a grey PNG of the given depth.
template <class T>
void WritePng(const Volume<T>& v, const std::string& fn, int bits, bool interlaced,
              std::int64_t z = 0) {
    std::FILE* f = std::fopen(fn.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + fn);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng takes rows as non-const pointers, so it is given a copy of the plane.
    std::vector<T> copy(v.data() + z * v.W * v.H, v.data() + (z + 1) * v.W * v.H);
    std::vector<png_bytep> rows(static_cast<std::size_t>(v.H));
    for (std::int64_t y = 0; y < v.H; ++y)
        rows[y] = reinterpret_cast<png_bytep>(copy.data() + y * v.W);
    // An error inside libpng jumps back here with a nonzero value. The vectors are built before
    // this point, so the jump skips no constructor or destructor of theirs.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        throw std::runtime_error("cannot write " + fn);
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(v.W), static_cast<png_uint_32>(v.H), bits,
                 PNG_COLOR_TYPE_GRAY, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // These conversions are set after the header is written and before any row. Packing takes one
    // sample a byte, so each value must fit in the depth.
    if (bits < 8) png_set_packing(png);
    // PNG stores 16-bit samples high byte first, while the samples in memory are taken to be low
    // byte first.
    if (bits == 16) png_set_swap(png);
    // Adam7 spreads the pixels over seven passes, for which the rows are gone through repeatedly.
    if (interlaced) png_set_interlace_handling(png);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

}  // namespace fixtures
