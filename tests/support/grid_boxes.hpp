// A Grid read a box of rows at a time, as the readers of files give an image to the
// processes of a split run.
#pragma once

#include <cstring>

#include "measure/input.hpp"
#include "support/grid.hpp"

namespace tort::testing {

class GridBoxes final : public VolumeReader {
  public:
    explicit GridBoxes(const Grid& g) : g_(g) {}
    std::int64_t W() const override { return g_.W; }
    std::int64_t H() const override { return g_.H; }
    std::int64_t Z() const override { return g_.Z; }
    MaybeRefusal Prepare(const RowBox&, Comm&) override { return std::nullopt; }
    Checked<ImageRows> Load(const RowBox& box) override {
        ImageRows out;
        Resize(out.owned, g_.W, box.Rows(), box.Planes());
        for (std::int64_t z = 0; z < box.Planes(); ++z)
            std::memcpy(
                out.owned.data() + z * box.Rows() * g_.W,
                g_.v.data() + g_.Index(0, static_cast<int>(box.y0), static_cast<int>(box.z0 + z)),
                static_cast<std::size_t>(box.Rows() * g_.W));
        out.voxels = out.owned;
        out.is2D = g_.Z == 1;
        return out;
    }

  private:
    const Grid& g_;
};

}  // namespace tort::testing
