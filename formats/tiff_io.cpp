#include "formats/tiff_io.hpp"

#include <tiffio.h>

#include <concepts>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include "formats/format_error.hpp"
#include "platform/utf8_path.hpp"

namespace tort::formats {

namespace {

// The last error libtiff reported for one open file, so it can be raised as ours.
struct ErrorSink {
    std::string message;
};

// Called by libtiff, possibly several times for one failure; each call replaces the message, so
// the last one is reported. Text beyond 511 characters is cut by vsnprintf.
int CollectError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    auto* sink = static_cast<ErrorSink*>(user);
    sink->message = (module ? std::string(module) + ": " : std::string()) + text;
    // A non-zero return tells libtiff the error is handled, so its global handler does not print
    // it as well.
    return 1;
}

// Unknown private tags and similar notes are not the user's concern.
int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) {
    // Non-zero again, which keeps the warning from the global handler.
    return 1;
}

// Closing a file opened for writing also flushes it, so the handle's lifetime decides when the
// output is complete.
struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

struct OptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// The handle keeps a pointer to sink for as long as it is open, so sink must outlive it. Callers
// declare the sink before the handle, and it is therefore destroyed after it.
TiffHandle Open(const std::string& fn, const char* mode, ErrorSink& sink) {
    // The options are needed only during the open call; libtiff copies the handlers into the
    // handle, so they can be freed on return.
    std::unique_ptr<TIFFOpenOptions, OptionsFree> opts(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), CollectError, &sink);
    TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), IgnoreWarning, nullptr);
#ifdef _WIN32
    // The narrow call takes the name in the ANSI code page.
    TiffHandle t(TIFFOpenWExt(platform::WidePath(fn).c_str(), mode, opts.get()));
#else
    TiffHandle t(TIFFOpenExt(fn.c_str(), mode, opts.get()));
#endif
    if (!t)
        throw FormatError(fn + ": cannot open as TIFF" +
                          (sink.message.empty() ? "" : " (" + sink.message + ")"));
    return t;
}

// For failures after the file is open: the caller's words come first, then what libtiff last said,
// if anything.
[[noreturn]] void Fail(const std::string& fn, const std::string& what, const ErrorSink& sink) {
    throw FormatError(fn + ": " + what + (sink.message.empty() ? "" : " (" + sink.message + ")"));
}

// The values are kept as stored; a viewer would show the lowest white.
bool MinIsWhite(TIFF* t) {
    // The default stands when the tag is absent, so such a page counts as black for its lowest
    // value.
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    return TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric) == 1 &&
           photometric == PHOTOMETRIC_MINISWHITE;
}

// What one page holds.
struct PageFormat {
    std::uint32_t W = 0, H = 0;
    std::uint16_t bits = 0, format = SAMPLEFORMAT_UINT;

    // Compares size, bits and format together. A 1-bit and an 8-bit page would both give u8
    // samples, yet they differ here and cannot share a stack.
    bool operator==(const PageFormat&) const = default;
};

// Reads the format of the page the handle now stands on; page counts from 0 and serves the
// messages only, which show it from 1. What passes here is what ReadPages and SampleTypeOf rely
// on.
PageFormat ReadPageFormat(TIFF* t, const std::string& fn, int page) {
    PageFormat f;
    std::uint16_t spp = 1, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &f.W);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &f.H);
    // The defaulted getters supply the standard's value for a missing tag: 1 bit, unsigned, one
    // sample per pixel.
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &f.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &f.format);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    const std::string where = fn + ", page " + std::to_string(page + 1) + ": ";
    if (spp != 1)
        throw FormatError(where + std::to_string(spp) +
                          " samples per pixel; only grey pages are read");
    // The rows are fetched with TIFFReadScanline, which works on strips and not on tiles.
    if (TIFFIsTiled(t)) throw FormatError(where + "tiled TIFF is not read; save it in strips");
    // Untyped data is taken as unsigned. Doing so before the formats are compared lets an untyped
    // page match an unsigned one.
    if (f.format == SAMPLEFORMAT_VOID) f.format = SAMPLEFORMAT_UINT;
    // Accepted are 1-bit unsigned, 8 to 64-bit integers of either sign, and 32 or 64-bit reals. A
    // 16-bit real is refused, as no container holds it.
    const bool ok = (f.bits == 1 && f.format == SAMPLEFORMAT_UINT) ||
                    ((f.bits == 8 || f.bits == 16 || f.bits == 32 || f.bits == 64) &&
                     (f.format == SAMPLEFORMAT_UINT || f.format == SAMPLEFORMAT_INT)) ||
                    ((f.bits == 32 || f.bits == 64) && f.format == SAMPLEFORMAT_IEEEFP);
    if (!ok)
        throw FormatError(where + std::to_string(f.bits) + "-bit samples of format " +
                          std::to_string(f.format) + " are not read");
    return f;
}

