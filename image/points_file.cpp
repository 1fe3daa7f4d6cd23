/*
 * Reads a text file of points in stages: the whole file into lines, each line into three integers,
 * then each point into an index relative to the crop box. One line parser serves both the table
 * reader and the search for the first faulty line, so they agree on what is malformed. Bad content
 * comes back as a Refusal, while a file that cannot be opened or read throws through the later
 * stages.
 */
#include "image/points_file.hpp"

#include <array>
#include <fstream>
#include <iterator>
#include <limits>

#include "common/text.hpp"
#include "platform/utf8_path.hpp"

namespace tort {

std::vector<std::string> ReadTextLines(const std::string& fileName) {
    // Binary mode keeps the line-end bytes as stored, so the loop below handles them alike on
    // every platform.
    std::ifstream in(platform::NativePath(fileName), std::ios::binary);
    if (!in) throw TextFileError("cannot open '" + fileName + "'");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw TextFileError("cannot read '" + fileName + "'");

    std::size_t pos = 0;
    // The three bytes of a UTF-8 mark would otherwise become part of the first field and stop it
    // from parsing as a number.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;

    std::vector<std::string> lines;
    std::string current;
    while (pos < text.size()) {
        const char c = text[pos++];
        if (c == '\n' || c == '\r') {
            // CR LF is consumed as one line end. Empty lines are kept, so "a\r\n\r\nb" gives "a",
            // "" and "b", and positions in the vector match line numbers in the file.
            if (c == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
            lines.push_back(std::move(current));
            // A moved-from string has an unspecified value; clearing it makes the next line start
            // empty.
            current.clear();
        } else {
            current += c;
        }
    }
    // A last line without its line end still counts; a line end after it adds nothing.
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

// The fields are views into the line, so the text behind it must outlive them. There is always one
// more field than delimiters: "1;2;" gives three, the last empty, and an empty line gives one.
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

// The result is true whenever the function returns; a failure leaves as TextFileError, with lineNb
// unchanged.
bool CountLines(const std::string& FileName, std::int32_t& lineNb) {
    lineNb = static_cast<std::int32_t>(ReadTextLines(FileName).size());
    return true;
}

namespace {

// The three integers of a line, or nothing.
std::optional<std::array<std::int32_t, 3>> PointOfLine(std::string_view line,
                                                       std::string_view delimStr,
                                                       bool& threeFields) {
    const auto fields = SplitFields(line, delimStr);
    // Set before any number is parsed, so an empty result with threeFields true means that a field
    // was not a 32-bit integer. Callers use this to tell the two faults apart.
    threeFields = fields.size() == 3;
    if (!threeFields) return std::nullopt;
    std::array<std::int32_t, 3> p{};
    for (std::size_t c = 0; c < 3; ++c) {
        const auto v = ParseInt32(fields[c]);
        if (!v) return std::nullopt;
        p[c] = *v;
    }
    return p;
}

}  // namespace

std::optional<PointsLineFault> FirstFaultyLine(const std::vector<std::string>& lines,
                                               std::string_view delimStr) {
    for (std::size_t k = 0; k < lines.size(); ++k) {
        bool threeFields = false;
        if (!PointOfLine(lines[k], delimStr, threeFields))
            return PointsLineFault{static_cast<std::int64_t>(k) + 1, lines[k], threeFields};
    }
    return std::nullopt;
}

Checked<Image<std::int32_t>> ReadPointCoordinates(const std::string& fnIN,
                                                  const std::string& delimStr) {
    const std::vector<std::string> lines = ReadTextLines(fnIN);
    const Refusal unreadable{Refusal::Kind::PointsFileUnreadable, fnIN};
    // The table holds three values per line, so the limit is 2147483647 / 3 = 715827882 lines;
    // beyond it the number of coordinates would not fit 32 bits.
    if (lines.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 3))
        return unreadable;
    const auto count = static_cast<std::int32_t>(lines.size());
    Image<std::int32_t> Coord;
    Resize(Coord, 3, count);
    for (std::int32_t k = 0; k < count; ++k) {
        bool threeFields = false;
        const auto p = PointOfLine(lines[static_cast<std::size_t>(k)], delimStr, threeFields);
        // This test must precede the one on p, which is empty for both faults; otherwise a wrong
        // field count would be reported as an unreadable file. A blank line, even at the end of
        // the file, has one field and is refused here.
        if (!threeFields) return Refusal{Refusal::Kind::PointsNotThreeFields, ""};
        if (!p) return unreadable;
        for (std::int32_t c = 0; c < 3; ++c)
            Coord(k, c) = (*p)[static_cast<std::size_t>(c)];
    }
    return Coord;
}

Checked<std::vector<std::int32_t>> IndicesInBox(const Image<std::int32_t>& Coord,
                                                const CropBox& box) {
    const std::int32_t count = Coord.H;
    std::vector<std::int32_t> Index(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        // 64-bit differences: a coordinate near the 32-bit limits must be refused, not wrap.
        const std::int64_t x = static_cast<std::int64_t>(Coord(i, 0)) - box.minX;
        const std::int64_t y = static_cast<std::int64_t>(Coord(i, 1)) - box.minY;
        const std::int64_t z = static_cast<std::int64_t>(Coord(i, 2)) - box.minZ;
        // The offsets are relative to the box's lower corner and the upper bounds are exclusive:
        // with minX = 10 and W = 5, x coordinates 10 to 14 pass and 15 is refused. One point
        // outside refuses the whole table.
        if (x < 0 || x >= box.W || y < 0 || y >= box.H || z < 0 || z >= box.Z)
            return Refusal{Refusal::Kind::PointsOutsideImage, ""};
        Index[static_cast<std::size_t>(i)] =
            static_cast<std::int32_t>((static_cast<std::int64_t>(box.H) * z + y) * box.W + x);
    }
    return Index;
}

Checked<std::vector<std::int32_t>> ReadPointIndices(const std::string& fnIN,
                                                    const std::string& delimStr,
                                                    const CropBox& box) {
    const Checked<Image<std::int32_t>> Coord = ReadPointCoordinates(fnIN, delimStr);
    if (!Coord) return Coord.refusal();
    return IndicesInBox(*Coord, box);
}

}  // namespace tort
