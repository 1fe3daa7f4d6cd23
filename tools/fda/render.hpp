// Rendering of one plane of a map as a colour picture with a title and a colour bar
// with a label and ticks.
//
// The planes are the program's preview planes (tortuosity/preview_plane.hpp), drawn as a
// reader expects: the earlier of their two axes in x, y, z across, each voxel to its
// size's aspect, lengths (or voxel indices) marked along both and each axis named.
// Values run through a colour table over a value range; the preview markers and 0 get
// fixed colours of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/fda/drawing.hpp"
#include "tools/fda/lut.hpp"
#include "tools/fda/png_io.hpp"
#include "tools/fda/raster.hpp"

namespace tort::fdatool {

// Fixed colours: 0 (outside the phase or never reached in a mean map) a pale blue-grey
// that no colour table produces (neither viridis nor magma has it, and it is no grey),
// values that are not numbers or infinite black, the outside-phase marker white, the
// unreached marker red.
constexpr Rgb kZeroColour = {188, 205, 226};
constexpr Rgb kNotFiniteColour = {0, 0, 0};
constexpr Rgb kOutsideColour = {255, 255, 255};
constexpr Rgb kUnreachedColour = {255, 0, 0};

// A plane of values: W columns, H rows, row after row; the axes its columns and rows
// run along ("x", "y", "z"; none drawn when empty).
struct Plane {
    std::int64_t W = 0, H = 0;
    std::vector<double> values;
    std::string colAxis, rowAxis;
};

// The plane `index` normal to `axis` (0: constant z, x across and y down; 1: constant y,
// x across and z down; 2: constant x, y across and z down); a 2D image is its own plane
// whatever the axis and index. Throws ToolError for an axis or plane out of range.
Plane ExtractPlane(const Raster& r, int axis, std::int64_t index);

// The middle plane along the axis.
std::int64_t MiddlePlane(const Raster& r, int axis);

// True for 0, the two markers (in double or single precision) and non-finite values:
// the values drawn in fixed colours and left out of the automatic range.
bool IsSpecialValue(double v);

// A class of a map of classes: its value, name and colour.
struct ClassColour {
    double value = 0;
    std::string name;
    Rgb colour{};
};

// The classes of the maps of the parts along an axis (parts_<axis>.fda): 0 solid, 1
// through, 2 blind from plane 0, 3 blind from the last plane, 4 isolated, in colours a
// reader tells apart.
std::vector<ClassColour> PartClasses();

struct RenderOptions {
    Lut lut = Lut::Viridis;
    std::optional<double> lo, hi;  // both or neither; default from the plane's values
    int scale = 0;                 // pixels of the shorter voxel side; 0: from the plane's size
    std::string title;             // above the picture; none when empty
    // Lines under the title: what was measured (sample, phase, steps, voxel size).
    std::vector<std::string> subtitle;
    std::string barLabel = "value";
    // The size of a voxel along the plane's columns and rows (its aspect, and the ticks'
    // lengths), and their unit ("um"; none: the voxel size's own units, or voxel indices
    // when both sizes are 1).
    double sizeCol = 1.0, sizeRow = 1.0;
    std::string unit;
    // A map of classes: each value in its colour, a legend of the names instead of the
    // colour bar (a value of no class is drawn black).
    std::vector<ClassColour> classes;
};

// The nearest-rank percentiles p and q (0 < p < q <= 100) of the plane's values that are
// not special; none when it has none.
std::optional<std::pair<double, double>> PercentileRange(const Plane& plane, double p, double q);

// Where things are in the picture.
struct RenderLayout {
    int scale = 1;                      // pixels of the shorter voxel side
    double scaleCol = 1, scaleRow = 1;  // pixels of a voxel across and down (the aspect)
    int imageW = 0, imageH = 0;         // of the plane's picture
    int imageX = 0, imageY = 0;         // top-left of the plane's first pixel
    int barX = 0, barY = 0, barW = 0, barH = 0;
    int titleY = 0, textH = 0;  // the title's top row and the height of a line of text
    int barLabelY = 0;          // the top row of the label above the bar
    int tickX = 0;              // the first column of the tick marks right of the bar
    double lo = 0, hi = 0;
    std::vector<double> ticks;  // the values marked on the bar, lo first
    // What is marked below the plane and left of it: voxel indices, or lengths in the
    // unit from the centre of voxel 0.
    std::vector<double> colTicks, rowTicks;
};

// The colour of one value over [lo, hi].
Rgb ValueColour(double v, double lo, double hi, Lut lut);

RgbImage RenderPlane(const Plane& plane, const RenderOptions& options,
                     RenderLayout* layout = nullptr);

}  // namespace tort::fdatool