// After the last page read by TIFFReadDirectory: a chain that goes on to a directory
// that cannot be read is a file cut short or damaged, not a stack of fewer pages.
void CheckChainEnds(TIFF* t, const std::string& fn, int pages, const ErrorSink& sink) {
    if (!TIFFLastDirectory(t))
        Fail(fn,
             "cut short or damaged after page " + std::to_string(pages) +
                 ": the directory of page " + std::to_string(pages + 1) + " cannot be read",
             sink);
}

// A slice of a folder or pattern is one page: a stack among them would lose its others.
void CheckOnePage(TIFF* t, const std::string& fn, const ErrorSink& sink) {
    if (!TIFFLastDirectory(t))
        Fail(fn,
             "holds more than one page: a slice of a folder or pattern is a single page "
             "(give a stack as its own file)",
             sink);
}

// The sample format tag for a container's type, used when writing; the bit count is taken from
// sizeof(T) separately.
template <class T>
constexpr std::uint16_t FormatOf() {
    if constexpr (std::floating_point<T>) return SAMPLEFORMAT_IEEEFP;
    if constexpr (std::signed_integral<T>) return SAMPLEFORMAT_INT;
    return SAMPLEFORMAT_UINT;
}

// Reads rows [y0, y1) of the current page, slice z, into out, W samples a row. Only an
// uncompressed page is entered at any row: the codecs decode a strip from its start.
template <class T>
void ReadPageRows(TIFF* t, const PageFormat& f, T* out, std::uint32_t y0, std::uint32_t y1,
                  std::int64_t z, const std::string& fn, const ErrorSink& sink) {
    // An empty range reads nothing and leaves out untouched.
    if (y0 >= y1) return;
    // libtiff gives the size of a stored row, which for 1-bit samples is less than W bytes, so
    // rows go through this buffer before they reach out.
    std::vector<unsigned char> line(static_cast<std::size_t>(TIFFScanlineSize64(t)));
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint32_t rowsPerStrip = f.H;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    std::uint32_t first = y0;
    // Steps back to the start of the strip that holds y0. With 32 rows a strip and y0 = 70, 70 %
    // 32 is 6, so decoding starts at row 64. A strip height above y0, as in a page of one strip,
    // gives row 0.
    if (compression != COMPRESSION_NONE && rowsPerStrip > 0) first = y0 - y0 % rowsPerStrip;
    for (std::uint32_t y = first; y < y1; ++y) {
        if (TIFFReadScanline(t, line.data(), y, 0) < 0)
            Fail(fn, "cannot read row " + std::to_string(y) + " of page " + std::to_string(z + 1),
                 sink);
        // Rows 64 to 69 of that example are decoded only to bring the codec to row 70.
        if (y < y0) continue;
        // out receives the range from its own start: row y0 lands at offset 0, not at y0 * W.
        T* row = out + static_cast<std::int64_t>(y - y0) * f.W;
        if (f.bits == 1) {
            // The leftmost pixel is the highest bit of a byte: x = 10 is in byte 1, shifted right
            // by 7 - 2 = 5. The samples become 0 or 1, not 0 or 255.
            for (std::uint32_t x = 0; x < f.W; ++x)
                row[x] = static_cast<T>((line[x >> 3] >> (7 - (x & 7))) & 1);
        } else {
            // The bytes are copied as they are, so T must have exactly the page's bit width;
            // libtiff has already put them in the machine's byte order.
            std::memcpy(row, line.data(), sizeof(T) * f.W);
        }
    }
}

