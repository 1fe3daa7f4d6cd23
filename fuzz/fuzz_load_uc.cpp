// The 8-bit loader on arbitrary bytes. Each result is checked against what the header
// announces: whether the file is accepted at all, its dimensions, the 2D flag and every
// converted value, the latter by a rule written independently of the loader's.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "fuzz/input_file.hpp"
#include "image/fda.hpp"
#include "image/load_uc.hpp"

namespace {

using tort::fuzz::InputFile;

// Z starts at 1 because an image header has no depth field; the size product and the comparison of
// dimensions then work for images and volumes alike.
struct Header {
    std::int32_t code = 0, W = 0, H = 0, Z = 1;
};

// The offset is in bytes. A field that the input does not hold completely reads as 0.
std::int32_t IntAt(const std::uint8_t* data, std::size_t size, std::size_t offset) {
    std::int32_t v = 0;
    if (size >= offset + 4) std::memcpy(&v, data + offset, 4);
    return v;
}

bool Allowed(std::int32_t code) {
    return (code >= 200 && code <= 203) || (code >= 300 && code <= 303);
}

// The last digit of the code selects the element type. Only meaningful for codes that Allowed
// accepts, since the default branch takes every other digit as 4 bytes wide.
std::size_t ElementSize(std::int32_t code) {
    switch (code % 10) {
        case 0:
            return 1;
        case 3:
            return 8;
        default:
            return 4;
    }
}

// Three 32-bit fields precede an image's data, four a volume's.
std::size_t HeaderSize(std::int32_t code) {
    return code / 100 == 2 ? 12 : 16;
}

// Whether the file holds a complete raster of an allowed code.
bool Readable(const Header& h, std::size_t size) {
    // The length is tested against the header first, so that the subtraction in the last line
    // cannot wrap around.
    if (!Allowed(h.code) || size < HeaderSize(h.code)) return false;
    if (h.W < 0 || h.H < 0 || h.Z < 0) return false;
    // Three dimensions below 2^31 and an element size of at most 8 stay below 2^96, so the product
    // cannot overflow in 128 bits. Negative dimensions must be gone by now, as the conversion
    // would turn them into huge values.
    const unsigned __int128 bytes = static_cast<unsigned __int128>(h.W) *
                                    static_cast<unsigned __int128>(h.H) *
                                    static_cast<unsigned __int128>(h.Z) * ElementSize(h.code);
    return bytes <= size - HeaderSize(h.code);
}

// Truncation toward zero, then the low 8 bits; beyond 2^63 every double is a multiple
// of 256. Not a number and the infinities give 0.
unsigned char ExpectedByte(double v) {
    if (!std::isfinite(v)) return 0;
    if (std::fabs(v) >= 0x1p63) return 0;
    // Going through the signed type keeps negative values defined: -1.5 becomes -1 and gives 255,
    // while 300.7 becomes 300 and gives 44.
    return static_cast<unsigned char>(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)) &
                                      0xFF);
}

// Elements are copied out with memcpy because the payload need not be aligned for its type: an
// image's doubles start at byte 12.
unsigned char ExpectedByte(const std::uint8_t* element, std::int32_t code) {
    switch (code % 10) {
        case 0:
            return *element;
        case 1: {
            std::int32_t v;
            std::memcpy(&v, element, 4);
            return static_cast<unsigned char>(static_cast<std::uint32_t>(v) & 0xFF);
        }
        case 2: {
            float v;
            std::memcpy(&v, element, 4);
            return ExpectedByte(static_cast<double>(v));
        }
        default: {
            double v;
            std::memcpy(&v, element, 8);
            return ExpectedByte(v);
        }
    }
}

// Checks one direction only: a type other than the stored one must be refused, but a matching one
// may be refused too, for instance when the data are cut short.
template <class T>
void FuzzStoredType(const InputFile& file, std::int32_t code) {
    const auto loaded = tort::LoadFdaAsVolume<T>(file.Path());
    if (code % 10 != tort::fda::TypeDigit<T>()) TORT_FUZZ_CHECK(!loaded.ok());
    if (loaded.ok()) TORT_FUZZ_CHECK(loaded->is2D == (code / 100 == 2));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tort::fuzz::SilenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const InputFile file(data, size);
    Header h;
    h.code = IntAt(data, size, 0);
    h.W = IntAt(data, size, 4);
    h.H = IntAt(data, size, 8);
    // Read only for volume codes; in an image file these bytes already belong to the pixels.
    if (h.code / 100 == 3) h.Z = IntAt(data, size, 12);

    const auto loaded = tort::LoadFdaAs8Bit(file.Path());
    // Equality tests both directions: refusing a complete file fails just as accepting a truncated
    // one does.
    TORT_FUZZ_CHECK(loaded.ok() == Readable(h, size));
    // Covers inputs shorter than 4 bytes as well, whose code reads as 0.
    if (!Allowed(h.code))
        TORT_FUZZ_CHECK(loaded.refusal().kind == tort::Refusal::Kind::FileTypeNotAllowed);
    if (loaded.ok()) {
        const tort::Volume<unsigned char>& I = loaded->volume;
        TORT_FUZZ_CHECK(loaded->is2D == (h.code / 100 == 2));
        TORT_FUZZ_CHECK(I.W == h.W && I.H == h.H && I.Z == h.Z);
        // Acceptance has been matched with Readable above, so every element read below lies inside
        // the input.
        const std::uint8_t* payload = data + HeaderSize(h.code);
        const std::size_t step = ElementSize(h.code);
        for (std::int64_t i = 0; i < I.size(); ++i)
            TORT_FUZZ_CHECK(I.Data[i] == ExpectedByte(payload + i * step, h.code));
    }

    // The same file is offered to each element type, whatever its code, so mismatched types are
    // exercised too.
    FuzzStoredType<unsigned char>(file, h.code);
    FuzzStoredType<std::int32_t>(file, h.code);
    FuzzStoredType<float>(file, h.code);
    FuzzStoredType<double>(file, h.code);
    return 0;
}
