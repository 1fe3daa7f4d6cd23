/*
 * Finds the connected parts of a volume cut into slabs of rows and gives each local label the
 * summary of its whole part. Every slab labels its own voxels, then summaries travel down the
 * chain of slabs, growing at each seam, and the finished totals travel back up. The slabs must
 * therefore enter FindPhaseParts together, and its receives and sends must keep their order. The
 * face functions at the end use the same summaries, with faces held as bit masks, to keep the
 * parts that touch chosen faces.
 */
#include "analysis/phase_parts.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>

#include <tuple>

namespace tort {

namespace {

using Side = SeamLink::Side;

// Union-find over the slab's labels and the parts it took from the slab before.
class Forest {
  public:
    explicit Forest(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0); }
    std::size_t Root(std::size_t i) {
        while (parent_[i] != i) {
            parent_[i] = parent_[parent_[i]];
            i = parent_[i];
        }
        return i;
    }
    void Join(std::size_t a, std::size_t b) {
        a = Root(a), b = Root(b);
        // The smaller index stays root, so parents never point upwards and a group holding a local
        // label has a local label as its root.
        if (a != b) parent_[std::max(a, b)] = std::min(a, b);
    }

  private:
    std::vector<std::size_t> parent_;
};

void Merge(PartSummary& into, const PartSummary& p) {
    into.faces |= p.faces;
    into.first = std::min(into.first, p.first);
    into.voxels += p.voxels;
    into.sumX += p.sumX;
    into.sumY += p.sumY;
    into.sumZ += p.sumZ;
    into.max = std::max(into.max, p.max);
}

// A message across a seam: the parts' summaries, then (going down) a part index per
// voxel of a row of every plane (-1: unmarked).
constexpr std::size_t kFields = 7;

// Lays out the part count, then seven 64-bit integers per part, then the row as 32-bit integers.
// Two parts and a row of 12 take (1 + 14) * 8 + 48 = 168 bytes.
std::vector<std::byte> Pack(const std::vector<PartSummary>& parts,
                            const std::vector<std::int32_t>& row) {
    std::vector<std::int64_t> v;
    v.reserve(1 + kFields * parts.size());
    v.push_back(static_cast<std::int64_t>(parts.size()));
    for (const PartSummary& p : parts) {
        std::int64_t max = 0;
        // The bits of the double travel unchanged inside an integer; converting the value instead
        // would lose its fraction.
        std::memcpy(&max, &p.max, sizeof max);
        v.insert(v.end(), {p.faces, p.first, p.voxels, p.sumX, p.sumY, p.sumZ, max});
    }
    std::vector<std::byte> bytes(v.size() * sizeof(std::int64_t) +
                                 row.size() * sizeof(std::int32_t));
    std::memcpy(bytes.data(), v.data(), v.size() * sizeof(std::int64_t));
    if (!row.empty())
        std::memcpy(bytes.data() + v.size() * sizeof(std::int64_t), row.data(),
                    row.size() * sizeof(std::int32_t));
    return bytes;
}

void Unpack(const std::vector<std::byte>& bytes, std::vector<PartSummary>& parts,
            std::vector<std::int32_t>& row) {
    std::int64_t n = 0;
    std::memcpy(&n, bytes.data(), sizeof n);
    parts.resize(static_cast<std::size_t>(n));
    std::vector<std::int64_t> v(kFields * parts.size());
    if (!v.empty()) std::memcpy(v.data(), bytes.data() + sizeof n, v.size() * sizeof(std::int64_t));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::int64_t* f = v.data() + kFields * i;
        PartSummary& p = parts[i];
        p.faces = static_cast<std::uint8_t>(f[0]);
        p.first = f[1];
        p.voxels = f[2];
        p.sumX = f[3];
        p.sumY = f[4];
        p.sumZ = f[5];
        std::memcpy(&p.max, &f[6], sizeof p.max);
    }
    // The row's length is not sent: it is whatever follows the summaries. Of 168 bytes with two
    // parts, 120 are used up, which leaves 48 / 4 = 12 entries.
    const std::size_t at = sizeof n + v.size() * sizeof(std::int64_t);
    row.resize((bytes.size() - at) / sizeof(std::int32_t));
    if (!row.empty()) std::memcpy(row.data(), bytes.data() + at, row.size() * sizeof(std::int32_t));
}

