/*
 * Moves pixels between PNG files and memory through libpng, whose errors arrive as jumps, not
 * exceptions. The calls that read or write the file sit in helpers that set the jump target and
 * return false when a jump lands; the caller, with its objects intact, then throws FormatError
 * with the message kept in PngState. A read makes a reader, takes the header, checks its colour
 * type and only then fetches rows on the same state. Rows reach libpng as tables of pointers into
 * buffers the callers own.
 */
#include "formats/png_io.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "formats/format_error.hpp"
#include "platform/files.hpp"

namespace tort::formats {

namespace {

// The result of fclose is lost here, so WriteRows closes its file itself to see a failed last
// write.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenFile(const std::string& fn, const char* mode) {
    File f(platform::OpenFile(fn, mode));
    if (!f) throw FormatError(fn + ": cannot open it");
    return f;
}

// libpng reports errors by longjmp. The guarded calls below keep every C++ object
// they need outside the setjmp scope (in this heap state), so the jump skips no
// destructor; the message is raised as an exception once libpng has returned.
struct PngState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Chooses the matching destroy call, so a writer must clear it before anything can throw.
    bool reading = true;
    char message[256] = {};

    ~PngState() {
        if (reading)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        else
            png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

// libpng requires that an error handler does not return. The jump lands in the helper that last
// called setjmp, and the message is copied first, cut to 255 characters, because msg may not
// outlive the jump.
void OnError(png_structp png, png_const_charp msg) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", msg);
    png_longjmp(png, 1);
}

// Takes the place of libpng's default handler, which prints warnings to stderr.
void OnWarning(png_structp, png_const_charp) {}

// What a read finds out before the pixels are fetched.
struct PngLayout {
    png_uint_32 W = 0, H = 0;
    int bits = 0, colourType = 0;
};

bool ReadHeader(PngState& s, std::FILE* f, PngLayout& out) {
    // Every helper calls setjmp anew, because a jump target dies when the function that set it
    // returns.
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_init_io(s.png, f);
    png_read_info(s.png, s.info);
    out.W = png_get_image_width(s.png, s.info);
    out.H = png_get_image_height(s.png, s.info);
    out.bits = png_get_bit_depth(s.png, s.info);
    out.colourType = png_get_color_type(s.png, s.info);
    if (out.bits < 8) png_set_packing(s.png);  // one sample per byte, values unchanged
    if (out.bits == 16) png_set_swap(s.png);   // PNG is big-endian
    // Brings the info up to date with the two settings above, so that png_get_rowbytes afterwards
    // gives the size of an unpacked row; ReadPngGreyRows sizes its buffers by it.
    png_read_update_info(s.png, s.info);
    return true;
}

bool ReadRows(PngState& s, png_bytepp rows) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_read_image(s.png, rows);
    png_read_end(s.png, nullptr);
    return true;
}

// Rows 0 to y1 - 1 in order, those from y0 on into rows, the others into scratch; the
// rest of the image is left unread.
bool ReadFirstRows(PngState& s, png_uint_32 y0, png_uint_32 y1, png_bytepp rows,
                   png_bytep scratch) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    // A row is decompressed and unfiltered with the help of what came before it, so earlier rows
    // cannot be skipped, only discarded. With y0 2 and y1 5, rows 0 and 1 go to scratch and rows 2
    // to 4 to rows[0] to rows[2]. This holds only for images without interlacing.
    for (png_uint_32 y = 0; y < y1; ++y)
        png_read_row(s.png, y < y0 ? scratch : rows[y - y0], nullptr);
    return true;
}

bool WriteAll(PngState& s, std::FILE* f, png_uint_32 W, png_uint_32 H, int bits, int colourType,
              png_bytepp rows) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_init_io(s.png, f);
    png_set_IHDR(s.png, s.info, W, H, bits, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s.png, s.info);
    // Has to follow png_write_info: libpng ignores the swap until the bit depth is set, which
    // happens as the header is written.
    if (bits == 16) png_set_swap(s.png);
    png_write_image(s.png, rows);
    png_write_end(s.png, nullptr);
    return true;
}

std::unique_ptr<PngState> NewReader(const std::string& fn) {
    auto s = std::make_unique<PngState>();
    // The state's address goes to libpng as the error pointer, so it lives on the heap, where
    // moving the owner (into OpenPng, say) does not change it.
    s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s.get(), OnError, OnWarning);
    if (!s->png) throw FormatError(fn + ": out of memory for PNG");
    s->info = png_create_info_struct(s->png);
    if (!s->info) throw FormatError(fn + ": out of memory for PNG");
    return s;
}

std::unique_ptr<PngState> NewWriter(const std::string& fn) {
    auto s = std::make_unique<PngState>();
    s->reading = false;
    s->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, s.get(), OnError, OnWarning);
    if (!s->png) throw FormatError(fn + ": out of memory for PNG");
    s->info = png_create_info_struct(s->png);
    if (!s->info) throw FormatError(fn + ": out of memory for PNG");
    return s;
}

