// Exhausted memory: whatever allocation fails, the run ends with one line beginning
// "ERROR MEMORY: NOT ENOUGH MEMORY" and exit code 1, never an abort and never a final
// map.
//
// An address-space limit is the honest way to exhaust memory, but a sanitized program
// cannot start under one (its shadow memory alone is terabytes of address space) and
// its allocator aborts instead of throwing when it runs out. So the tests that need a
// failing allocation run a build without the sanitizer (TORTUOSITY_RELEASE_EXE, the
// program under test when it has none, or the optimised build of the source tree) and
// skip when there is none. A request that the containers refuse by its size alone
// fails the same way in every build, and the sanitizer's allocation cap shows that a
// header's promise is refused without being allocated.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "harness.hpp"

namespace tort::testing {
namespace {

// A 4 x 3 x 2 volume with a phase that touches every face: no crop.
Grid Tiny() {
    Grid g(4, 3, 2, 0);
    g.Box(0, 3, 0, 2, 0, 0, 255);
    g.at(0, 0, 1) = 255;
    g.at(3, 2, 1) = 255;
    return g;
}

// n lines, all inside the phase of Tiny().
std::string PointsInside(int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
        text += std::to_string(i % 4) + ";" + std::to_string(i % 3) + ";0\n";
    return text;
}

void ExpectStoppedForMemory(const RunFolder& f, const RunResult& r, const std::string& line) {
    EXPECT_EQ(Complaints(r.lines), std::vector<std::string>{line}) << r.console;
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.errors, "");
    EXPECT_FALSE(std::filesystem::exists(f.File("out.fda")));
    EXPECT_FALSE(std::filesystem::exists(f.File("preview.fda")));
    EXPECT_EQ(Temporaries(f.Dir()), std::vector<std::string>{});
}

std::optional<Program> Unsanitized() {
    auto program = UnsanitizedProgram();
    if (program) std::cout << "[ program  ] " << program->path << "\n";
    return program;
}

#define SKIP_WITHOUT_UNSANITIZED_BUILD(program)                                                   \
    if (!(program))                                                                               \
    GTEST_SKIP() << "needs a build without the address sanitizer: set TORTUOSITY_RELEASE_EXE or " \
                    "build the release preset"

// 100 000 points need two tables of 10^10 doubles (160 GB): more elements than a table
// can index, refused before any allocation, in every build.
TEST(OutOfMemory, PairTablesOfHundredThousandPoints) {
    RunFolder f;
    f.WriteInput(Tiny());
    f.WritePoints(PointsInside(100000));
    f.WriteParams(f.Standard());

    const RunResult r = RunCapped(f, MemoryCapped(ProgramUnderTest(), 64, 512));

    ExpectStoppedForMemory(
        f, r, "ERROR MEMORY: NOT ENOUGH MEMORY FOR the pair tables of 100000 x 100000 distances");
    EXPECT_EQ(f.Report(), (std::vector<std::string>{
                              "File name: sample",
                              "Euclidean distance; geodesic distance; morphological tortuosity"}));
}

// 46 340 points: two tables of 17 GB each, which the allocator itself must refuse.
TEST(OutOfMemory, PairTablesBeyondTheAddressSpace) {
    const auto program = Unsanitized();
    SKIP_WITHOUT_UNSANITIZED_BUILD(program);
    RunFolder f;
    Relink(f, *program);
    f.WriteInput(Tiny());
    f.WritePoints(PointsInside(46340));
    f.WriteParams(f.Standard());

    ChildOptions options;
    options.addressSpaceLimit = std::uint64_t{1} << 30;
    const RunResult r = RunCapped(f, options);

    ExpectStoppedForMemory(
        f, r, "ERROR MEMORY: NOT ENOUGH MEMORY FOR the pair tables of 46340 x 46340 distances");
}

// Headers announcing far more than the address space allows, in files of a few bytes:
// refused as unreadable before anything is allocated (an attempt would run out of
// memory and say so).
TEST(OutOfMemory, AnnouncedRastersAreNotAllocated) {
    const auto program = Unsanitized();
    SKIP_WITHOUT_UNSANITIZED_BUILD(program);
    const std::vector<std::string> headers = {
        Int32Bytes({303, 300, 300, 300}) + std::string(4, '\0'),  // 216 MB of doubles in 20 bytes
        Int32Bytes({302, 1000, 1000, 1000}),                      // 4 GB of floats
        Int32Bytes({203, 40000, 40000}) + std::string(8, '\0'),   // a 12.8 GB image
    };
    for (const auto& header : headers) {
        RunFolder f;
        Relink(f, *program);
        f.WriteText("in.fda", header);
        f.WritePoints("0;0;0\n");
        f.WriteParams(f.Standard());

        ChildOptions options;
        options.addressSpaceLimit = std::uint64_t{128} << 20;
        const RunResult r = RunCapped(f, options);

        EXPECT_EQ(Complaints(r.lines), std::vector<std::string>{"ERROR FILE: PROBLEM TO READ '" +
                                                                f.File("in.fda") + "'"})
            << r.console;
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.errors, "");
    }
}