// Each local label's summary over the slab's own voxels.
std::vector<PartSummary> LocalSummaries(const Volume<std::int32_t>& labels, std::int32_t n,
                                        std::int64_t firstRow, std::int64_t H,
                                        const Volume<double>* values) {
    std::vector<PartSummary> s(static_cast<std::size_t>(n));
    const std::int64_t W = labels.W, rows = labels.H, Z = labels.Z;
    for (std::int64_t z = 0; z < Z; ++z)
        for (std::int64_t r = 0; r < rows; ++r) {
            const std::int64_t y = firstRow + r;
            // Storage is indexed by the slab's rows, but first, sumY and the Y faces use y and H
            // of the whole volume, so that summaries from different slabs can be merged.
            const std::int64_t own = (z * rows + r) * W;
            for (std::int64_t x = 0; x < W; ++x) {
                const std::int32_t l = labels.Data[own + x];
                if (l == 0) continue;
                PartSummary& p = s[static_cast<std::size_t>(l) - 1];
                std::uint8_t faces = 0;
                if (x == 0) faces |= FirstFace(Axis::X);
                if (x == W - 1) faces |= LastFace(Axis::X);
                if (y == 0) faces |= FirstFace(Axis::Y);
                if (y == H - 1) faces |= LastFace(Axis::Y);
                if (z == 0) faces |= FirstFace(Axis::Z);
                if (z == Z - 1) faces |= LastFace(Axis::Z);
                p.faces |= faces;
                // Raster order of the slab is that of the whole volume: the first is least.
                if (p.voxels == 0) p.first = (z * H + y) * W + x;
                ++p.voxels;
                p.sumX += x;
                p.sumY += y;
                p.sumZ += z;
                // Without values max keeps its initial value.
                if (values) p.max = std::max(p.max, values->Data[own + x]);
            }
        }
    return s;
}

// The slab's parts in its first row joined with the parts taken from the slab before,
// whose part index per voxel of its last row is takenRow (-1: unmarked), through the
// neighbours across the seam (reach: 0, 1 or 2 steps along x and z besides the row's).
// Node l - 1 is local label l, node first + t taken part t.
void JoinAcrossSeam(const Volume<std::int32_t>& labels, const std::vector<std::int32_t>& takenRow,
                    int reach, std::size_t first, Forest& forest) {
    const std::int64_t W = labels.W, rows = labels.H, Z = labels.Z;
    for (std::int64_t z = 0; z < Z; ++z)
        for (std::int64_t x = 0; x < W; ++x) {
            const std::int32_t l = labels.Data[z * rows * W + x];
            if (l == 0) continue;
            // Across the seam a step is one row: 6 neighbours join straight across, 18 one
            // step more along x or z, 26 along both.
            for (std::int64_t dz = std::max<std::int64_t>(z - 1, 0); dz <= std::min(z + 1, Z - 1);
                 ++dz)
                for (std::int64_t dx = std::max<std::int64_t>(x - 1, 0);
                     dx <= std::min(x + 1, W - 1); ++dx) {
                    // Counts the steps taken besides the one across the seam. With reach 1, a
                    // neighbour at z + 1 and x is joined, while one at z + 1 and x + 1 counts 2
                    // and is skipped.
                    if ((dz != z ? 1 : 0) + (dx != x ? 1 : 0) > reach) continue;
                    const std::int32_t t = takenRow[static_cast<std::size_t>(dz * W + dx)];
                    if (t >= 0)
                        forest.Join(static_cast<std::size_t>(l) - 1,
                                    first + static_cast<std::size_t>(t));
                }
        }
}

}  // namespace

