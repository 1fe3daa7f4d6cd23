#include "analysis/labelling.hpp"

#include <vector>

namespace tort {

namespace {

// Union-find over provisional labels where every entry points to a label not larger
// than its own: joins always hang the larger root under the smaller, and path halving
// only shortcuts to ancestors. So the root of a group is its smallest label, which is
// the label given to the group's first voxel in raster order.
class Equivalences {
  public:
    Equivalences() : parent_{0} {}

    std::int32_t NewLabel() {
        const auto p = static_cast<std::int32_t>(parent_.size());
        parent_.push_back(p);
        return p;
    }

    std::int32_t Root(std::int32_t a) {
        while (parent_[a] != a) {
            parent_[a] = parent_[parent_[a]];
            a = parent_[a];
        }
        return a;
    }

    // Joins the groups of a and b; returns the common root.
    std::int32_t Join(std::int32_t a, std::int32_t b) {
        const std::int32_t ra = Root(a);
        const std::int32_t rb = Root(b);
        if (ra < rb) {
            parent_[rb] = ra;
            return ra;
        }
        parent_[ra] = rb;
        return rb;
    }

    // Turns the table into provisional label -> final label. Roots come in the raster
    // order of their groups' first voxels, so numbering them in increasing order gives
    // the final labels; any other entry points lower, to an entry already converted.
    std::int32_t Finalise() {
        std::int32_t n = 0;
        const auto count = static_cast<std::int32_t>(parent_.size());
        for (std::int32_t i = 1; i < count; ++i)
            parent_[i] = parent_[i] == i ? ++n : parent_[parent_[i]];
        return n;
    }

    std::int32_t operator[](std::int32_t a) const { return parent_[a]; }

  private:
    std::vector<std::int32_t> parent_;
};

}  // namespace

std::int32_t LabelParticles(const Volume<unsigned char>& phase, Volume<std::int32_t>& labels,
                            Neighbourhood neighbours) {
    const bool edges = neighbours != Neighbourhood::Faces;
    const bool corners = neighbours == Neighbourhood::Corners;
    const std::int64_t W = phase.GetW();
    const std::int64_t H = phase.GetH();
    const std::int64_t Z = phase.GetZ();
    Resize(labels, W, H, Z);
    const std::int64_t n = W * H * Z;
    const unsigned char* in = phase.data();
    std::int32_t* lab = labels.data();
    for (std::int64_t u = 0; u < n; ++u)
        lab[u] = 0;

    // First pass: each foreground voxel takes the smallest root among its backward
    // neighbours (13 of 26, 9 of 18, 3 of 6; joining them all), or a new label if it has
    // none. In a single plane the neighbours of 18 and 26 are the same 8.
    Equivalences eq;
    const std::int64_t slice = W * H;
    std::int64_t u = 0;
    for (std::int64_t z = 0; z < Z; ++z) {
        for (std::int64_t y = 0; y < H; ++y) {
            for (std::int64_t x = 0; x < W; ++x, ++u) {
                if (in[u] == 0) continue;
                std::int32_t current = 0;
                auto visit = [&](std::int64_t v) {
                    if (in[v] == 0) return;
                    current = current == 0 ? eq.Root(lab[v]) : eq.Join(current, lab[v]);
                };
                const std::int64_t x0 = x > 0 ? -1 : 0;
                const std::int64_t x1 = x + 1 < W ? 1 : 0;
                if (z > 0) {
                    for (std::int64_t dy = y > 0 ? -1 : 0; dy <= (y + 1 < H ? 1 : 0); ++dy)
                        for (std::int64_t dx = x0; dx <= x1; ++dx) {
                            const std::int64_t steps = (dy != 0 ? 1 : 0) + (dx != 0 ? 1 : 0);
                            if (steps == 0 || (steps == 1 && edges) || corners)
                                visit(u - slice + dy * W + dx);
                        }
                }
                if (y > 0) {
                    for (std::int64_t dx = x0; dx <= x1; ++dx)
                        if (dx == 0 || edges) visit(u - W + dx);
                }
                if (x > 0) visit(u - 1);
                lab[u] = current != 0 ? current : eq.NewLabel();
            }
        }
    }

    const std::int32_t N = eq.Finalise();
    for (std::int64_t v = 0; v < n; ++v)
        if (lab[v] != 0) lab[v] = eq[lab[v]];
    return N;
}

}  // namespace tort
