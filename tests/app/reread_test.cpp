// The preview plane and axis read again from the parameter file while a run goes on.
// (The whole run under a host that rewrites the file is exercised in the hardening
// tests; here each kind of file the re-read may find.)
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "app/parameters.hpp"
#include "support/temp_dir.hpp"

namespace tort {
namespace {

using tort::testing::TempDir;

struct Reread {
    std::int32_t plan = 4, axe = 1;  // the values held before the re-read
};

Reread RereadFrom(const std::filesystem::path& file) {
    Reread r;
    pugi::xml_document doc;
    RereadPreviewKeys(file, doc, r.plan, r.axe);
    return r;
}

TEST(PreviewKeys, ARewrittenFileIsTakenAndAFailedReReadKeepsThePlane) {
    TempDir dir;
    const auto file = dir.path() / "tortuosityPAR.xml";
    const struct {
        const char* name;
        const char* text;  // nullptr: no file
        std::int32_t plan, axe;
    } cases[] = {
        {"rewritten", "<P><Plan3D Value=\"7\"/><Axe3D Value=\"2\"/></P>", 7, 2},
        {"keys gone from a good file", "<P/>", 0, 0},
        {"not well-formed", "<P><Plan3D Value=\"7\"/><Axe3D", 4, 1},
        {"empty", "", 4, 1},
        {"missing", nullptr, 4, 1},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(file);
        if (c.text) dir.Write("tortuosityPAR.xml", c.text);
        const Reread r = RereadFrom(file);
        EXPECT_EQ(r.plan, c.plan) << c.name;
        EXPECT_EQ(r.axe, c.axe) << c.name;
    }
}

TEST(PreviewKeys, AFolderOrANamedPipeKeepsThePlaneWithoutBlocking) {
    TempDir dir;
    const auto folder = dir.path() / "folderPAR.xml";
    std::filesystem::create_directory(folder);
    Reread r = RereadFrom(folder);
    EXPECT_EQ(r.plan, 4);
    EXPECT_EQ(r.axe, 1);

#ifndef _WIN32  // a named pipe in the file system: Linux's FIFOs
    // Opening a pipe nobody writes would hang the run.
    const auto pipe = dir.path() / "pipePAR.xml";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    r = RereadFrom(pipe);
    EXPECT_EQ(r.plan, 4);
    EXPECT_EQ(r.axe, 1);
#endif
}

}  // namespace
}  // namespace tort