// Works in a downward and an upward sweep. A part with 5, 3 and 2 voxels in three slabs is handed
// on as 5, then as 8, and is complete with 10 in the last; that 10 then goes back up, so all three
// slabs report it in partOf. Receiving from the slab before has to precede sending to the one
// after, because what is handed on includes what was taken.
PhaseParts FindPhaseParts(const Volume<unsigned char>& own, std::int64_t firstRow, std::int64_t H,
                          const Volume<double>* values, Comm& comm, std::int32_t neighbours) {
    PhaseParts out;
    const Neighbourhood joins = neighbours == 6    ? Neighbourhood::Faces
                                : neighbours == 18 ? Neighbourhood::Edges
                                                   : Neighbourhood::Corners;
    const std::int32_t n = LabelParticles(own, out.labels, joins);
    const int reach = joins == Neighbourhood::Faces ? 0 : joins == Neighbourhood::Edges ? 1 : 2;
    const std::vector<PartSummary> local = LocalSummaries(out.labels, n, firstRow, H, values);
    const std::int64_t W = own.W, rows = own.H, Z = own.Z;
    const bool before = comm.Rank() > 0, after = comm.Rank() + 1 < comm.Size();
    SeamLink& seam = comm.Seam();
    const auto label = [&](std::int64_t z, std::int64_t r, std::int64_t x) {
        return out.labels.Data[(z * rows + r) * W + x];
    };

    // Down: the parts of the slabs before that reach this slab's first row.
    std::vector<PartSummary> taken;
    std::vector<std::int32_t> takenRow;
    if (before) Unpack(seam.Receive(Side::Before), taken, takenRow);
    // Local labels take the first nodes and taken parts the rest. A taken part needs its own node
    // because it may link two local labels, or meet none.
    const std::size_t nodes = local.size() + taken.size();
    Forest forest(nodes);
    if (!taken.empty()) JoinAcrossSeam(out.labels, takenRow, reach, local.size(), forest);
    std::vector<PartSummary> joined(nodes);
    for (std::size_t i = 0; i < nodes; ++i)
        Merge(joined[forest.Root(i)], i < local.size() ? local[i] : taken[i - local.size()]);

    // The joined parts that reach the last row go on; the others end here.
    std::vector<std::int32_t> handedAs(nodes, -1);
    std::vector<PartSummary> handed;
    if (after) {
        std::vector<std::int32_t> row(static_cast<std::size_t>(W * Z), -1);
        for (std::int64_t z = 0; z < Z; ++z)
            for (std::int64_t x = 0; x < W; ++x) {
                const std::int32_t l = label(z, rows - 1, x);
                if (l == 0) continue;
                const std::size_t root = forest.Root(static_cast<std::size_t>(l) - 1);
                // A part may meet the last row in many voxels, even under several labels; it is
                // handed on once, and its voxels in the row share that index.
                if (handedAs[root] < 0) {
                    handedAs[root] = static_cast<std::int32_t>(handed.size());
                    handed.push_back(joined[root]);
                }
                row[static_cast<std::size_t>(z * W + x)] = handedAs[root];
            }
        seam.Send(Side::After, Pack(handed, row));
    }
    // A part is listed by the last slab it reaches, where its root is not handed on. This includes
    // taken parts that meet no local voxel, so over all slabs each part appears exactly once.
    for (std::size_t i = 0; i < nodes; ++i)
        if (forest.Root(i) == i && handedAs[i] < 0) out.endHere.push_back(joined[i]);

    // Up: the whole parts of those handed on, and of those taken, passed back.
    if (after) {
        std::vector<PartSummary> whole;
        std::vector<std::int32_t> none;
        // The answer holds one summary per part handed on, in the order sent, so handedAs also
        // indexes whole. Only roots are replaced, which is why later reads go through Root.
        Unpack(seam.Receive(Side::After), whole, none);
        for (std::size_t i = 0; i < nodes; ++i)
            if (handedAs[i] >= 0) joined[i] = whole[static_cast<std::size_t>(handedAs[i])];
    }
    out.partOf.resize(local.size());
    for (std::size_t i = 0; i < local.size(); ++i)
        out.partOf[i] = joined[forest.Root(i)];
    if (before) {
        // This must follow the answer from the slab after, or partial totals would go back. Taken
        // parts that were joined here receive the same summary.
        std::vector<PartSummary> back(taken.size());
        for (std::size_t t = 0; t < taken.size(); ++t)
            back[t] = joined[forest.Root(local.size() + t)];
        seam.Send(Side::Before, Pack(back, {}));
    }
    return out;
}

