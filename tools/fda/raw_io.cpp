/*
 * Reads and writes rasters as bare element bytes. Such a file says nothing of its own shape, so
 * ParseSize supplies the dimensions and ReadRaw picks the element type, and ReadTyped checks both
 * against the file's length before allocating. Bytes are copied between file and memory unchanged,
 * without any swapping.
 */
#include "tools/fda/raw_io.hpp"

#include <cstdint>
#include <fstream>

#include "platform/files.hpp"
#include "platform/utf8_path.hpp"

#include "tools/fda/error.hpp"

namespace tort::fdatool {

namespace {

// Expects two or three positive dimensions, as ParseSize returns them; two make an image with Z 1.
template <class T>
Raster ReadTyped(const std::string& fn, const std::vector<std::int64_t>& size) {
    const bool image = size.size() == 2;
    const std::int64_t Z = image ? 1 : size[2];
    // The file is weighed against the size given before anything is made at that size.
    std::int64_t plane = 0, elements = 0, needed = 0;
    // Dimensions that each fit 32 bits can still overflow 64 once three are multiplied, so each
    // product is checked, and the first overflow stops the chain. For 100,50,20 of float the steps
    // give 5000, 100000 and 400000 bytes.
    const bool overflows =
        __builtin_mul_overflow(size[0], size[1], &plane) ||
        __builtin_mul_overflow(plane, Z, &elements) ||
        __builtin_mul_overflow(elements, static_cast<std::int64_t>(sizeof(T)), &needed);
    const std::int64_t actual = platform::RegularFileSize(fn);
    if (actual < 0) throw ToolError(fn + ": cannot read its size");
    // A longer file is refused as well as a shorter one, since either means a wrong size or type.
    if (overflows || needed != actual)
        throw ToolError(
            fn + ": " + std::to_string(actual) + " bytes, but the size and type given need " +
            (overflows ? std::string("more than a file holds") : std::to_string(needed)));
    Raster r = MakeRaster<T>(size[0], size[1], Z, image);
    // A reference into r, so the read below fills the raster that is returned.
    auto& v = std::get<Volume<T>>(r.voxels);
    const std::int64_t expected = v.size() * static_cast<std::int64_t>(sizeof(T));
    std::ifstream in(platform::NativePath(fn), std::ios::binary);
    // A read that ends early also fails here, for instance if the file shrank after it was
    // measured.
    if (!in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(expected)))
        throw ToolError(fn + ": cannot read it");
    return r;
}

}  // namespace

std::vector<std::int64_t> ParseSize(const std::string& text) {
    std::vector<std::int64_t> dims;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // The last field has no comma and runs to the end of the text; a trailing comma leaves an
        // empty field, which is refused below.
        const std::string field =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::size_t used = 0;
        std::int64_t value = -1;
        try {
            value = std::stoll(field, &used);
        } catch (const std::exception&) {
            // Text without a number and a number too large for 64 bits both end up here and share
            // one error.
            used = 0;
        }
        // Comparing used with the field's length refuses trailing characters: "12x" converts only
        // 2 of its 3.
        if (used == 0 || used != field.size() || value <= 0 || value > INT32_MAX)
            throw ToolError("--size: '" + text + "' is not W,H or W,H,Z of positive integers");
        dims.push_back(value);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (dims.size() != 2 && dims.size() != 3)
        throw ToolError("--size: '" + text + "' is not W,H or W,H,Z");
    return dims;
}

Raster ReadRaw(const std::string& fn, const std::vector<std::int64_t>& size, ElementType type) {
    switch (type) {
        case ElementType::U8:
            return ReadTyped<std::uint8_t>(fn, size);
        case ElementType::I32:
            return ReadTyped<std::int32_t>(fn, size);
        case ElementType::F32:
            return ReadTyped<float>(fn, size);
        case ElementType::F64:
            return ReadTyped<double>(fn, size);
    }
    throw ToolError("unknown element type");
}

void WriteRaw(const Raster& r, const std::string& fn) {
    std::ofstream out(platform::NativePath(fn), std::ios::binary | std::ios::trunc);
    if (!out) throw ToolError(fn + ": cannot create it");
    std::visit(
        [&](const auto& v) {
            // The visited alternative sets the element size, so the file gets the raster's own
            // type.
            out.write(reinterpret_cast<const char*>(v.data()),
                      static_cast<std::streamsize>(v.size() *
                                                   static_cast<std::int64_t>(sizeof(v.Data[0]))));
        },
        r.voxels);
    if (!out.flush()) throw ToolError(fn + ": cannot write it");
}

}  // namespace tort::fdatool
