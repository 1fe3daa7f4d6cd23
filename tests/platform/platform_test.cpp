// The platform layer on the system at hand: the same expectations on Linux and, run
// under Wine, on Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/exclusive_file.hpp"
#include "platform/files.hpp"
#include "platform/replace_file.hpp"
#include "platform/same_file.hpp"
#include "platform/utf8_path.hpp"
#include "support/temp_dir.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tort::platform {
namespace {

using testing::TempDir;

// True only if every byte was written and the close succeeded. An existing file is emptied first.
bool WriteText(const std::string& utf8, const std::string& text) {
    std::FILE* f = OpenFile(utf8, "wb");
    if (!f) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first in the condition so that the file is closed even after a short write; its
    // own result counts because buffered bytes may fail to reach the disk only then.
    return std::fclose(f) == 0 && written;
}

// A file that can't be opened reads as "<missing>", so a comparison fails with a telling text
// instead of looking like an empty file.
std::string ReadText(const std::string& utf8) {
    std::FILE* f = OpenFile(utf8, "rb");
    if (!f) return "<missing>";
    std::string text;
    char buf[256];
    // Reads until a call returns nothing: 300 bytes arrive as 256 and then 44. Only the n bytes
    // just read are appended, as the rest of the buffer is stale.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        text.append(buf, n);
    std::fclose(f);
    return text;
}

// A folder that can't be listed also counts as 0, so callers make sure first that it exists.
std::size_t EntriesIn(const std::string& folder) {
    const auto entries = ListFolder(folder);
    return entries ? entries->size() : 0;
}

// A folder under the scratch folder whose name is not ASCII and whose files' full names
// pass the old 260-character limit of Windows.
std::string DeepFolder(const TempDir& dir) {
    std::string folder = Utf8FromPath(dir.path()) + "/données-数据-Ωμέγα";
    // The size is in UTF-8 bytes, and letters outside ASCII take two or three each, so 300 bytes
    // are fewer characters; the bound leaves room above 260. The length comes from many short
    // folders because file systems also limit a single name.
    while (folder.size() < 300)
        folder += "/a-folder-with-a-rather-long-name";
    return folder;
}

TEST(Platform, NonAsciiAndLongNamesOpenListMoveAndRemove) {
    TempDir dir;
    for (const std::string& folder :
         {Utf8FromPath(dir.path()) + "/données-数据", DeepFolder(dir)}) {
        SCOPED_TRACE(folder.size());
        // CreateFolders returns something true on failure, so false is the success here. It has to
        // make several levels at once for the deep folder.
        ASSERT_FALSE(CreateFolders(folder)) << folder;
        EXPECT_TRUE(IsDirectory(folder));
        const std::string file = JoinPath(folder, "préview-ü.fda");
        ASSERT_TRUE(WriteText(file, "bytes"));
        EXPECT_TRUE(Exists(file));
        EXPECT_TRUE(IsRegularFile(file));
        EXPECT_TRUE(IsPlainFile(file));
        EXPECT_FALSE(IsDirectory(file));
        EXPECT_EQ(RegularFileSize(file), 5);

        const auto entries = ListFolder(folder);
        ASSERT_TRUE(entries);
        // Asserted, not just expected: front() below would be undefined on an empty list.
        ASSERT_EQ(entries->size(), 1u);
        EXPECT_EQ(entries->front().name, "préview-ü.fda");
        EXPECT_EQ(entries->front().path, file);
        EXPECT_TRUE(entries->front().regularFile);

        const std::string moved = JoinPath(folder, "ça.fda");
        // The target is filled with other text first, so the move has to replace a file and not
        // merely take a free name.
        ASSERT_TRUE(WriteText(moved, "old"));
        EXPECT_TRUE(MoveReplacing(file, moved));
        EXPECT_EQ(ReadText(moved), "bytes");
        EXPECT_FALSE(Exists(file));
        EXPECT_TRUE(RemoveFile(moved));
        // Nothing may be left in the folder, neither the old name nor a helper file made during
        // the move.
        EXPECT_EQ(EntriesIn(folder), 0u);
    }
}

TEST(Platform, AbsentNamesAreNothing) {
    TempDir dir;
    const std::string missing = Utf8FromPath(dir.path()) + "/nothing-here";
    EXPECT_FALSE(Exists(missing));
    EXPECT_FALSE(IsRegularFile(missing));
    EXPECT_FALSE(IsDirectory(missing));
    // Absence is reported as -1, which keeps it apart from an existing file of 0 bytes.
    EXPECT_EQ(RegularFileSize(missing), -1);
    EXPECT_FALSE(RemoveFile(missing));
    EXPECT_FALSE(ListFolder(missing));
    EXPECT_EQ(RegularFileSize(Utf8FromPath(dir.path())), -1);  // a folder has no file size
}

TEST(Platform, ExclusiveCreationNeverOpensWhatIsThere) {
    TempDir dir;
    const std::string base = Utf8FromPath(dir.path());
    const std::string fresh = base + "/fresh";
    std::FILE* f = CreateExclusive(fresh);
    ASSERT_NE(f, nullptr);
    EXPECT_GE(std::fputs("new", f), 0);
    // Closed before reading back, since the text may still be in the stream's buffer.
    std::fclose(f);
    EXPECT_EQ(ReadText(fresh), "new");

    ASSERT_TRUE(WriteText(base + "/taken", "kept"));
    ASSERT_FALSE(CreateFolders(base + "/folder"));
    const struct {
        const char* what;
        std::string name;
    } cases[] = {{"an existing file", base + "/taken"}, {"a folder", base + "/folder"}};
    for (const auto& c : cases) {
        // Refusal alone isn't enough: the name must still exist afterwards, so a version that
        // deletes and then creates would fail here.
        EXPECT_EQ(CreateExclusive(c.name), nullptr) << c.what;
        EXPECT_TRUE(Exists(c.name)) << c.what;
    }
    EXPECT_EQ(ReadText(base + "/taken"), "kept");

    // Links, where the system lets this user make them (Windows asks for a privilege).
    std::error_code ec;
    std::filesystem::create_symlink(PathFromUtf8(base + "/taken"), PathFromUtf8(base + "/to-file"),
                                    ec);
    // The skip leaves the test at this point; the expectations above have already been checked and
    // still count.
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    // A link to a missing target is the hard case: an ordinary creating open would follow it and
    // make "absent" at the far end. The last expectation of the test shows that no such file
    // appeared.
    std::filesystem::create_symlink(PathFromUtf8(base + "/absent"),
                                    PathFromUtf8(base + "/to-nothing"), ec);
    for (const char* link : {"/to-file", "/to-nothing"}) {
        EXPECT_EQ(CreateExclusive(base + link), nullptr) << link;
        // A link is not a plain file even when its target is one, so the check looks at the link
        // itself.
        EXPECT_FALSE(IsPlainFile(base + link)) << link;
    }
    EXPECT_EQ(ReadText(base + "/taken"), "kept");
    EXPECT_FALSE(Exists(base + "/absent"));
}

TEST(Platform, TemporaryFilesBesideTheirFinalNameAreEachNew) {
    TempDir dir;
    const std::string final = Utf8FromPath(dir.path()) + "/preview.fda";
    const TemporaryFile a = CreateTemporaryBeside(final);
    // The second is asked for the same final name while the first is still open, so the two may
    // not share a name or a file.
    const TemporaryFile b = CreateTemporaryBeside(final);
    ASSERT_NE(a.file, nullptr);
    ASSERT_NE(b.file, nullptr);
    std::fclose(a.file);
    std::fclose(b.file);
    EXPECT_NE(a.name, b.name);
    for (const auto& t : {a, b}) {
        // The temporary name extends the full final path, which puts both in one folder and so
        // lets a rename finish the job without copying across file systems.
        EXPECT_TRUE(t.name.starts_with(final + ".tmp")) << t.name;
        EXPECT_TRUE(IsRegularFile(t.name)) << t.name;
    }
    // Creation failure shows as a null file, which callers must test before writing.
    EXPECT_EQ(CreateTemporaryBeside(Utf8FromPath(dir.path()) + "/no-folder/x").file, nullptr);
}

TEST(Platform, MovingWithoutReplacingKeepsWhatIsThere) {
    TempDir dir;
    const std::string base = Utf8FromPath(dir.path());
    ASSERT_TRUE(WriteText(base + "/a", "new"));
    ASSERT_TRUE(WriteText(base + "/b", "old"));
    EXPECT_FALSE(MoveNoReplace(base + "/a", base + "/b"));
    EXPECT_EQ(ReadText(base + "/b"), "old");
    // The source is removed even though the move was refused. A caller can't try again with the
    // same file, and this test has to write "a" anew for its second half.
    EXPECT_FALSE(Exists(base + "/a"));

    ASSERT_TRUE(WriteText(base + "/a", "new"));
    EXPECT_TRUE(MoveNoReplace(base + "/a", base + "/c"));
    EXPECT_EQ(ReadText(base + "/c"), "new");
    // Just b and c remain: the successful move took "a" away and left no extra entry.
    EXPECT_EQ(EntriesIn(base), 2u);
}

TEST(Platform, OneFileUnderTwoNamesIsTheSameFile) {
    TempDir dir;
    const std::string base = Utf8FromPath(dir.path());
    ASSERT_TRUE(WriteText(base + "/x", "x"));
    ASSERT_TRUE(WriteText(base + "/y", "y"));
    std::error_code ec;
    // A hard link gives one file two unrelated names, so comparing paths can't find the match; the
    // files' identity has to be compared.
    std::filesystem::create_hard_link(PathFromUtf8(base + "/x"), PathFromUtf8(base + "/hard"), ec);
    ASSERT_FALSE(ec) << ec.message();
    const struct {
        const char* what;
        std::string a, b;
        bool same;
    } cases[] = {
        {"one name twice", base + "/x", base + "/x", true},
        {"through the folder's own entry", base + "/x", base + "/./x", true},
        {"a hard link", base + "/x", base + "/hard", true},
        {"two files", base + "/x", base + "/y", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SameExistingFile(c.a, c.b), std::optional<bool>(c.same)) << c.what;
    // There are three answers: same, different, and nullopt when a file is missing and can't be
    // compared.
    EXPECT_EQ(SameExistingFile(base + "/x", base + "/absent"), std::nullopt);
    // Resolved paths can be compared for names that don't exist yet. "sub" is absent as well, so
    // the ".." is settled on the text of the path.
    EXPECT_TRUE(SameResolvedPath(base + "/absent", base + "/sub/../absent"));
    EXPECT_FALSE(SameResolvedPath(base + "/absent", base + "/other"));
}

TEST(Platform, WildcardsMatchNamesAsTheSystemDoes) {
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.tif", "slice_001.tif", true},
        {"slice_??.png", "slice_07.png", true},
        {"slice_??.png", "slice_007.png", false},
        {"*.tif", "slice_001.png", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameMatches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
#ifdef _WIN32
    EXPECT_TRUE(NameMatches("*.TIF", "slice.tif"));  // Windows' names know no case
#else
    EXPECT_FALSE(NameMatches("*.TIF", "slice.tif"));
#endif
}

#ifdef _WIN32
// A reader that holds the file without sharing its deletion (as most programs open a
// file) blocks every rename onto it; the move gives up after its bounded retries and
// leaves no temporary file behind.
TEST(Platform, ReplacingAFileHeldOpenGivesUpAndCleansUp) {
    TempDir dir;
    const std::string base = Utf8FromPath(dir.path());
    ASSERT_TRUE(WriteText(base + "/preview.fda", "shown"));
    ASSERT_TRUE(WriteText(base + "/next", "next"));
    // FILE_SHARE_DELETE is left out of the sharing flags, and it is this omission that makes
    // Windows refuse to replace the file while the handle is open.
    const HANDLE held = CreateFileW(WidePath(base + "/preview.fda").c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW reports failure with this value and not with a null handle.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(MoveReplacing(base + "/next", base + "/preview.fda"));
    CloseHandle(held);
    EXPECT_EQ(ReadText(base + "/preview.fda"), "shown");
    // The file to be moved is itself the temporary one here, so giving up deletes the source while
    // the target keeps its old text.
    EXPECT_FALSE(Exists(base + "/next"));
}
#endif

}  // namespace
}  // namespace tort::platform