std::vector<std::byte> PackParts(const std::vector<PartSummary>& parts) {
    return Pack(parts, {});
}

std::vector<PartSummary> UnpackParts(const std::vector<std::byte>& bytes) {
    std::vector<PartSummary> parts;
    std::vector<std::int32_t> none;
    Unpack(bytes, parts, none);
    return parts;
}

// Involves every slab, so each must call it, even with no part ending there.
std::int64_t CountParts(const PhaseParts& parts, Comm& comm) {
    std::vector<std::int64_t> n{static_cast<std::int64_t>(parts.endHere.size())};
    comm.AllSum(n);
    return n[0];
}

// Runs the slab search with the whole volume as the only slab: first row 0 and all H rows.
// Touching any one of the given faces keeps a part whole; a mask of 0 keeps nothing.
Volume<unsigned char> PartsTouchingFaces(const Volume<unsigned char>& phase, std::uint8_t faces) {
    OneProcess alone;
    const PhaseParts parts = FindPhaseParts(phase, 0, phase.H, nullptr, alone);
    Volume<unsigned char> kept;
    Resize(kept, phase.W, phase.H, phase.Z);
    const std::int64_t n = phase.size();
    for (std::int64_t u = 0; u < n; ++u) {
        const std::int32_t label = parts.labels.Data[u];
        kept.Data[u] =
            label != 0 && (parts.partOf[static_cast<std::size_t>(label) - 1].faces & faces) != 0
                ? 255
                : 0;
    }
    return kept;
}

// Picks the faces of the crop box that lie on the image's own faces. In an image 100 wide, a box
// spanning x 0 to 59 has its first X face on the image, but not its last, as 59 is not 99.
std::uint8_t OpenFaces(const CropBox& b, std::int64_t W, std::int64_t H, std::int64_t Z) {
    const std::uint8_t bounding = BoundingFaces(b.W, b.H, b.Z);
    std::uint8_t onImage = 0;
    for (const auto& [axis, low, high, last] :
         {std::tuple{Axis::X, b.minX, b.maxX, W - 1}, std::tuple{Axis::Y, b.minY, b.maxY, H - 1},
          std::tuple{Axis::Z, b.minZ, b.maxZ, Z - 1}})
        onImage |= (low == 0 ? FirstFace(axis) : 0) | (high == last ? LastFace(axis) : 0);
    // Faces across an axis where the box is one plane thick are masked out. If none remain, as for
    // a box strictly inside the image, all its bounding faces are returned.
    return (onImage & bounding) != 0 ? onImage & bounding : bounding;
}

// Along an axis of extent 1 the first and last face are the same plane, so neither is included; a
// single voxel gives 0.
std::uint8_t BoundingFaces(std::int64_t W, std::int64_t H, std::int64_t Z) {
    std::uint8_t faces = 0;
    for (const Axis a : kAxes)
        if (ExtentAlong(a, W, H, Z) > 1) faces |= FirstFace(a) | LastFace(a);
    return faces;
}

}  // namespace tort
