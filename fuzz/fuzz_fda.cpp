// The .fda readers on arbitrary bytes: every element type, image and volume, with and
// without the header, and the type probe. Besides the sanitizers, each result is
// checked against the file: an accepted file holds exactly what its header announces,
// and a refused one leaves the container as it was.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "fuzz/input_file.hpp"
#include "image/fda.hpp"

namespace {

using tort::fuzz::InputFile;

// Returns the 32-bit header word at a position counted in words, or 0 when the input ends before
// that word is complete: index 2 needs at least 12 bytes.
std::int32_t HeaderInt(const std::uint8_t* data, std::size_t size, std::size_t index) {
    std::int32_t v = 0;
    if (size >= 4 * (index + 1)) std::memcpy(&v, data + 4 * index, 4);
    return v;
}

// Expects the colour planes one after another behind the 12-byte header, red, green, then blue.
// The caller must first have checked that three whole planes fit in the input, since nothing here
// bounds the reads.
void CheckGreyFromRgb(const std::uint8_t* data, const tort::Image<unsigned char>& R) {
    const std::int64_t plane = R.size();
    const std::uint8_t* red = data + 12;
    for (std::int64_t i = 0; i < plane; ++i) {
        // The sum is formed in int, so it can reach 765 without wrapping, and the division
        // truncates: 255, 255 and 254 add up to 764 and give 254.
        const int sum = red[i] + red[plane + i] + red[2 * plane + i];
        TORT_FUZZ_CHECK(R.Data[i] == sum / 3);
    }
}

template <class T>
void FuzzImage(const InputFile& file, const std::uint8_t* data, std::size_t size) {
    // Starts from a 2 x 2 image so that a refusal can be recognised: the buffer address and both
    // dimensions must still be the ones set here.
    tort::Image<T> R(2, 2);
    const T* before = R.data();
    if (!tort::ReadFdaImage(file.Path(), R)) {
        TORT_FUZZ_CHECK(R.data() == before && R.W == 2 && R.H == 2);
        return;
    }
    const std::int32_t code = HeaderInt(data, size, 0);
    TORT_FUZZ_CHECK(R.W == HeaderInt(data, size, 1) && R.H == HeaderInt(data, size, 2));
    TORT_FUZZ_CHECK(R.W >= 0 && R.H >= 0);
    if (code == tort::fda::kImageRgb) {
        // A colour file may be accepted only into an 8-bit image; for the other element types,
        // success with this code is itself a failure.
        TORT_FUZZ_CHECK((std::is_same_v<T, unsigned char>));
        TORT_FUZZ_CHECK(12 + 3 * static_cast<std::uint64_t>(R.size()) <= size);
        // The compile-time test is required because the helper takes only an 8-bit image; a plain
        // if would not compile for the other element types.
        if constexpr (std::is_same_v<T, unsigned char>) CheckGreyFromRgb(data, R);
        return;
    }
    TORT_FUZZ_CHECK(code == tort::fda::ImageCode<T>());
    const std::uint64_t bytes = static_cast<std::uint64_t>(R.size()) * sizeof(T);
    TORT_FUZZ_CHECK(12 + bytes <= size);
    // The size test above keeps this comparison inside the input, and an empty image skips it
    // because its data pointer may be null.
    TORT_FUZZ_CHECK(bytes == 0 || std::memcmp(R.data(), data + 12, bytes) == 0);
}

template <class T>
void FuzzVolume(const InputFile& file, const std::uint8_t* data, std::size_t size) {
    tort::Volume<T> R(2, 2, 2);
    const T* before = R.data();
    if (!tort::ReadFdaVolume(file.Path(), R, true)) {
        TORT_FUZZ_CHECK(R.data() == before && R.W == 2 && R.H == 2 && R.Z == 2);
    } else {
        TORT_FUZZ_CHECK(HeaderInt(data, size, 0) == tort::fda::VolumeCode<T>());
        TORT_FUZZ_CHECK(R.W == HeaderInt(data, size, 1) && R.H == HeaderInt(data, size, 2) &&
                        R.Z == HeaderInt(data, size, 3));
        const std::uint64_t bytes = static_cast<std::uint64_t>(R.size()) * sizeof(T);
        TORT_FUZZ_CHECK(16 + bytes <= size);
        TORT_FUZZ_CHECK(bytes == 0 || std::memcmp(R.data(), data + 16, bytes) == 0);
    }

    // Headerless: the container's own dimensions say how much to read.
    tort::Volume<T> raw(3, 2, 2);
    // 3 x 2 x 2 gives 12 elements, so 12 bytes for 8-bit data and 96 for double.
    const std::size_t rawBytes = 12 * sizeof(T);
    const bool ok = tort::ReadFdaVolume(file.Path(), raw, false);
    // Length alone decides here: a longer file is accepted and its extra bytes are ignored, while
    // one byte too few must be refused.
    TORT_FUZZ_CHECK(ok == (size >= rawBytes));
    TORT_FUZZ_CHECK(raw.W == 3 && raw.H == 2 && raw.Z == 2);
    if (ok) TORT_FUZZ_CHECK(std::memcmp(raw.data(), data, rawBytes) == 0);
}

template <class T>
void FuzzType(const InputFile& file, const std::uint8_t* data, std::size_t size) {
    FuzzImage<T>(file, data, size);
    FuzzVolume<T>(file, data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const InputFile file(data, size);
    TORT_FUZZ_CHECK(tort::FdaCode(file.Path()) == (size >= 4 ? HeaderInt(data, size, 0) : 0));
    FuzzType<unsigned char>(file, data, size);
    FuzzType<std::int32_t>(file, data, size);
    FuzzType<float>(file, data, size);
    FuzzType<double>(file, data, size);
    return 0;
}