// W counts elements of T, not pixels, so RGB callers pass three times the width. The pointers hold
// only while the buffer is neither freed nor resized.
template <class T>
std::vector<png_bytep> RowPointers(T* data, std::int64_t W, std::int64_t H) {
    std::vector<png_bytep> rows(static_cast<std::size_t>(H));
    for (std::int64_t y = 0; y < H; ++y)
        rows[y] = reinterpret_cast<png_bytep>(data + y * W);
    return rows;
}

void WriteRows(const std::string& fn, png_uint_32 W, png_uint_32 H, int bits, int colourType,
               png_bytepp rows) {
    File f = OpenFile(fn, "wb");
    auto s = NewWriter(fn);
    if (!WriteAll(*s, f.get(), W, H, bits, colourType, rows))
        throw FormatError(fn + ": cannot write PNG (" + s->message + ")");
    // Buffered bytes may only reach the disk here, so the close is checked. release gives the file
    // up first, so FileCloser does not close it again.
    if (std::fclose(f.release()) != 0) throw FormatError(fn + ": cannot write PNG");
}

template <class T>
void WriteGrey(const Volume<T>& v, const std::string& fn) {
    if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t>) {
        // libpng swaps 16-bit rows in place, so hand it a copy.
        std::vector<T> copy(v.data(), v.data() + v.size());
        auto rows = RowPointers(copy.data(), v.W, v.H);
        WriteRows(fn, static_cast<png_uint_32>(v.W), static_cast<png_uint_32>(v.H), 8 * sizeof(T),
                  PNG_COLOR_TYPE_GRAY, rows.data());
    } else {
        throw FormatError("PNG holds 8- or 16-bit grey values, not " + SampleName<T>());
    }
}

}  // namespace

RgbImage::RgbImage(std::int32_t w, std::int32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b)
    : W(w), H(h), rgb(static_cast<std::size_t>(w) * h * 3) {
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = r;
        rgb[i + 1] = g;
        rgb[i + 2] = b;
    }
}

Raster ReadPngGrey(const std::string& fn) {
    File f = OpenFile(fn, "rb");
    auto s = NewReader(fn);
    PngLayout layout;
    if (!ReadHeader(*s, f.get(), layout))
        throw FormatError(fn + ": not a readable PNG (" + std::string(s->message) + ")");
    if (layout.colourType != PNG_COLOR_TYPE_GRAY)
        throw FormatError(fn + ": only grey PNG images without alpha are read");
    if (layout.bits == 16) {
        Raster r = MakeRaster<std::uint16_t>(layout.W, layout.H, 1, true);
        auto& v = std::get<Volume<std::uint16_t>>(r.voxels);
        auto rows = RowPointers(v.data(), v.W, v.H);
        if (!ReadRows(*s, rows.data()))
            throw FormatError(fn + ": cannot read PNG (" + std::string(s->message) + ")");
        return r;
    }
    // Depths of 1, 2, 4 and 8 bits all end here with their stored values, so a 1-bit image holds 0
    // and 1, not 0 and 255.
    Raster r = MakeRaster<std::uint8_t>(layout.W, layout.H, 1, true);
    auto& v = std::get<Volume<std::uint8_t>>(r.voxels);
    auto rows = RowPointers(v.data(), v.W, v.H);
    if (!ReadRows(*s, rows.data()))
        throw FormatError(fn + ": cannot read PNG (" + std::string(s->message) + ")");
    return r;
}

namespace {

// A grey PNG opened and its header read, checked as ReadPngGrey checks it.
struct OpenPng {
    File file;
    std::unique_ptr<PngState> state;
    PngLayout layout;
};

OpenPng OpenGrey(const std::string& fn) {
    OpenPng png{OpenFile(fn, "rb"), NewReader(fn), {}};
    if (!ReadHeader(*png.state, png.file.get(), png.layout))
        throw FormatError(fn + ": not a readable PNG (" + std::string(png.state->message) + ")");
    if (png.layout.colourType != PNG_COLOR_TYPE_GRAY)
        throw FormatError(fn + ": only grey PNG images without alpha are read");
    return png;
}

ImageShape ShapeOf(const PngLayout& layout) {
    ImageShape shape;
    shape.kind = ImageKind::Png;
    shape.W = layout.W;
    shape.H = layout.H;
    shape.Z = 1;
    shape.is2D = true;
    shape.sample = layout.bits == 16 ? SampleType::U16 : SampleType::U8;
    // The file's own depth, which sample alone does not tell: 4 bits and 8 bits both give U8.
    shape.storedBits = layout.bits;
    return shape;
}

}  // namespace

ImageShape ProbePngGrey(const std::string& fn) {
    return ShapeOf(OpenGrey(fn).layout);
}

