/*
 * Reads and writes .npy files. Each way of reading first parses the header, then checks the
 * announced shape against the file's length, and only then makes room for elements; the full read
 * goes on from where the header ended, while the box read seeks to each plane's rows. Elements
 * pass between file and memory without byte swapping, which is why big-endian data is refused.
 * Problems with a file are thrown as FormatError with its name in the message.
 */
#include "formats/npy_io.hpp"

#include <cstring>
#include <fstream>
#include <optional>
#include <type_traits>
#include <vector>

#include "formats/format_error.hpp"
#include "platform/files.hpp"
#include "platform/utf8_path.hpp"

namespace tort::formats {

namespace {

// The array also holds a closing NUL, so comparing and writing name 6 bytes rather than its size.
constexpr char kMagic[] = "\x93NUMPY";

// The value text after 'key': in the header dictionary, up to the next top-level comma
// or closing brace.
std::string DictValue(const std::string& header, const std::string& key, const std::string& fn) {
    // The key is looked for with its quotes, in either style, so that a bare word elsewhere in the
    // header does not match.
    const std::string quoted[] = {"'" + key + "'", "\"" + key + "\""};
    std::size_t pos = std::string::npos;
    for (const auto& q : quoted) {
        pos = header.find(q);
        if (pos != std::string::npos) {
            pos += q.size();
            break;
        }
    }
    if (pos == std::string::npos) throw FormatError(fn + ": .npy header has no '" + key + "'");
    pos = header.find(':', pos);
    if (pos == std::string::npos) throw FormatError(fn + ": malformed .npy header");
    ++pos;
    // Commas inside brackets belong to the value: from "'shape': (3, 4), }" this takes "(3, 4)"
    // and not "(3". Without a closing comma or brace the value runs to the header's end.
    int depth = 0;
    std::size_t end = pos;
    for (; end < header.size(); ++end) {
        const char c = header[end];
        if (c == '(' || c == '[') ++depth;
        if (c == ')' || c == ']') --depth;
        if (depth == 0 && (c == ',' || c == '}')) break;
    }
    std::string v = header.substr(pos, end - pos);
    const auto first = v.find_first_not_of(" \t");
    const auto last = v.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : v.substr(first, last - first + 1);
}

// The sizes in a tuple's text, slowest axis first: "(2, 3, 4)" gives 2, 3, 4, "(5,)" gives 5 alone
// and "()" gives none. The number of dimensions is judged by ReadNpyHeader.
std::vector<std::int64_t> ParseShape(const std::string& text, const std::string& fn) {
    if (text.size() < 2 || text.front() != '(' || text.back() != ')')
        throw FormatError(fn + ": malformed shape " + text);
    std::vector<std::int64_t> dims;
    std::size_t i = 1;
    while (i < text.size() - 1) {
        while (i < text.size() - 1 && (text[i] == ' ' || text[i] == ','))
            ++i;
        if (i >= text.size() - 1) break;
        std::size_t used = 0;
        try {
            // stoll stops at the first character that is no digit, and used tells how far it got.
            // In "(3x, 4)" the next round starts at the x and is refused; a number too large for
            // 64 bits is refused the same way.
            dims.push_back(std::stoll(text.substr(i), &used));
        } catch (const std::exception&) {
            throw FormatError(fn + ": malformed shape " + text);
        }
        if (dims.back() < 0) throw FormatError(fn + ": negative dimension in shape " + text);
        i += used;
    }
    return dims;
}

// Expects the stream at the first element and a shape of two or three sizes, both of which
// ReadNpyHeader provides. The elements are read in one go, since C order in the file is taken as
// the volume's own order.
template <class T>
Raster ReadPayload(std::ifstream& in, const std::vector<std::int64_t>& shape,
                   const std::string& fn) {
    const bool image = shape.size() == 2;
    const std::int64_t Z = image ? 1 : shape[0], H = shape[shape.size() - 2], W = shape.back();
    Raster r = MakeRaster<T>(W, H, Z, image);
    auto& v = std::get<Volume<T>>(r.voxels);
    const auto bytes =
        static_cast<std::streamsize>(v.size() * static_cast<std::int64_t>(sizeof(T)));
    if (!in.read(reinterpret_cast<char*>(v.data()), bytes))
        throw FormatError(fn + ": .npy data cut short");
    return r;
}

// Little-endian code of one element type: "|u1", "<i4", ...
template <class T>
std::string Descr() {
    if constexpr (std::is_same_v<T, std::uint8_t>) return "|u1";
    if constexpr (std::is_same_v<T, std::int32_t>) return "<i4";
    if constexpr (std::is_same_v<T, float>) return "<f4";
    if constexpr (std::is_same_v<T, double>) return "<f8";
    if constexpr (std::is_same_v<T, std::uint16_t>) return "<u2";
    return "";
}

template <class T>
void WriteTyped(const Volume<T>& v, bool image2D, const std::string& fn) {
    const std::string descr = Descr<T>();
    // Refused before the file is opened, so an unsupported sample type leaves a file already at fn
    // untouched.
    if (descr.empty())
        throw FormatError(".npy output holds u8, i32, f32 or f64, not " + SampleName<T>());
    const std::string shape = image2D ? "(" + std::to_string(v.H) + ", " + std::to_string(v.W) + ")"
                                      : "(" + std::to_string(v.Z) + ", " + std::to_string(v.H) +
                                            ", " + std::to_string(v.W) + ")";
    std::string header =
        "{'descr': '" + descr + "', 'fortran_order': False, 'shape': " + shape + ", }";
    // Pad with spaces so the data starts on a multiple of 64 bytes, as numpy does.
    const std::size_t unpadded = 10 + header.size() + 1;
    // The 10 bytes are magic, version and length, the 1 is the newline. A 2 by 3 image of u8 has
    // 59 characters of dictionary, so 70 bytes unpadded; 58 spaces bring it to 128. The outer
    // remainder adds nothing when the length is already a multiple of 64.
    header.append((64 - unpadded % 64) % 64, ' ');
    header.push_back('\n');
    std::ofstream out(platform::NativePath(fn), std::ios::binary | std::ios::trunc);
    if (!out) throw FormatError(fn + ": cannot create it");
    // Counts the padding and the newline but not the 10 bytes before the header: 118 in the
    // example above.
    const auto len = static_cast<std::uint16_t>(header.size());
    out.write(kMagic, 6);
    out.put(1);
    out.put(0);
    out.put(static_cast<char>(len & 0xFF));
    out.put(static_cast<char>(len >> 8));
    out << header;
    out.write(reinterpret_cast<const char*>(v.data()),
              static_cast<std::streamsize>(v.size() * static_cast<std::int64_t>(sizeof(T))));
    // A failed stream stays failed, so this one check also catches the writes before it.
    if (!out.flush()) throw FormatError(fn + ": cannot write it");
}

}  // namespace

namespace {

// The type of the elements of a dtype's kind (booleans as bytes); nullopt for a kind
// that is not read.
std::optional<SampleType> SampleTypeOfKind(const std::string& kind) {
    if (kind == "b1" || kind == "u1") return SampleType::U8;
    if (kind == "i1") return SampleType::I8;
    if (kind == "u2") return SampleType::U16;
    if (kind == "i2") return SampleType::I16;
    if (kind == "u4") return SampleType::U32;
    if (kind == "i4") return SampleType::I32;
    // The digit counts bytes, not bits: "u8" is a 64-bit integer here, while SampleType::U8 is
    // "u1".
    if (kind == "u8") return SampleType::U64;
    if (kind == "i8") return SampleType::I64;
    if (kind == "f4") return SampleType::F32;
    if (kind == "f8") return SampleType::F64;
    return std::nullopt;
}

// What the header says: the elements' type, the shape, and where the elements begin.
struct NpyHeader {
    SampleType sample = SampleType::U8;
    std::vector<std::int64_t> shape;
    std::int64_t dataOffset = 0;
};

// Reads and checks the header of a stream at the file's start.
NpyHeader ReadNpyHeader(std::ifstream& in, const std::string& fn) {
    // Six bytes of magic, then the major and minor version; the minor one is not looked at.
    char preamble[8];
    if (!in.read(preamble, 8) || std::memcmp(preamble, kMagic, 6) != 0)
        throw FormatError(fn + ": not a .npy file");
    const int major = static_cast<unsigned char>(preamble[6]);
    std::uint32_t headerLen = 0;
    unsigned char lenBytes[4] = {};
    if (major == 1) {
        if (!in.read(reinterpret_cast<char*>(lenBytes), 2))
            throw FormatError(fn + ": .npy header cut short");
        headerLen = lenBytes[0] | (lenBytes[1] << 8);
    } else if (major == 2 || major == 3) {
        if (!in.read(reinterpret_cast<char*>(lenBytes), 4))
            throw FormatError(fn + ": .npy header cut short");
        // The top byte is widened to unsigned first, because shifting 128 or more by 24 would not
        // fit an int.
        headerLen = lenBytes[0] | (lenBytes[1] << 8) | (lenBytes[2] << 16) |
                    (static_cast<std::uint32_t>(lenBytes[3]) << 24);
    } else {
        throw FormatError(fn + ": unknown .npy version " + std::to_string(major));
    }
    // Checked before the string is made, so that a damaged length cannot ask for up to 4 GB.
    if (headerLen > (1u << 20)) throw FormatError(fn + ": .npy header too long");
    std::string header(headerLen, '\0');
    if (!in.read(header.data(), headerLen)) throw FormatError(fn + ": .npy header cut short");

    std::string descr = DictValue(header, "descr", fn);
    if (descr.size() >= 2 && (descr.front() == '\'' || descr.front() == '"'))
        descr = descr.substr(1, descr.size() - 2);
    if (DictValue(header, "fortran_order", fn) != "False")
        throw FormatError(fn + ": Fortran-ordered arrays are not read; save a C-ordered copy");
    NpyHeader h;
    h.shape = ParseShape(DictValue(header, "shape", fn), fn);
    // ReadPayload and CheckedShape index the last two sizes without a check of their own and rely
    // on this one.
    if (h.shape.size() != 2 && h.shape.size() != 3)
        throw FormatError(fn + ": " + std::to_string(h.shape.size()) +
                          "-dimensional array; expected (H, W) or (Z, H, W)");
    // Byte order, kind and size, one character each. A structured dtype arrives here as a
    // bracketed list and is refused; the length also makes kind[1] valid below.
    if (descr.size() != 3) throw FormatError(fn + ": unsupported dtype " + descr);
    const char order = descr[0];
    const std::string kind = descr.substr(1);
    // Single bytes have no order, so ">u1" is read like "|u1".
    if (order == '>' && kind[1] != '1')
        throw FormatError(fn + ": big-endian arrays are not read; save with dtype '<" + kind + "'");
    const std::optional<SampleType> sample = SampleTypeOfKind(kind);
    if (!sample) throw FormatError(fn + ": unsupported dtype " + descr);
    h.sample = *sample;
    // The preamble is 8 bytes plus a length of 2 bytes in version 1 and 4 in the others: a version
    // 1 header of 118 bytes puts the elements at 128.
    h.dataOffset = (major == 1 ? 10 : 12) + static_cast<std::int64_t>(headerLen);
    return h;
}

std::string ShapeText(const std::vector<std::int64_t>& dims) {
    std::string text = "(";
    for (std::size_t i = 0; i < dims.size(); ++i)
        text += (i == 0 ? "" : ", ") + std::to_string(dims[i]);
    return text + ")";
}

// The shape the header gives, after checking that the file holds every element it
// announces (what reading them all would find).
ImageShape CheckedShape(const NpyHeader& h, const std::string& fn) {
    ImageShape shape;
    shape.kind = ImageKind::Npy;
    shape.is2D = h.shape.size() == 2;
    shape.Z = shape.is2D ? 1 : h.shape[0];
    shape.H = h.shape[h.shape.size() - 2];
    shape.W = h.shape.back();
    shape.sample = h.sample;
    shape.storedBits = static_cast<int>(8 * SampleBytes(shape.sample));
    std::int64_t plane = 0, elements = 0, bytes = 0, end = 0;
    // Each product feeds the next, and the chain stops at the first that overflows, so a wrapped
    // size never reaches the comparison with the file's length.
    if (__builtin_mul_overflow(shape.W, shape.H, &plane) ||
        __builtin_mul_overflow(plane, shape.Z, &elements) ||
        __builtin_mul_overflow(elements, SampleBytes(shape.sample), &bytes) ||
        __builtin_add_overflow(bytes, h.dataOffset, &end))
        throw FormatError(fn + ": the .npy shape " + ShapeText(h.shape) +
                          " holds more bytes than a file can");
    // A longer file is accepted. A (2, 3) array of f4 with its elements at 128 needs 128 + 24 =
    // 152 bytes.
    if (platform::RegularFileSize(fn) < end)
        throw FormatError(fn + ": .npy data cut short: the shape " + ShapeText(h.shape) +
                          " needs " + std::to_string(end) + " bytes");
    return shape;
}

}  // namespace

Raster ReadNpy(const std::string& fn) {
    std::ifstream in(platform::NativePath(fn), std::ios::binary);
    if (!in) throw FormatError(fn + ": cannot open it");
    const NpyHeader h = ReadNpyHeader(in, fn);
    // Nothing is made at a size the file does not hold.
    (void)CheckedShape(h, fn);
    // The checks above leave the stream just behind the header, where ReadPayload has to begin.
    return WithSampleType(h.sample, [&](auto type) {
        return ReadPayload<typename decltype(type)::type>(in, h.shape, fn);
    });
}

ImageShape ProbeNpy(const std::string& fn) {
    std::ifstream in(platform::NativePath(fn), std::ios::binary);
    if (!in) throw FormatError(fn + ": cannot open it");
    return CheckedShape(ReadNpyHeader(in, fn), fn);
}

ImageShape ReadNpyBox(const std::string& fn, const RowBox& box, const PlaneRows& each) {
    // Unbuffered: the header and each plane's rows are read as they are, nothing more.
    std::ifstream in;
    // Set before the file is opened, as a standard library may ignore the request afterwards.
    in.rdbuf()->pubsetbuf(nullptr, 0);
    in.open(platform::NativePath(fn), std::ios::binary);
    if (!in) throw FormatError(fn + ": cannot open it");
    const NpyHeader h = ReadNpyHeader(in, fn);
    const ImageShape shape = CheckedShape(h, fn);
    CheckBoxFits(fn, box, shape.W, shape.H, shape.Z);
    WithSampleType(h.sample, [&](auto type) {
        using T = typename decltype(type)::type;
        // One raster is refilled for every plane, so a callback that needs the rows after it
        // returns must copy them. The rows span the array's whole width.
        Raster rows = MakeRaster<T>(shape.W, box.Rows(), 1, shape.is2D);
        auto& v = std::get<Volume<T>>(rows.voxels);
        const std::int64_t bytes = v.size() * static_cast<std::int64_t>(sizeof(T));
        for (std::int64_t z = box.z0; z < box.z1; ++z) {
            // For (4, 10, 20) of i2 with elements at 128, plane 1 from row 3 starts at 128 + (1 *
            // 10 + 3) * 20 * 2 = 648.
            const std::int64_t at = h.dataOffset + (z * shape.H + box.y0) * shape.W *
                                                       static_cast<std::int64_t>(sizeof(T));
            if (bytes > 0 &&
                (!in.seekg(static_cast<std::streamoff>(at)) ||
                 !in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(bytes))))
                throw FormatError(fn + ": .npy data cut short");
            // Called with the plane's number in the whole array, and also when the box has no
            // bytes to read.
            each(z, rows);
        }
    });
    return shape;
}

// Besides the voxels only image2D reaches the file, deciding between two and three sizes in the
// shape.
void WriteNpy(const Raster& r, const std::string& fn) {
    std::visit([&](const auto& v) { WriteTyped(v, r.image2D, fn); }, r.voxels);
}

}  // namespace tort::formats
