/*
 * Checks that a map written box by box ends up byte for byte the same file as one published in a
 * single call. A box is a range of rows and planes at full width. The writing tests go through the
 * same order: create a temporary file of the full size, write boxes into it, then publish it under
 * its final name. Other tests cover refused boxes and files, and hold the header check to the
 * answers of the 8-bit loader.
 */
#include "image/fda_box.hpp"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "image/fda.hpp"
#include "image/load_uc.hpp"
#include "support/temp_dir.hpp"

namespace tort {
namespace {

using testing::Int32Bytes;
using testing::ReadBytes;
using testing::TempDir;

// Fills a W x H x Z volume with a pattern in which a misplaced element shows. 7 and 251 share no
// factor, so i * 7 % 251 does not repeat within 251 elements, more than the volumes here hold, and
// it stays below 251 to fit an unsigned char. Floating types also get a quarter fraction: i = 5
// gives 35 + 2/4 = 35.5, while integer types divide 2/4 to 0 and get 35.
template <class T>
Volume<T> Numbered(std::int64_t W, std::int64_t H, std::int64_t Z) {
    Volume<T> v;
    Resize(v, W, H, Z);
    for (std::int64_t i = 0; i < v.size(); ++i)
        v.Data[i] = static_cast<T>(i * 7 % 251) + static_cast<T>(i % 3) / 4;
    return v;
}

// The box's elements of v, plane after plane.
template <class T>
std::vector<T> BoxOf(const Volume<T>& v, const RowBox& b) {
    std::vector<T> out;
    for (std::int64_t z = b.z0; z < b.z1; ++z)
        for (std::int64_t y = b.y0; y < b.y1; ++y)
            out.insert(out.end(), v.data() + (z * v.H + y) * v.W,
                       v.data() + (z * v.H + y + 1) * v.W);
    return out;
}

// Boxes that cover rows 0..H of planes 0..Z, in no particular order.
std::vector<RowBox> Cover(std::int64_t H, std::int64_t Z) {
    std::vector<RowBox> boxes;
    // The cuts must ascend, so H / 2 has to be at least 1. H = 6 gives the rows 0..1, 1..3 and
    // 3..6, three boxes of unequal height.
    const std::int64_t cuts[] = {0, 1, H / 2, H};
    // Planes are taken in pairs and the last pair is clipped to Z: with Z = 5 the final boxes hold
    // plane 4 alone.
    for (std::int64_t z = 0; z < Z; z += 2)
        for (int k = 0; k < 3; ++k)
            boxes.push_back({cuts[k], cuts[k + 1], z, std::min(z + 2, Z)});
    // Reversing and then rotating by half makes the order neither ascending nor descending. The
    // nine boxes of H = 6, Z = 5 come out as 4, 3, 2, 1, 0, 8, 7, 6, 5, so a writer that merely
    // appended would put them in the wrong places.
    std::reverse(boxes.begin(), boxes.end());
    std::rotate(boxes.begin(), boxes.begin() + static_cast<std::ptrdiff_t>(boxes.size() / 2),
                boxes.end());
    return boxes;
}

// Publishes one map whole and once more through boxes, then compares the two files. ASSERT_TRUE
// returns from this helper only, so a failure for one element type does not keep the calling test
// from trying the next.
template <class T>
void ExpectBoxesGiveThePublishedBytes(bool is2D) {
    const std::int64_t W = 5, H = 6, Z = is2D ? 1 : 5;
    const Volume<T> map = Numbered<T>(W, H, Z);
    TempDir dir;
    ASSERT_TRUE(PublishMap(map, dir.File("whole.fda"), is2D, IfExists::Replace));
    const auto temporary =
        CreateFdaForBoxes<T>(dir.File("boxes.fda"), W, H, Z, is2D, IfExists::Refuse);
    ASSERT_TRUE(temporary);
    // The final name must stay free until publishing; up to then the data sits under the temporary
    // name alone.
    EXPECT_FALSE(std::filesystem::exists(dir.File("boxes.fda")));
    for (const RowBox& b : Cover(H, Z)) {
        const std::vector<T> elements = BoxOf(map, b);
        ASSERT_TRUE(WriteFdaBox(*temporary, b, elements.data()));
    }
    ASSERT_TRUE(PublishFdaBoxes(*temporary, dir.File("boxes.fda"), IfExists::Refuse));
    // Publishing uses up the temporary file, so no box can be written through that name
    // afterwards.
    EXPECT_FALSE(std::filesystem::exists(*temporary));
    EXPECT_EQ(ReadBytes(dir.File("boxes.fda")), ReadBytes(dir.File("whole.fda")));

    // And read back a box at a time.
    const FdaHeader h = ReadFdaHeader(dir.File("boxes.fda"));
    // The header is read once and passed to each call. The buffer has to be sized beforehand,
    // since ReadFdaBox gets a bare pointer: rows times planes times W elements.
    for (const RowBox& b : Cover(H, Z)) {
        std::vector<T> read(static_cast<std::size_t>(b.Rows() * b.Planes() * W));
        ASSERT_TRUE(ReadFdaBox(dir.File("boxes.fda"), h, b, read.data()));
        EXPECT_EQ(read, BoxOf(map, b));
    }
}

TEST(FdaBox, BoxesWrittenInAnyOrderGiveThePublishedMap) {
    ExpectBoxesGiveThePublishedBytes<double>(false);
    ExpectBoxesGiveThePublishedBytes<double>(true);
    ExpectBoxesGiveThePublishedBytes<unsigned char>(false);
    ExpectBoxesGiveThePublishedBytes<float>(true);
    ExpectBoxesGiveThePublishedBytes<std::int32_t>(false);
}

// A slab's rows written straight from its volume, whose halo rows lie between the planes'
// own rows: the planes planeStride elements apart.
TEST(FdaBox, ABoxWrittenFromPlanesApartGivesThePublishedMap) {
    const std::int64_t W = 4, H = 7, Z = 3, halo = 2;
    const Volume<double> map = Numbered<double>(W, H, Z);
    TempDir dir;
    ASSERT_TRUE(PublishMap(map, dir.File("whole.fda"), false, IfExists::Replace));
    const auto temporary =
        CreateFdaForBoxes<double>(dir.File("slabs.fda"), W, H, Z, false, IfExists::Refuse);
    ASSERT_TRUE(temporary);
    for (const auto& [y0, y1] : {std::pair<std::int64_t, std::int64_t>{0, 3}, {3, 7}}) {
        // The slab's volume: its rows and `halo` rows of garbage after them in each plane.
        const std::int64_t rows = y1 - y0 + halo;
        // The map holds no negative value, so a -1 from a halo row that reached the file would
        // break the byte comparison.
        std::vector<double> slab(static_cast<std::size_t>(W * rows * Z), -1.0);
        for (std::int64_t z = 0; z < Z; ++z)
            for (std::int64_t y = y0; y < y1; ++y)
                for (std::int64_t x = 0; x < W; ++x)
                    slab[static_cast<std::size_t>((z * rows + y - y0) * W + x)] =
                        map.data()[(z * H + y) * W + x];
        // The stride counts elements, halo rows included: the first slab has 3 + 2 = 5 rows of 4,
        // so its planes start 20 elements apart, and the second has 6 rows, so 24.
        ASSERT_TRUE(WriteFdaBox(*temporary, RowBox{y0, y1, 0, Z}, slab.data(), rows * W));
    }
    ASSERT_TRUE(PublishFdaBoxes(*temporary, dir.File("slabs.fda"), IfExists::Refuse));
    EXPECT_EQ(ReadBytes(dir.File("slabs.fda")), ReadBytes(dir.File("whole.fda")));
}

TEST(FdaBox, RefusesBoxesAndFilesThatDoNotMatch) {
    TempDir dir;
    const auto temporary =
        CreateFdaForBoxes<double>(dir.File("out.fda"), 3, 4, 2, false, IfExists::Replace);
    ASSERT_TRUE(temporary);
    const std::vector<double> row(3, 1.0);
    EXPECT_FALSE(WriteFdaBox(*temporary, RowBox{3, 5, 0, 1}, row.data()));  // beyond the rows
    EXPECT_FALSE(WriteFdaBox(*temporary, RowBox{0, 1, 2, 3}, row.data()));  // beyond the planes
    const std::vector<float> other(3, 1.0f);
    EXPECT_FALSE(WriteFdaBox(*temporary, RowBox{0, 1, 0, 1}, other.data()));  // not doubles
    EXPECT_FALSE(WriteFdaBox(dir.File("missing.fda"), RowBox{0, 1, 0, 1}, row.data()));
    // Publishing succeeds although each write above was refused, so covering the whole map is up
    // to the caller.
    EXPECT_TRUE(PublishFdaBoxes(*temporary, dir.File("out.fda"), IfExists::Replace));

    // With Refuse an existing file is kept.
    dir.Write("kept.fda", "old");
    // The refusal comes at creation, before any box has been written.
    EXPECT_FALSE(CreateFdaForBoxes<double>(dir.File("kept.fda"), 1, 1, 1, false, IfExists::Refuse));
    EXPECT_EQ(ReadBytes(dir.File("kept.fda")), "old");
}

// The header check refuses what LoadFdaAs8Bit refuses, with the same refusal.
TEST(FdaBox, ChecksAFileAsTheLoaderDoes) {
    TempDir dir;
    // One file for each way of failing, and a good one at the end. The cut file declares 4 x 4 x 4
    // floats, 256 bytes, and holds three.
    const std::string files[] = {
        dir.File("missing.fda"),
        dir.Write("short.fda", "ab"),
        dir.Write("rgb.fda", Int32Bytes({210, 1, 1}) + "abc"),
        dir.Write("unknown.fda", Int32Bytes({204, 1, 1}) + "abcd"),
        dir.Write("header.fda", Int32Bytes({301, 1})),
        dir.Write("cut.fda", Int32Bytes({302, 4, 4, 4}) + "abc"),
        dir.Write("good.fda", Int32Bytes({201, 1, 1, 5})),
    };
    for (const std::string& fn : files) {
        const auto loaded = LoadFdaAs8Bit(fn);
        const auto checked = CheckFdaToLoad(fn);
        // This has to be an ASSERT: the refusals below may be read only once both results are
        // known to have failed.
        ASSERT_EQ(checked.ok(), loaded.ok()) << fn;
        if (!loaded) {
            EXPECT_EQ(checked.refusal(), loaded.refusal()) << fn;
        }
    }
}

}  // namespace
}  // namespace tort
