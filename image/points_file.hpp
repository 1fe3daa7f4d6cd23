// Starting-point text files: one voxel per line, "x;y;z", in the coordinates of the
// loaded image; read into linear indices of the cropped volume.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "image/containers.hpp"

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

// A decimal 32-bit integer with optional white space around it and an optional sign;
// nothing else (no decimal point, exponent or group separator).
std::optional<std::int32_t> ParseInt32(std::string_view field);

// Splits at every character of delimStr; consecutive delimiters give empty fields.
std::vector<std::string_view> SplitFields(std::string_view line, std::string_view delimStr);

bool GetLinesNumber(const std::string& FileName, std::int32_t& lineNb);

bool LoadTXT_Coord3D(const std::string& fnIN, const std::string& delimStr, std::int32_t& nbStartPts,
                     F2DTModel<std::int32_t>& Coord, const int& sleepTime);

bool LoadTXT_Index3D(const std::string& fnIN, const std::string& delimStr, FDTModel<std::int32_t>& Index,
                     std::int32_t& nbStartPts, const std::int32_t& minX, const std::int32_t& minY,
                     const std::int32_t& minZ, const std::int32_t& W, const std::int32_t& H,
                     const std::int32_t& Z, const int& sleepTime);

// Coordinates of the linear index u in a W x H x Z volume (Z is not needed).
void XYZfromU(std::int32_t& x, std::int32_t& y, std::int32_t& z, std::int32_t W, std::int32_t H,
              std::int32_t Z, std::int32_t u);

}  // namespace tort
