// Whole runs give the same files with any number of threads: the report (its seconds
// aside), the mean map, the preview and every per-point file, byte for byte. Eight
// threads on a small machine also check that lanes descheduled in the middle of their
// cells change nothing.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "run_fixture.hpp"

namespace tort::testing {
namespace {

Grid Porous(int W, int H, int Z, double porosity, unsigned seed) {
    std::mt19937 rng(seed);
    std::bernoulli_distribution pore(porosity);
    Grid g(W, H, Z);
    for (auto& v : g.v)
        v = pore(rng) ? 255 : 0;
    return g;
}

// A serpentine pore over two planes: its far end needs more than 10 sweep pairs.
Grid Serpentine(int W, int legs) {
    Grid g(W, 2 * legs - 1, 2);
    for (int leg = 0; leg < legs; ++leg) {
        g.Box(0, W - 1, 2 * leg, 2 * leg, 0, 1, 255);
        if (leg + 1 < legs)
            g.Box(leg % 2 == 0 ? W - 1 : 0, leg % 2 == 0 ? W - 1 : 0, 2 * leg + 1, 2 * leg + 1, 0,
                  1, 255);
    }
    return g;
}

// A sample (level 100) holding both phases, with the outside at 0.
Grid SampleMask(int W, int H, int Z) {
    Grid g = Porous(W, H, Z, 0.5, 11);
    for (auto& v : g.v)
        v = v == 255 ? 255 : 100;
    g.Box(0, 2, 0, H - 1, 0, Z - 1, 0);
    return g;
}

std::string Bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text with the number before every " sec" replaced by '#'.
std::string WithoutSeconds(std::string text) {
    for (std::size_t at = text.find(" sec"); at != std::string::npos;
         at = text.find(" sec", at + 1)) {
        std::size_t from = at;
        while (from > 0 && (std::isdigit(static_cast<unsigned char>(text[from - 1])) != 0 ||
                            text[from - 1] == '.'))
            --from;
        text.replace(from, at - from, "#");
        at = from + 1;
    }
    return text;
}

// Every file the run wrote, by name; the report with its seconds masked.
std::map<std::string, std::string> Outputs(const RunFolder& f) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(f.Dir())) {
        if (!e.is_regular_file()) continue;
        const std::string name = std::filesystem::relative(e.path(), f.Dir()).string();
        if (name == "in.fda" || name == "points.txt" || name == "tortuosityPAR.xml") continue;
        std::string bytes = Bytes(e.path());
        if (name == "report.txt") bytes = WithoutSeconds(bytes);
        files[name] = bytes;
    }
    return files;
}

struct ThreadsCase {
    const char* name;
    Grid image;
    bool image2D;
    const char* points;
};

TEST(Threads, WholeRunsWriteTheSameFilesWithAnyNumberOfThreads) {
    const ThreadsCase cases[] = {
        // Per-point maps and paths, and a point in the solid.
        {"porous", Porous(40, 36, 30, 0.6, 5), false, "20;18;15\n0;0;0\n39;35;29\n5;30;2\n"},
        {"sample mask", SampleMask(30, 28, 24), false, "15;14;12\n29;27;23\n4;3;2\n"},
        {"2D", Porous(90, 70, 1, 0.65, 7), true, "45;35;0\n1;2;0\n88;60;0\n"},
        {"capped serpentine", Serpentine(6, 30), false, "5;58;1\n0;0;0\n"},
    };
    for (const ThreadsCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> one;
        for (const int threads : {1, 2, 3, 5, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            RunFolder f;
            f.WriteInput(c.image, c.image2D);
            f.WritePoints(c.points);
            std::filesystem::create_directory(f.File("maps"));
            f.WriteParams(f.Standard()
                              .Set("Plan3D", "1")
                              .Set("savePerPts", "true")
                              .Set("Tor3DMapS", "true")
                              .Set("path", "true")
                              .Set("FileDirSave", f.File("maps/p-")));
            // The parameter file named on the command line, which runs it as the host
            // mode does; --threads, unlike TORTUOSITY_THREADS, may ask for more threads
            // than the machine has cores.
            const RunResult r =
                f.Run({}, {f.ParameterFile(), "--threads", std::to_string(threads)});
            ASSERT_EQ(r.exitCode, 0) << r.console;
            const auto files = Outputs(f);
            ASSERT_GT(files.size(), 4u);
            if (threads == 1) {
                one = files;
                continue;
            }
            ASSERT_EQ(files.size(), one.size());
            for (const auto& [name, bytes] : one)
                EXPECT_TRUE(files.at(name) == bytes) << name << " differs";
        }
    }
}

}  // namespace
}  // namespace tort::testing