// Reads the current page into slice z of v.
template <class T>
void ReadPage(TIFF* t, const PageFormat& f, Volume<T>& v, std::int64_t z, const std::string& fn,
              const ErrorSink& sink) {
    // Slice z begins after z whole planes: for W = 4, H = 3 and z = 2 at sample 24.
    ReadPageRows(t, f, v.data() + z * v.W * v.H, 0, f.H, z, fn, sink);
}

template <class T>
Raster ReadPagesAs(const std::vector<std::string>& files, bool eachFileOnePage,
                   const PageFormat& first, std::int64_t Z, bool image2D) {
    Raster r = MakeRaster<T>(first.W, first.H, Z, image2D);
    auto& v = std::get<Volume<T>>(r.voxels);
    std::int64_t z = 0;
    for (const std::string& fn : files) {
        ErrorSink sink;
        TiffHandle t = Open(fn, "r", sink);
        int page = 0;
        do {
            // The pages were counted before the volume was made: a file that holds more
            // now (or a chain that reads otherwise the second time) is not written past it.
            if (z >= Z) Fail(fn, "holds more pages than its directories counted", sink);
            const PageFormat f = ReadPageFormat(t.get(), fn, page);
            if (!(f == first))
                throw FormatError(fn + ", page " + std::to_string(page + 1) +
                                  ": size or sample type differs from the first slice");
            ReadPage(t.get(), f, v, z++, fn, sink);
            ++page;
        } while (!eachFileOnePage && TIFFReadDirectory(t.get()));
        if (eachFileOnePage)
            CheckOnePage(t.get(), fn, sink);
        else
            CheckChainEnds(t.get(), fn, page, sink);
    }
    if (z != Z)
        throw FormatError(files.back() + ": holds " + std::to_string(z) + " pages of the " +
                          std::to_string(Z) + " its directories counted");
    return r;
}

Raster ReadPages(const std::vector<std::string>& files, bool eachFileOnePage, const PageFormat& f,
                 std::int64_t Z, bool image2D) {
    const bool isInt = f.format == SAMPLEFORMAT_INT;
    // Turns the run-time format into a template argument. ReadPageFormat lets through 1, 8, 16, 32
    // and 64 bits, so default means 64; a width accepted there needs a case here and in
    // SampleTypeOf.
    switch (f.bits) {
        case 1:
            return ReadPagesAs<std::uint8_t>(files, eachFileOnePage, f, Z, image2D);
        case 8:
            return isInt ? ReadPagesAs<std::int8_t>(files, eachFileOnePage, f, Z, image2D)
                         : ReadPagesAs<std::uint8_t>(files, eachFileOnePage, f, Z, image2D);
        case 16:
            return isInt ? ReadPagesAs<std::int16_t>(files, eachFileOnePage, f, Z, image2D)
                         : ReadPagesAs<std::uint16_t>(files, eachFileOnePage, f, Z, image2D);
        case 32:
            if (f.format == SAMPLEFORMAT_IEEEFP)
                return ReadPagesAs<float>(files, eachFileOnePage, f, Z, image2D);
            return isInt ? ReadPagesAs<std::int32_t>(files, eachFileOnePage, f, Z, image2D)
                         : ReadPagesAs<std::uint32_t>(files, eachFileOnePage, f, Z, image2D);
        default:
            if (f.format == SAMPLEFORMAT_IEEEFP)
                return ReadPagesAs<double>(files, eachFileOnePage, f, Z, image2D);
            return isInt ? ReadPagesAs<std::int64_t>(files, eachFileOnePage, f, Z, image2D)
                         : ReadPagesAs<std::uint64_t>(files, eachFileOnePage, f, Z, image2D);
    }
}

// Must agree with ReadPages, so that a probe names the sample type a full read would give; 1-bit
// pages are u8 in both.
SampleType SampleTypeOf(const PageFormat& f) {
    const bool isInt = f.format == SAMPLEFORMAT_INT, isReal = f.format == SAMPLEFORMAT_IEEEFP;
    switch (f.bits) {
        case 1:
            return SampleType::U8;
        case 8:
            return isInt ? SampleType::I8 : SampleType::U8;
        case 16:
            return isInt ? SampleType::I16 : SampleType::U16;
        case 32:
            return isReal ? SampleType::F32 : isInt ? SampleType::I32 : SampleType::U32;
        default:
            return isReal ? SampleType::F64 : isInt ? SampleType::I64 : SampleType::U64;
    }
}

