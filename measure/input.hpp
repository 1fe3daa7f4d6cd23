// The input of a measurement: the image as a door reads it (a box of rows at a time, or
// the whole of it held in memory), and what the input stage makes of it at each slab of
// the cropped volume: its phase (and sample mask), with the crop, the centre of mass and
// the reading of the grey levels of the whole image.
#pragma once

#include <cstdint>
#include <optional>

#include "common/comm.hpp"
#include "common/refusal.hpp"
#include "distance/slab_transform.hpp"
#include "image/centre.hpp"
#include "image/containers.hpp"
#include "image/crop_box.hpp"
#include "image/own_levels.hpp"
#include "image/row_box.hpp"
#include "image/volume_view.hpp"
#include "measure/levels.hpp"

namespace tort {

// A box of rows of the image in 8 bits: a view of voxels held elsewhere, or of its own.
struct ImageRows {
    VolumeView<const unsigned char> voxels;
    Volume<unsigned char> owned;  // what voxels views, when the reader made it
    bool is2D = false;
    std::optional<OwnLevels> ownLevels;  // the image was read by its own levels
    bool minIsWhite = false;             // the file says a viewer shows its level 0 white
};

// The image as a door reads it.
class VolumeReader {
  public:
    virtual ~VolumeReader() = default;
    virtual std::int64_t W() const = 0;
    virtual std::int64_t H() const = 0;
    virtual std::int64_t Z() const = 0;
    // Once, on every process of the slabs, before any box is loaded: the levels of the
    // whole image (each summarises a share of the rows, merged over comm).
    virtual MaybeRefusal Prepare(const RowBox& share, Comm& comm) = 0;
    // The box's 8-bit voxels, as the whole image is read.
    virtual Checked<ImageRows> Load(const RowBox& box) = 0;
    // The input stage is done with the image (a reader holding it may let it go).
    virtual void Release() {}
};

// An image held in memory, read where it lies: the door loaded it (owned: handed over, and
// freed once the input is cropped) or holds it (a caller's array, never copied).
class ImageInMemory final : public VolumeReader {
  public:
    ImageInMemory(VolumeView<const unsigned char> voxels, bool is2D)
        : voxels_(voxels), is2D_(is2D) {}
    // The image was read by its own levels (coded already, its choice made).
    ImageInMemory& ReadByOwnLevels(OwnLevels levels) {
        ownLevels_ = std::move(levels);
        return *this;
    }
    // The file says a viewer shows its level 0 white.
    ImageInMemory& MinIsWhite(bool white) {
        minIsWhite_ = white;
        return *this;
    }
    // The voxels are owned's, handed over.
    ImageInMemory& Holding(Volume<unsigned char> owned) {
        owned_ = std::move(owned);
        return *this;
    }
    std::int64_t W() const override { return voxels_.W; }
    std::int64_t H() const override { return voxels_.H; }
    std::int64_t Z() const override { return voxels_.Z; }
    MaybeRefusal Prepare(const RowBox&, Comm&) override { return std::nullopt; }
    Checked<ImageRows> Load(const RowBox& box) override;
    void Release() override {
        voxels_ = {};
        owned_ = Volume<unsigned char>();
    }

  private:
    VolumeView<const unsigned char> voxels_;
    bool is2D_;
    Volume<unsigned char> owned_;
    std::optional<OwnLevels> ownLevels_;
    bool minIsWhite_ = false;
};

// A slab's input: the whole image's crop box, centre, levels and sizes, with phase and
// mask holding the slab's rows of the cropped volume, and around them the halo rows of
// the slabs next to it that its steps reach (none for the whole volume, one slab).
struct MeasureInput {
    Volume<unsigned char> phase;       // 255 in the phase of interest, 0 elsewhere
    Volume<unsigned char> mask;        // 255 inside the sample, when hasMask
    bool hasMask = false;              // the image has a sample mask (three or four levels)
    bool is2D = false;                 // the image came from a 2D raster
    std::int64_t W = 0, H = 0, Z = 0;  // size as loaded
    CropBox box;                       // the crop, in the coordinates as loaded
    Centre centre;                     // of mass of the phase, in cropped coordinates
    LevelInterpretation levels;        // what the grey levels were taken to mean
    SlabRows halo;                     // the halo rows before and after the slab's own
    std::int64_t firstRow = 0;         // of the cropped volume, the slab's first own row
    std::int64_t rows = 0;             // own rows

    // The mask, or nothing when the reference distance is unobstructed.
    VolumeView<const unsigned char> MaskOrNone() const {
        return hasMask ? VolumeView<const unsigned char>(mask) : VolumeView<const unsigned char>();
    }
    // Row y of the cropped volume in the slab's volumes.
    std::int64_t Local(std::int64_t y) const { return y - firstRow + halo.haloBefore; }
    // The slab's own rows, as rows of the cropped volume.
    RowBox OwnRows() const { return {firstRow, firstRow + rows, 0, box.Z}; }
};

// True for the refusals of the size check (the others come from the grey levels).
bool IsSizeRefusal(const Refusal& refusal);

}  // namespace tort
