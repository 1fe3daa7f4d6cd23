/*
 * Checks that publishing an image or a volume either puts the complete new file in place or leaves
 * the folder as it was. Files are compared by their bytes, and the folder's entries are counted to
 * show that no temporary file stays behind.
 */
#include "image/fda_publish.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "image/fda.hpp"
#include "support/temp_dir.hpp"

namespace tort {
namespace {

using testing::Int32Bytes;
using testing::ReadBytes;
using testing::TempDir;

// Counts the direct entries of the folder, subfolders included as one each, without descending
// into them.
std::size_t FilesIn(const TempDir& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++n;
    return n;
}

TEST(FdaPublish, ReplacesOrRefusesAnExistingFileAndLeavesNothingBehind) {
    Image<unsigned char> image(1, 1);
    image.Data[0] = 7;
    Volume<unsigned char> volume(1, 1, 1);
    volume.Data[0] = 7;
    const std::string imageBytes = Int32Bytes({200, 1, 1}) + "\x07";
    const std::string volumeBytes = Int32Bytes({300, 1, 1, 1}) + "\x07";
    const struct {
        const char* name;
        bool volume;
        IfExists ifExists;
        bool published;
    } cases[] = {
        {"image, replace", false, IfExists::Replace, true},
        {"image, refuse", false, IfExists::Refuse, false},
        {"volume, replace", true, IfExists::Replace, true},
        {"volume, refuse", true, IfExists::Refuse, false},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so that the counts below start from one file.
        TempDir dir;
        const auto fn = dir.Write("out.fda", "old");
        const bool ok =
            c.volume ? PublishVolume(volume, fn, c.ifExists) : PublishImage(image, fn, c.ifExists);
        EXPECT_EQ(ok, c.published) << c.name;
        // A refused publish must leave the old text, not an empty or half-written file.
        EXPECT_EQ(ReadBytes(fn), c.published ? (c.volume ? volumeBytes : imageBytes) : "old")
            << c.name;
        EXPECT_EQ(FilesIn(dir), 1u) << c.name;

        // A free name is published under both policies, since Refuse only concerns a file that is
        // already there.
        const auto fresh = dir.File("new.fda");
        EXPECT_TRUE(c.volume ? PublishVolume(volume, fresh, c.ifExists)
                             : PublishImage(image, fresh, c.ifExists))
            << c.name;
        EXPECT_EQ(ReadBytes(fresh), c.volume ? volumeBytes : imageBytes) << c.name;
        EXPECT_EQ(FilesIn(dir), 2u) << c.name;
    }
}

TEST(FdaPublish, FailsWithoutTraceWhereNothingCanBeWritten) {
    TempDir dir;
    const Image<double> image(1, 1);
    EXPECT_FALSE(PublishImage(image, "", IfExists::Replace));
    EXPECT_FALSE(PublishImage(image, dir.File("no-such-folder/out.fda"), IfExists::Replace));
    // Also shows that the missing folder was not created, for it would be counted as an entry.
    EXPECT_EQ(FilesIn(dir), 0u);
}

}  // namespace
}  // namespace tort
