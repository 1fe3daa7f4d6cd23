/*
 * Turns a finished .fda file into a TIFF in one forward pass: the place of the elements is worked
 * out first, then the header, description, resolutions and page directories are built in memory
 * and written, and the elements are streamed after them. The layout arithmetic and the bytes put
 * into the head must agree, so a change to the tags or their widths has to be made in both. On
 * failure out may already hold part of the file.
 */
#include "formats/map_tiff.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include "common/text.hpp"
#include "image/fda_header.hpp"
#include "platform/files.hpp"

namespace tort::formats {

namespace {

enum TiffType : std::uint16_t { kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kLong8 = 16 };

struct Entry {
    std::uint16_t tag = 0;
    TiffType type = kShort;
    std::uint64_t count = 1;
    std::uint64_t value = 0;  // the value itself, or the offset of the values
};

// Little-endian bytes of a number of n bytes.
void Put(std::vector<unsigned char>& out, std::uint64_t v, int n) {
    // Lowest byte first whatever the host's own order: 258 in two bytes gives 2, 1. Bits above n
    // bytes are dropped.
    for (int i = 0; i < n; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// 1 / size as a fraction of 32-bit numbers (pixels per unit), exact for sizes of up to six
// decimals within the range.
std::pair<std::uint32_t, std::uint32_t> PixelsPerUnit(double size) {
    std::uint64_t num = 1'000'000, den = static_cast<std::uint64_t>(std::llround(size * 1e6));
    // Both numbers must fit 32 bits, so a large size gives up digits of the numerator: 5000 starts
    // as 1000000/5000000000, becomes 100000/500000000 and reduces to 1/5000.
    while (den > 0xFFFFFFFFULL) {
        num = std::max<std::uint64_t>(num / 10, 1);
        den = static_cast<std::uint64_t>(std::llround(size * static_cast<double>(num)));
    }
    // A size that rounds to zero millionths would otherwise give a fraction with denominator 0.
    if (den == 0) den = 1;
    const std::uint64_t g = std::gcd(num, den);
    return {static_cast<std::uint32_t>(num / g), static_cast<std::uint32_t>(den / g)};
}

std::string Description(std::int64_t Z, bool volume, const TiffScale& s) {
    std::string d = "ImageJ=1.11a\n";
    // Page count and spacing are written only for a stack, so a volume of one plane is described
    // like an image.
    if (volume && Z > 1)
        d += "images=" + std::to_string(Z) + "\nslices=" + std::to_string(Z) + "\n";
    if (!s.unit.empty()) d += "unit=" + ImageJUnit(s.unit) + "\n";
    if (volume && Z > 1) d += "spacing=" + ExactText(s.sizeZ) + "\nloop=false\n";
    return d;
}

}  // namespace

std::string ImageJUnit(const std::string& unit) {
    return unit == "um" ? "micron" : unit;
}

bool WriteFdaAsTiff(const std::string& fdaPath, std::FILE* out, const TiffScale& scale) {
    const FdaHeader h = ReadFdaHeader(fdaPath);
    // Z is at least 1 from here on, which the unsigned Z - 1 in the layout relies on.
    if (!h.ok() || h.colour() || h.W <= 0 || h.H <= 0 || h.Z <= 0) return false;
    const int digit = h.code % 10;
    const std::uint64_t bytesPer = static_cast<std::uint64_t>(fda::ElementBytes(h.code));
    const std::uint64_t pageBytes = static_cast<std::uint64_t>(h.W * h.H) * bytesPer;
    const std::uint64_t Z = static_cast<std::uint64_t>(h.Z);

    const std::string description = Description(h.Z, h.volume(), scale);
    const std::uint64_t tagsFirst = 15, tagsOther = 14;
    // Classic TIFF addresses 4 GB; BigTIFF beyond, with wider entries.
    const auto layout = [&](bool big) {
        const std::uint64_t header = big ? 16 : 8, entry = big ? 20 : 12, count = big ? 8 : 2,
                            next = big ? 8 : 4;
        // The description with its closing NUL, rounded up to an even length as the head is padded
        // below: 13 characters take 14 bytes, 14 take 16.
        const std::uint64_t text = (description.size() + 1 + 1) / 2 * 2;
        const std::uint64_t ifds =
            (count + tagsFirst * entry + next) + (Z - 1) * (count + tagsOther * entry + next);
        return header + text + 16 + ifds;  // then the pages' elements
    };
    // Judged by the full size in the classic layout; dataAt is then taken from the chosen layout,
    // whose header and directories are larger for BigTIFF.
    const bool big = layout(false) + Z * pageBytes > 0xFFFFFFFFULL;
    const std::uint64_t dataAt = layout(big);

    std::vector<unsigned char> head;
    if (big) {
        head = {'I', 'I', 43, 0, 8, 0, 0, 0};
        Put(head, 0, 8);  // the first directory, patched below
    } else {
        head = {'I', 'I', 42, 0};
        Put(head, 0, 4);
    }
    const std::uint64_t textAt = head.size();
    head.insert(head.end(), description.begin(), description.end());
    head.push_back(0);
    if (head.size() % 2) head.push_back(0);
    const std::uint64_t resolutionAt = head.size();
    const auto [nx, dx] = PixelsPerUnit(scale.sizeX);
    const auto [ny, dy] = PixelsPerUnit(scale.sizeY);
    Put(head, nx, 4);
    Put(head, dx, 4);
    Put(head, ny, 4);
    Put(head, dy, 4);
    // Where the first directory starts.
    const std::uint64_t firstIfd = head.size();
    // Overwrites the zeros put above, at byte 8 of a BigTIFF header and byte 4 of a classic one.
    for (int i = 0; i < (big ? 8 : 4); ++i)
        head[(big ? 8 : 4) + i] = static_cast<unsigned char>(firstIfd >> (8 * i));

    const std::uint16_t sampleFormat = digit == 0 ? 1 : digit == 1 ? 2 : 3;
    for (std::uint64_t z = 0; z < Z; ++z) {
        std::vector<Entry> entries = {
            {254, kLong, 1, 0},
            {256, kLong, 1, static_cast<std::uint64_t>(h.W)},
            {257, kLong, 1, static_cast<std::uint64_t>(h.H)},
            {258, kShort, 1, 8 * bytesPer},
            {259, kShort, 1, 1},  // no compression
            {262, kShort, 1, 1},  // black is the least value
        };
        // TIFF wants entries in increasing tag order, so the description goes in here, between 262
        // and 273. Later pages lack it, hence 14 tags against 15.
        if (z == 0) entries.push_back({270, kAscii, description.size() + 1, textAt});
        entries.push_back({273, big ? kLong8 : kLong, 1, dataAt + z * pageBytes});
        entries.push_back({277, kShort, 1, 1});
        entries.push_back({278, kLong, 1, static_cast<std::uint64_t>(h.H)});
        entries.push_back({279, big ? kLong8 : kLong, 1, pageBytes});
        // A BigTIFF entry holds a fraction itself; a classic one points at it.
        entries.push_back({282, kRational, 1, big ? nx | std::uint64_t{dx} << 32 : resolutionAt});
        entries.push_back(
            {283, kRational, 1, big ? ny | std::uint64_t{dy} << 32 : resolutionAt + 8});
        entries.push_back({296, kShort, 1, 1});  // the unit is the description's
        entries.push_back({339, kShort, 1, sampleFormat});
        Put(head, entries.size(), big ? 8 : 2);
        for (const Entry& e : entries) {
            Put(head, e.tag, 2);
            Put(head, e.type, 2);
            Put(head, e.count, big ? 8 : 4);
            // A short value sits in the first bytes of the field, the rest zero.
            Put(head, e.value, big ? 8 : 4);
        }
        // The directories lie back to back, so the next begins right after this one's link. A link
        // of zero ends the chain.
        const std::uint64_t end = head.size() + (big ? 8 : 4);
        Put(head, z + 1 < Z ? end : 0, big ? 8 : 4);
    }
    // The strip offsets already written rest on dataAt, so a head of another length would make the
    // pages point at the wrong bytes.
    if (head.size() != dataAt) return false;
    if (std::fwrite(head.data(), 1, head.size(), out) != head.size()) return false;

    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(platform::OpenFile(fdaPath, "rb"),
                                                             std::fclose);
    if (!in || std::fseek(in.get(), static_cast<long>(fda::HeaderBytes(h.code)), SEEK_SET) != 0)
        return false;
    std::vector<unsigned char> block(std::size_t{1} << 22);
    for (std::uint64_t left = Z * pageBytes; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        if (std::fread(block.data(), 1, n, in.get()) != n) return false;
        if (std::fwrite(block.data(), 1, n, out) != n) return false;
        left -= n;
    }
    return true;
}

}  // namespace tort::formats