ImageShape ShapeOf(const PageFormat& f, std::int64_t Z, bool image2D, ImageKind kind) {
    ImageShape shape;
    shape.kind = kind;
    shape.W = f.W;
    shape.H = f.H;
    shape.Z = Z;
    shape.is2D = image2D;
    shape.sample = SampleTypeOf(f);
    // Keeps the width in the file, which sample alone does not tell: a 1-bit page has storedBits 1
    // and sample U8.
    shape.storedBits = f.bits;
    return shape;
}

[[noreturn]] void Differs(const std::string& fn, int page) {
    throw FormatError(fn + ", page " + std::to_string(page + 1) +
                      ": size or sample type differs from the first slice");
}

// The pages of an open file, from its first directory (current) to the end of its
// chain, each checked against the first; the chain's count is not trusted alone (a cut
// or damaged chain counts otherwise than it reads). Leaves the last page current.
std::int64_t CountPages(TIFF* t, const PageFormat& first, const std::string& fn, ErrorSink& sink) {
    // The chain counted by its links alone, before it is read page by page: a damaged
    // chain counts otherwise than it reads.
    const std::int64_t counted = TIFFNumberOfDirectories(t);
    if (!TIFFSetDirectory(t, 0)) Fail(fn, "cannot read page 1", sink);
    std::int64_t pages = 1;
    // The end of the chain is silent; a directory that cannot be read, or read only in
    // part (its link to the next page cut off), is not.
    sink.message.clear();
    for (;;) {
        const bool more = TIFFReadDirectory(t) != 0;
        if (!sink.message.empty()) break;
        if (!more) break;
        if (pages >= std::numeric_limits<tdir_t>::max())
            Fail(fn, "holds more pages than a TIFF file can count", sink);
        if (!(ReadPageFormat(t, fn, static_cast<int>(pages)) == first))
            Differs(fn, static_cast<int>(pages));
        ++pages;
    }
    if (!sink.message.empty())
        Fail(fn,
             "cut short or damaged after page " + std::to_string(pages) +
                 ": the directory of page " + std::to_string(pages + 1) + " cannot be read",
             sink);
    CheckChainEnds(t, fn, static_cast<int>(pages), sink);
    if (pages != counted)
        Fail(fn,
             "damaged: its chain of directories counts " + std::to_string(counted) +
                 " pages, and " + std::to_string(pages) + " are read",
             sink);
    return pages;
}

// Opened to read what a probe or a box needs: the offsets and sizes of the strips are
// read when a strip is, not with the page's directory (a big page has many).
constexpr const char* kHeadersOnDemand = "rO";

// The first page's format of a file.
PageFormat FirstPageFormat(const std::string& fn) {
    ErrorSink sink;
    TiffHandle t = Open(fn, kHeadersOnDemand, sink);
    const PageFormat f = ReadPageFormat(t.get(), fn, 0);
    CheckOnePage(t.get(), fn, sink);
    return f;
}

// The slices are shown as their first is (as ReadTiffSlices reads them).
bool FirstSliceMinIsWhite(const std::vector<std::string>& files) {
    ErrorSink sink;
    TiffHandle t = Open(files.front(), kHeadersOnDemand, sink);
    return MinIsWhite(t.get());
}

// Reads rows [y0, y1) of the current page, slice z, checked against the first page's
// format, into the raster of rows and hands it on.
void HandRows(TIFF* t, const PageFormat& first, int page, std::int64_t z, const RowBox& box,
              Raster& rows, const PlaneRows& each, const std::string& fn, const ErrorSink& sink) {
    // Checked before reading, because the rows raster was sized and typed from the first page.
    if (!(ReadPageFormat(t, fn, page) == first)) Differs(fn, page);
    // The alternative held by rows supplies T. It fits the page because RowsRaster chose it from
    // the same first format.
    std::visit(
        [&](auto& v) {
            // The narrowing is sound only for a box inside the image, so callers run CheckBoxFits
            // first.
            ReadPageRows(t, first, v.data(), static_cast<std::uint32_t>(box.y0),
                         static_cast<std::uint32_t>(box.y1), z, fn, sink);
        },
        rows.voxels);
    // rows is filled again for the next plane, so a callback that keeps samples must copy them.
    each(z, rows);
}

