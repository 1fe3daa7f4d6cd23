/*
 * Serves boxes of rows from an image in memory, as a view where the rows lie contiguous and as a
 * packed copy otherwise, and tells size refusals from the rest.
 */
#include "measure/input.hpp"

#include <algorithm>
#include <utility>

namespace tort {

Checked<ImageRows> ImageInMemory::Load(const RowBox& box) {
    if (!BoxFits(box, voxels_.H, voxels_.Z))
        return Refusal{Refusal::Kind::SizeMismatch, "rows beyond the image"};
    ImageRows rows;
    // A box of every row is the image itself; any other its own copy.
    if (voxels_.W == 0 || box.Rows() == 0 || box.Planes() == 0) {
        // An empty box has no voxels to reach, so no offset is worked out.
        rows.voxels = {voxels_.data, voxels_.W, box.Rows(), box.Planes()};
    } else if (box.y0 == 0 && box.y1 == voxels_.H) {
        // Whole planes are contiguous: with W 10, H 5 and z0 2 the view starts at voxel 100.
        rows.voxels = {voxels_.data + box.z0 * voxels_.W * voxels_.H, voxels_.W, voxels_.H,
                       box.Planes()};
    } else {
        Resize(rows.owned, voxels_.W, box.Rows(), box.Planes());
        // Within a plane the rows are contiguous, so one copy per plane is enough; the target
        // counts planes from z0.
        for (std::int64_t z = box.z0; z < box.z1; ++z)
            std::copy_n(voxels_.data + (z * voxels_.H + box.y0) * voxels_.W, box.Rows() * voxels_.W,
                        rows.owned.data() + (z - box.z0) * box.Rows() * voxels_.W);
        rows.voxels = rows.owned;
    }
    rows.is2D = is2D_;
    rows.ownLevels = ownLevels_;
    rows.minIsWhite = minIsWhite_;
    return rows;
}

bool IsSizeRefusal(const Refusal& refusal) {
    return refusal.kind == Refusal::Kind::ZeroDimension || refusal.kind == Refusal::Kind::TooBig;
}

}  // namespace tort
