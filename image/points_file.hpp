// Starting-point text files: one voxel per line, "x;y;z", in the coordinates of the
// loaded image; read into linear indices of the cropped volume. Nothing is printed: a
// refused file comes back as a Refusal, a file that cannot be opened or read raises
// TextFileError.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/refusal.hpp"
#include "image/containers.hpp"
#include "image/crop_box.hpp"

namespace tort {

// Raised when a text file cannot be opened; the caller reports it.
class TextFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The lines of a text file: LF, CR and CR LF all end a line, a UTF-8 byte-order mark
// is skipped, the last line needs no line end. Throws TextFileError when the file
// cannot be opened or read.
std::vector<std::string> ReadTextLines(const std::string& fileName);

// Splits at every character of delimStr; consecutive delimiters give empty fields.
std::vector<std::string_view> SplitFields(std::string_view line, std::string_view delimStr);

bool CountLines(const std::string& FileName, std::int32_t& lineNb);

// The first line of a points file that is not three 32-bit integers: its number (from 1),
// its text, and whether it had three fields at all. The refusals below are this line's.
struct PointsLineFault {
    std::int64_t line = 0;
    std::string text;
    bool threeFields = false;
};
std::optional<PointsLineFault> FirstFaultyLine(const std::vector<std::string>& lines,
                                               std::string_view delimStr);

// The coordinates of every line: row k holds x, y, z of line k (Coord(k, c)).
// Refused: PointsNotThreeFields for a line without exactly three fields,
// PointsFileUnreadable (the path) for a field that is not a 32-bit integer or a file
// of more lines than a 32-bit count of coordinates holds.
Checked<Image<std::int32_t>> ReadPointCoordinates(const std::string& fnIN,
                                                  const std::string& delimStr);

// The points of a coordinate table (row k: x, y, z in the image as loaded) as linear
// indices of the cropped volume, in table order; PointsOutsideImage for a point
// outside box.
Checked<std::vector<std::int64_t>> IndicesInBox(const Image<std::int32_t>& Coord,
                                                const CropBox& box);

// The points of a file as linear indices of the cropped volume, in file order.
// Refused as ReadPointCoordinates refuses, and PointsOutsideImage for a point outside box.
Checked<std::vector<std::int64_t>> ReadPointIndices(const std::string& fnIN,
                                                    const std::string& delimStr,
                                                    const CropBox& box);

}  // namespace tort