// Room for one plane of the box: the full width, box.Rows() high and one deep. The lambda receives
// a tag object whose member type is the sample type.
Raster RowsRaster(const PageFormat& f, const RowBox& box, bool image2D) {
    return WithSampleType(SampleTypeOf(f), [&](auto type) {
        return MakeRaster<typename decltype(type)::type>(f.W, box.Rows(), 1, image2D);
    });
}

template <class T>
void WritePages(const Volume<T>& v, const std::string& fn) {
    // Counted in 64 bits, as a volume may pass 4 GB: 1000 x 1000 x 1000 u32 samples make
    // 4,000,000,000 bytes and get "w8", BigTIFF, while the same volume in u8 stays classic.
    const std::int64_t bytes = v.size() * static_cast<std::int64_t>(sizeof(T));
    ErrorSink sink;
    // Classic TIFF addresses 4 GB; leave room for the directories.
    TiffHandle t = Open(fn, bytes > 3'900'000'000LL ? "w8" : "w", sink);
    const bool stack = v.Z > 1;
    // The tags are set anew for each page, because TIFFWriteDirectory leaves an empty directory
    // behind it.
    for (std::int64_t z = 0; z < v.Z; ++z) {
        TIFFSetField(t.get(), TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(v.W));
        TIFFSetField(t.get(), TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(v.H));
        TIFFSetField(t.get(), TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(8 * sizeof(T)));
        TIFFSetField(t.get(), TIFFTAG_SAMPLEFORMAT, FormatOf<T>());
        TIFFSetField(t.get(), TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(1));
        TIFFSetField(t.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t.get(), TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        // Passing 0 lets libtiff choose the strip height. It works that out from the row size, so
        // the width, bits and samples per pixel must be set before.
        TIFFSetField(t.get(), TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t.get(), 0));
        // A single image carries no page tags; they mark the pages of a stack.
        if (stack) {
            TIFFSetField(t.get(), TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(t.get(), TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(z),
                         static_cast<std::uint16_t>(v.Z));
        }
        std::vector<T> row(static_cast<std::size_t>(v.W));
        for (std::int64_t y = 0; y < v.H; ++y) {
            // Rows of all slices lie in one block: slice 1, row 2 of a volume with H = 3 is row 5
            // overall.
            const T* src = v.data() + (z * v.H + y) * v.W;
            std::copy(src, src + v.W, row.begin());  // libtiff may encode in place
            if (TIFFWriteScanline(t.get(), row.data(), static_cast<std::uint32_t>(y), 0) < 0)
                Fail(fn, "cannot write page " + std::to_string(z + 1), sink);
        }
        // Finishes the page and starts the next one, so it must follow the last row.
        if (!TIFFWriteDirectory(t.get()))
            Fail(fn, "cannot write page " + std::to_string(z + 1), sink);
    }
    if (v.Z == 0) throw FormatError(fn + ": a TIFF file needs at least one page");
}

}  // namespace

Raster ReadTiffStack(const std::string& fn) {
    ErrorSink sink;
    TiffHandle t = Open(fn, "r", sink);
    const PageFormat first = ReadPageFormat(t.get(), fn, 0);
    const bool minIsWhite = MinIsWhite(t.get());
    const std::int64_t Z = CountPages(t.get(), first, fn, sink);
    t.reset();
    Raster r = ReadPages({fn}, false, first, Z, Z == 1);
    r.minIsWhite = minIsWhite;
    return r;
}

Raster ReadTiffSlices(const std::vector<std::string>& files) {
    if (files.empty()) throw FormatError("no TIFF slices found");
    ErrorSink sink;
    TiffHandle t = Open(files.front(), "r", sink);
    const PageFormat first = ReadPageFormat(t.get(), files.front(), 0);
    const bool minIsWhite = MinIsWhite(t.get());
    t.reset();
    // Z is the number of files and true limits each to its first page, so the two agree. The
    // raster is a volume even for one file.
    Raster r = ReadPages(files, true, first, static_cast<std::int64_t>(files.size()), false);
    r.minIsWhite = minIsWhite;
    return r;
}

ImageShape ProbeTiffStack(const std::string& fn) {
    ErrorSink sink;
    TiffHandle t = Open(fn, kHeadersOnDemand, sink);
    const PageFormat first = ReadPageFormat(t.get(), fn, 0);
    const bool minIsWhite = MinIsWhite(t.get());
    const std::int64_t Z = CountPages(t.get(), first, fn, sink);
    ImageShape shape = ShapeOf(first, Z, Z == 1, ImageKind::Tiff);
    shape.minIsWhite = minIsWhite;
    return shape;
}

ImageShape ProbeTiffSlices(const std::vector<std::string>& files) {
    if (files.empty()) throw FormatError("no TIFF slices found");
    const PageFormat first = FirstPageFormat(files.front());
    for (std::size_t i = 1; i < files.size(); ++i)
        if (!(FirstPageFormat(files[i]) == first)) Differs(files[i], 0);
    ImageShape shape =
        ShapeOf(first, static_cast<std::int64_t>(files.size()), false, ImageKind::Slices);
    shape.minIsWhite = FirstSliceMinIsWhite(files);
    return shape;
}

ImageShape ReadTiffStackBox(const std::string& fn, const RowBox& box, const PlaneRows& each) {
    ErrorSink sink;
    TiffHandle t = Open(fn, kHeadersOnDemand, sink);
    const PageFormat first = ReadPageFormat(t.get(), fn, 0);
    const bool minIsWhite = MinIsWhite(t.get());
    // Every process counts the whole chain, so that a cut stack is refused by all alike.
    const std::int64_t Z = CountPages(t.get(), first, fn, sink);
    ImageShape shape = ShapeOf(first, Z, Z == 1, ImageKind::Tiff);
    shape.minIsWhite = minIsWhite;
    CheckBoxFits(fn, box, shape.W, shape.H, shape.Z);
    if (box.Planes() == 0) return shape;
    // Setting a directory follows the chain of pages without reading those before it.
    if (!TIFFSetDirectory(t.get(), static_cast<tdir_t>(box.z0)))
        Fail(fn, "cannot read page " + std::to_string(box.z0 + 1), sink);
    Raster rows = RowsRaster(first, box, shape.is2D);
    for (std::int64_t z = box.z0; z < box.z1; ++z) {
        if (z > box.z0 && !TIFFReadDirectory(t.get()))
            Fail(fn, "cannot read page " + std::to_string(z + 1), sink);
        HandRows(t.get(), first, static_cast<int>(z), z, box, rows, each, fn, sink);
    }
    return shape;
}

ImageShape ReadTiffSlicesBox(const std::vector<std::string>& files, const RowBox& box,
                             const PlaneRows& each) {
    if (files.empty()) throw FormatError("no TIFF slices found");
    const PageFormat first = FirstPageFormat(files.front());
    ImageShape shape =
        ShapeOf(first, static_cast<std::int64_t>(files.size()), false, ImageKind::Slices);
    shape.minIsWhite = FirstSliceMinIsWhite(files);
    CheckBoxFits(files.front(), box, shape.W, shape.H, shape.Z);
    Raster rows = RowsRaster(first, box, false);
    for (std::int64_t z = box.z0; z < box.z1; ++z) {
        const std::string& fn = files[static_cast<std::size_t>(z)];
        ErrorSink sink;
        TiffHandle t = Open(fn, kHeadersOnDemand, sink);
        CheckOnePage(t.get(), fn, sink);
        HandRows(t.get(), first, 0, z, box, rows, each, fn, sink);
    }
    return shape;
}

void WriteTiffStack(const Raster& r, const std::string& fn) {
    // The container held by the raster fixes T and with it the bits and format written. minIsWhite
    // is not passed on, so the pages are tagged MinIsBlack whatever the source was.
    std::visit([&](const auto& v) { WritePages(v, fn); }, r.voxels);
}

}  // namespace tort::formats