// A starting-point file that never ends (the zero device): read until the memory runs
// out, then the run stops with its memory line.
TEST(OutOfMemory, EndlessPointFile) {
    const auto program = Unsanitized();
    SKIP_WITHOUT_UNSANITIZED_BUILD(program);
    RunFolder f;
    Relink(f, *program);
    f.WriteInput(Tiny());
    std::filesystem::create_symlink("/dev/zero", f.File("points.txt"));
    f.WriteParams(f.Standard());

    ChildOptions options;
    // The program's libraries take some 40 MB of address space (HDF5's own bring curl and
    // its TLS and Kerberos libraries); the text then grows a few times.
    options.addressSpaceLimit = std::uint64_t{64} << 20;
    const RunResult r = RunCapped(f, options);

    ExpectStoppedForMemory(f, r,
                           "ERROR MEMORY: NOT ENOUGH MEMORY FOR the starting points of '" +
                               f.File("points.txt") + "'");
}

// A 40^3 volume of doubles and three points, run under every address-space limit from
// the smallest at which the program gets going to the first at which it completes:
// wherever the memory runs out (the loading, the conversion, the maps, the second
// thread of a point, the outputs), the run ends with its one memory line.
TEST(OutOfMemory, AnyLimitEndsWithOneMemoryLine) {
    const auto program = Unsanitized();
    SKIP_WITHOUT_UNSANITIZED_BUILD(program);
    RunFolder f;
    Relink(f, *program);
    constexpr int n = 40;
    std::string volume = Int32Bytes({303, n, n, n});
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double v = (x / 4 + y / 4 + z / 4) % 3 == 0 ? 0.0 : 255.0;
                volume.append(reinterpret_cast<const char*>(&v), sizeof v);
            }
    f.WriteText("in.fda", volume);
    f.WritePoints("4;0;0\n8;0;0\n0;4;0\n");
    f.WriteParams(f.Standard());

    constexpr std::uint64_t kStep = 256 << 10;
    ChildOptions options;
    options.env.push_back("TORTUOSITY_THREADS=2");
    // Below the first limit at which the program prints a line, the dynamic loader or
    // the first exception of the process has no memory at all: not the run's to handle.
    options.addressSpaceLimit = 1 << 20;
    RunResult r;
    for (;; options.addressSpaceLimit += kStep) {
        ASSERT_LT(options.addressSpaceLimit, std::uint64_t{256} << 20)
            << "the program never started";
        r = RunCapped(f, options);
        if (!r.lines.empty()) break;
    }
    int runs = 0;
    for (;; options.addressSpaceLimit += kStep, r = RunCapped(f, options)) {
        ++runs;
        const std::string limit =
            "under a limit of " + std::to_string(options.addressSpaceLimit >> 10) + " KB";
        ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1)
            << "exit " << r.exitCode << " " << limit << "\n"
            << r.console << r.errors;
        EXPECT_EQ(r.errors, "") << limit;
        EXPECT_EQ(Temporaries(f.Dir()), std::vector<std::string>{}) << limit;
        if (r.exitCode == 0) break;
        const auto complaints = Complaints(r.lines);
        EXPECT_TRUE(complaints.size() == 1 &&
                    complaints[0].starts_with("ERROR MEMORY: NOT ENOUGH MEMORY"))
            << limit << "\n"
            << r.console;
        EXPECT_FALSE(std::filesystem::exists(f.File("out.fda"))) << limit;
        ASSERT_LT(runs, 200) << "still no complete run " << limit;
        std::filesystem::remove(f.File("preview.fda"));
    }
    Raster out;
    EXPECT_TRUE(ReadRaster(f.File("out.fda"), out));
}

}  // namespace
}  // namespace tort::testing
