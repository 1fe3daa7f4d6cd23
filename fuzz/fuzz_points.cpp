// The starting-point reader on arbitrary text, with the delimiter and the crop the run
// uses. Its outcome is compared with a plain reference reading of the same bytes: the
// lines (LF, CR, CR LF, byte-order mark), three fields per line, 32-bit integers with
// blanks around them, and each point inside the cropped volume.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/input_file.hpp"
#include "fuzz/reference_int.hpp"
#include "image/points_file.hpp"

namespace {

using tort::fuzz::InputFile;
using tort::fuzz::ReferenceInt;

constexpr std::int32_t kMinX = 1, kMinY = 2, kMinZ = 0;
constexpr std::int32_t kW = 20, kH = 30, kZ = 8;

std::vector<std::string_view> ReferenceLines(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            lines.push_back(text);
            break;
        }
        lines.push_back(text.substr(0, end));
        const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (crlf ? 2 : 1));
    }
    return lines;
}

// The points of the file as indices of the cropped volume, or nothing when the reader
// must refuse it.
std::optional<std::vector<std::int64_t>> ReferenceIndices(std::string_view text) {
    std::vector<std::int64_t> indices;
    for (const std::string_view line : ReferenceLines(text)) {
        std::int64_t c[3];
        std::size_t start = 0;
        for (int k = 0; k < 3; ++k) {
            const std::size_t end = k < 2 ? line.find(';', start) : line.size();
            if (end == std::string_view::npos) return std::nullopt;
            const std::string_view field = line.substr(start, end - start);
            if (k == 2 && field.find(';') != std::string_view::npos) return std::nullopt;
            const auto v = ReferenceInt(field);
            if (!v) return std::nullopt;
            c[k] = *v;
            start = end + 1;
        }
        const std::int64_t x = c[0] - kMinX, y = c[1] - kMinY, z = c[2] - kMinZ;
        if (x < 0 || x >= kW || y < 0 || y >= kH || z < 0 || z >= kZ) return std::nullopt;
        indices.push_back((z * kH + y) * kW + x);
    }
    return indices;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tort::fuzz::SilenceStdout();
    return 0;
}

// The file always exists here, so no exception may leave the reader: one that does
// ends the run and is reported as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const InputFile file(data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::int32_t lineNb = -1;
    TORT_FUZZ_CHECK(tort::CountLines(file.Path(), lineNb));
    TORT_FUZZ_CHECK(static_cast<std::size_t>(lineNb) == ReferenceLines(text).size());

    const auto read = tort::ReadPointIndices(
        file.Path(), ";", {.minX = kMinX, .minY = kMinY, .minZ = kMinZ, .W = kW, .H = kH, .Z = kZ});
    const auto expected = ReferenceIndices(text);
    TORT_FUZZ_CHECK(read.ok() == expected.has_value());
    if (!read.ok()) return 0;
    TORT_FUZZ_CHECK(*read == *expected);
    for (const std::int64_t u : *read) {
        std::int32_t x = -1, y = -1, z = -1;
        tort::VoxelCoordinates(x, y, z, kW, kH, kZ, u);
        TORT_FUZZ_CHECK(x >= 0 && x < kW && y >= 0 && y < kH && z >= 0 && z < kZ);
        TORT_FUZZ_CHECK((z * kH + y) * kW + x == u);
    }
    return 0;
}
