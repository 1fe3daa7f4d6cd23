// The input stage of a run split into slabs of rows (one per process): each process
// reads only rows of the image, first an even share of them to count the levels and find
// the centre and the crop (integer sums and extremes, reduced over the processes), then
// its slab of the cropped volume with the halo rows its steps reach. The levels' reading,
// the checks, the centre and the box are those of PrepareInput for the whole image.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "common/refusal.hpp"
#include "distance/slab_transform.hpp"
#include "image/load_uc.hpp"
#include "image/row_box.hpp"
#include "measure/input.hpp"
#include "measure/levels.hpp"
#include "measure/slab_comm.hpp"

namespace tort {

class MeasureObserver;

// The image as the front door reads it, a box of rows at a time.
class SlabReader {
  public:
    virtual ~SlabReader() = default;
    virtual std::int64_t W() const = 0;
    virtual std::int64_t H() const = 0;
    virtual std::int64_t Z() const = 0;
    // Once, on every slab, before any box is loaded: the levels of the whole image (each
    // slab summarises a share of the rows and the summaries are merged over comm).
    virtual MaybeRefusal Prepare(const RowBox& share, SlabComm& comm) = 0;
    // The box's 8-bit voxels, as the whole image is read.
    virtual Checked<LoadedVolume<unsigned char>> Load(const RowBox& box) = 0;
};

// One slab's input: MeasureInput's fields for the whole image (the box, the centre, the
// levels, the sizes) with phase and mask holding the slab's rows of the cropped volume,
// halos included.
struct SlabInput {
    MeasureInput input;
    SlabRows halo;
    std::int64_t firstRow = 0;  // of the cropped volume, the slab's first own row
    std::int64_t rows = 0;      // own rows
    std::int64_t Local(std::int64_t y) const { return y - firstRow + halo.haloBefore; }
};

// The cropped rows of each slab: slab k owns [k H / n, (k + 1) H / n).
constexpr std::int64_t FirstRowOf(int slab, int slabs, std::int64_t H) {
    return slab * H / slabs;
}

// The columns [minX, maxX] of a loaded box of rows, each level rewritten by the table.
Volume<unsigned char> CutColumns(const Volume<unsigned char>& rows,
                                 const std::array<unsigned char, 256>& table, std::int64_t minX,
                                 std::int64_t maxX);

// Every slab calls it with the same arguments but its own comm. The observer (slab 0's
// only; nullptr elsewhere) hears LevelsRead and the stages of PrepareInput. Refusals are
// PrepareInput's, decided the same at every slab; the reader's for a box that cannot be
// read (at a slab that could read its own box, FileUnreadable naming no file); and
// SettingRefused when a slab would own fewer rows than the steps reach.
Checked<SlabInput> PrepareSlabInput(SlabReader& reader, SlabComm& comm, const PhaseChoice& choice,
                                    MeasureObserver* observer, std::int64_t haloRows,
                                    std::optional<std::int64_t> mostVoxels);

}  // namespace tort
