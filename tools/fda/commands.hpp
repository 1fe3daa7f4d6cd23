// The commands of the fda tool. Each throws ToolError on failure; main reports it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/fda/lut.hpp"
#include "tools/fda/raster.hpp"

namespace tort::fdatool {

// Refuses an existing output unless force is set, in which case it is removed first
// (the volume writer never replaces a file).
void PrepareOutput(const std::string& fn, bool force);

// The lines `fda info` prints for one file.
std::vector<std::string> InfoLines(const std::string& fn);

struct StatsOptions {
    bool all = false;  // every voxel, not only the non-zero ones
    int bins = 20;
    std::string png;  // the histogram as a picture too, when not empty
    bool force = false;
};

// The lines `fda stats` prints: what was summarised, count, minimum, maximum, mean,
// standard deviation, percentiles and a text histogram. Writes the picture first.
std::vector<std::string> Stats(const std::string& fn, const StatsOptions& options);

struct ConvertOptions {
    std::optional<ElementType> type;  // of the raw input, or forced on the output
    std::string rawSize;              // "W,H" or "W,H,Z" for raw input
    bool clamp = false;
    bool volume = false;  // give a single-slice source a volume code
    bool force = false;
};

// Formats by extension: .fda, .tif/.tiff, .png, .npy, .raw; a folder or a pattern of
// single-page TIFF slices as input.
void Convert(const std::string& in, const std::string& out, const ConvertOptions& options);

struct ThresholdOptions {
    std::string range;                // "LO..HI": these levels become the phase
    std::optional<std::string> otsu;  // "dark" or "bright": the class of Otsu's threshold
    bool force = false;
};

// Writes 255 where the image's value lies in the range (or in the class Otsu's threshold
// picks), 0 elsewhere, as 8 bits in the format of the output's extension. Returns the
// lines to print: the threshold and the phase's share of the voxels.
std::vector<std::string> Threshold(const std::string& in, const std::string& out,
                                   const ThresholdOptions& options);

struct RenderCommandOptions {
    int axis = 0;
    std::optional<std::int64_t> plane;  // default: the middle plane
    Lut lut = Lut::Viridis;
    std::string range;  // "LO,HI" or empty
    int scale = 0;
    std::optional<std::string> title;  // default: the file name, and axis and plane of a volume
    std::string barLabel;  // default: from the map's name ("mean tortuosity"), else "value"
    bool force = false;
    // "SX,SY,SZ" or one size, with its unit ("1.3um"): the voxel size when the map's run
    // folder (its results.json) does not say it.
    std::string voxelSize;
    // "P,Q": the colour table spans these percentiles of the plane's values.
    std::string percentiles;
    // A map of the classes of the parts along an axis (the default for parts_<axis>.fda).
    bool classes = false;
};

// A map of the parts along an axis is drawn by its classes, a map of the local tortuosity
// over the 1st to 99th percentile of its plane (the inlet's large values would flatten the
// rest), each said in the picture; --range, --percentiles and --classes choose otherwise.
// A map in a run's folder says under its title what was measured (the sample, phase and
// porosity, steps and voxel size, from results.json) and is drawn to the voxel size's
// aspect with lengths in its unit.
void Render(const std::string& in, const std::string& out, const RenderCommandOptions& options);

struct PointsOptions {
    std::int64_t grid = 0;
    std::int64_t random = 0;
    std::uint64_t seed = 0;
    std::optional<int> phase;  // the level of the phase, as the program's --phase
    std::string phaseRange;    // "LO..HI": the levels of the phase, as the program's --phase-range
    bool anywhere = false;     // also in the parts of the phase that touch no face of its box
    bool force = false;
};

// Returns the number of points written.
std::size_t MakePoints(const std::string& in, const std::string& out, const PointsOptions& options);

}  // namespace tort::fdatool
