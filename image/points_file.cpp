#include "image/points_file.hpp"

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "common/console.hpp"
#include "common/text.hpp"

namespace tort {

std::vector<std::string> ReadTextLines(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw TextFileError("cannot open '" + fileName + "'");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw TextFileError("cannot read '" + fileName + "'");

    std::size_t pos = 0;
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;

    std::vector<std::string> lines;
    std::string current;
    while (pos < text.size()) {
        const char c = text[pos++];
        if (c == '\n' || c == '\r') {
            if (c == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
            lines.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    // A last line without its line end still counts; a line end after it adds nothing.
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

namespace {
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

std::optional<std::int32_t> ParseInt32(std::string_view field) {
    std::size_t b = 0, e = field.size();
    while (b < e && IsBlank(field[b])) ++b;
    while (e > b && IsBlank(field[e - 1])) --e;
    if (b == e) return std::nullopt;
    bool negative = false;
    if (field[b] == '+' || field[b] == '-') {
        negative = field[b] == '-';
        ++b;
    }
    if (b == e) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t i = b; i < e; ++i) {
        const char c = field[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1)
            return std::nullopt;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::vector<std::string_view> SplitFields(std::string_view line, std::string_view delimStr) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (delimStr.find(line[i]) != std::string_view::npos) {
            fields.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    fields.push_back(line.substr(start));
    return fields;
}

bool GetLinesNumber(const std::string& FileName, std::int32_t& lineNb) {
    lineNb = static_cast<std::int32_t>(ReadTextLines(FileName).size());
    return true;
}

bool LoadTXT_Coord3D(const std::string& fnIN, const std::string& delimStr, std::int32_t& nbStartPts,
                     F2DTModel<std::int32_t>& Coord, const int& sleepTime) {
    const std::vector<std::string> lines = ReadTextLines(fnIN);
    if (lines.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 3)) {
        ErrorLine(Format("ERROR FILE: PROBLEM TO READ FILE '{0}'", fnIN), sleepTime);
        return false;
    }
    nbStartPts = static_cast<std::int32_t>(lines.size());
    Resize(Coord, 3, nbStartPts);
    for (std::int32_t k = 0; k < nbStartPts; ++k) {
        const auto fields = SplitFields(lines[static_cast<std::size_t>(k)], delimStr);
        if (fields.size() != 3) {
            ErrorLine("ERROR COORDINATES: 3 COORDINATES ARE REQUIRED X;Y;Z", sleepTime);
            return false;
        }
        for (std::int32_t c = 0; c < 3; ++c) {
            const auto v = ParseInt32(fields[static_cast<std::size_t>(c)]);
            if (!v) {
                ErrorLine(Format("ERROR FILE: PROBLEM TO READ FILE '{0}'", fnIN), sleepTime);
                return false;
            }
            Coord(k, c) = *v;
        }
    }
    return true;
}

bool LoadTXT_Index3D(const std::string& fnIN, const std::string& delimStr, FDTModel<std::int32_t>& Index,
                     std::int32_t& nbStartPts, const std::int32_t& minX, const std::int32_t& minY,
                     const std::int32_t& minZ, const std::int32_t& W, const std::int32_t& H,
                     const std::int32_t& Z, const int& sleepTime) {
    F2DTModel<std::int32_t> Coord;
    if (!LoadTXT_Coord3D(fnIN, delimStr, nbStartPts, Coord, sleepTime)) {
        ErrorLine(Format("ERROR TXT FILE: PROBLEM TO READ '{0}'", fnIN), sleepTime);
        return false;
    }
    Resize(Index, nbStartPts);
    for (std::int32_t i = 0; i < nbStartPts; ++i) {
        // 64-bit differences: a coordinate near the 32-bit limits must be refused, not wrap.
        const std::int64_t x = static_cast<std::int64_t>(Coord(i, 0)) - minX;
        const std::int64_t y = static_cast<std::int64_t>(Coord(i, 1)) - minY;
        const std::int64_t z = static_cast<std::int64_t>(Coord(i, 2)) - minZ;
        if (x < 0 || x >= W || y < 0 || y >= H || z < 0 || z >= Z) {
            ErrorLine("ERROR COORDINATES: DO NOT MATCH IMAGE", sleepTime);
            return false;
        }
        Index[i] = static_cast<std::int32_t>((static_cast<std::int64_t>(H) * z + y) * W + x);
    }
    return true;
}

void XYZfromU(std::int32_t& x, std::int32_t& y, std::int32_t& z, std::int32_t W, std::int32_t H,
              std::int32_t /*Z*/, std::int32_t u) {
    const std::int64_t plane = static_cast<std::int64_t>(W) * H;
    const std::int64_t zz = static_cast<std::int64_t>(std::trunc(static_cast<double>(u) / static_cast<double>(plane)));
    const std::int64_t r = u - H * zz * W;
    const std::int64_t yy = static_cast<std::int64_t>(std::trunc(static_cast<double>(r) / static_cast<double>(W)));
    z = static_cast<std::int32_t>(zz);
    y = static_cast<std::int32_t>(yy);
    x = static_cast<std::int32_t>(r - W * yy);
}

}  // namespace tort