ImageShape ReadPngGreyRows(const std::string& fn, std::int64_t y0, std::int64_t y1, Raster& rows) {
    OpenPng png = OpenGrey(fn);
    const ImageShape shape = ShapeOf(png.layout);
    CheckBoxFits(fn, RowBox{y0, y1, 0, 1}, shape.W, shape.H, 1);
    const bool wide = shape.sample == SampleType::U16;
    // The caller brings the raster, so it must fit before pointers into it are made. Comparing
    // wide catches a 16-bit raster for an 8-bit file and the reverse; the second test catches a
    // raster of a third type, such as float, for an 8-bit file.
    if (rows.W() != shape.W || rows.H() != y1 - y0 || rows.Z() != 1 ||
        wide != std::holds_alternative<Volume<std::uint16_t>>(rows.voxels) ||
        (!wide && !std::holds_alternative<Volume<std::uint8_t>>(rows.voxels)))
        throw FormatError(fn + ": not of the first slice's size and sample type");
    std::visit(
        [&](auto& v) {
            auto pointers = RowPointers(v.data(), v.W, v.H);
            const std::size_t rowBytes = png_get_rowbytes(png.state->png, png.state->info);
            bool ok = true;
            if (png_get_interlace_type(png.state->png, png.state->info) != PNG_INTERLACE_NONE) {
                // Every pass crosses every row: the whole image, then the rows kept.
                std::vector<png_byte> all(rowBytes * shape.H);
                std::vector<png_bytep> allRows(static_cast<std::size_t>(shape.H));
                for (std::int64_t y = 0; y < shape.H; ++y)
                    allRows[y] = all.data() + y * rowBytes;
                ok = ReadRows(*png.state, allRows.data());
                for (std::int64_t y = y0; ok && y < y1; ++y)
                    std::memcpy(pointers[y - y0], allRows[y], rowBytes);
            } else if (y1 > 0) {
                // With y1 at 0 nothing is decoded; with y0 equal to y1 above 0 the earlier rows
                // are still decoded, all into scratch.
                std::vector<png_byte> scratch(rowBytes);
                ok = ReadFirstRows(*png.state, static_cast<png_uint_32>(y0),
                                   static_cast<png_uint_32>(y1), pointers.data(), scratch.data());
            }
            if (!ok)
                throw FormatError(fn + ": cannot read PNG (" + std::string(png.state->message) +
                                  ")");
        },
        rows.voxels);
    return shape;
}

ImageShape ReadPngGreyBox(const std::string& fn, const RowBox& box, const PlaneRows& each) {
    const ImageShape shape = ProbePngGrey(fn);
    CheckBoxFits(fn, box, shape.W, shape.H, 1);
    // A box without planes never calls back; otherwise the callback runs once, for plane 0, after
    // the file has been opened a second time to fetch the rows.
    if (box.Planes() == 0) return shape;
    Raster rows = shape.sample == SampleType::U16
                      ? MakeRaster<std::uint16_t>(shape.W, box.Rows(), 1, true)
                      : MakeRaster<std::uint8_t>(shape.W, box.Rows(), 1, true);
    ReadPngGreyRows(fn, box.y0, box.y1, rows);
    each(0, rows);
    return shape;
}

void WritePngGrey(const Raster& r, const std::string& fn) {
    if (!r.image2D) throw FormatError("PNG holds 2D images only; this is a volume");
    std::visit([&](const auto& v) { WriteGrey(v, fn); }, r.voxels);
}

void WritePngRgb(const RgbImage& img, const std::string& fn) {
    // libpng takes pointers to non-const bytes, hence a copy of the const image.
    std::vector<std::uint8_t> copy = img.rgb;
    auto rows = RowPointers(copy.data(), static_cast<std::int64_t>(img.W) * 3, img.H);
    WriteRows(fn, static_cast<png_uint_32>(img.W), static_cast<png_uint_32>(img.H), 8,
              PNG_COLOR_TYPE_RGB, rows.data());
}

RgbImage ReadPngRgb(const std::string& fn) {
    File f = OpenFile(fn, "rb");
    auto s = NewReader(fn);
    PngLayout layout;
    if (!ReadHeader(*s, f.get(), layout))
        throw FormatError(fn + ": not a readable PNG (" + std::string(s->message) + ")");
    // The buffer has three bytes per pixel, so a 16-bit or alpha row would run past its end.
    if (layout.colourType != PNG_COLOR_TYPE_RGB || layout.bits != 8)
        throw FormatError(fn + ": not an 8-bit RGB PNG");
    RgbImage img(static_cast<std::int32_t>(layout.W), static_cast<std::int32_t>(layout.H), 0, 0, 0);
    auto rows = RowPointers(img.rgb.data(), static_cast<std::int64_t>(img.W) * 3, img.H);
    if (!ReadRows(*s, rows.data()))
        throw FormatError(fn + ": cannot read PNG (" + std::string(s->message) + ")");
    return img;
}

}  // namespace tort::formats
