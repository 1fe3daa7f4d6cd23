// Runs the real program in a scratch folder: the parameter file beside a link to the
// executable, hand-made input rasters and point files, the console captured, and the
// report and output rasters read back. Also a slow but plain reference for the
// distances, so that expected values never come from the program itself.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <queue>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "image/containers.hpp"
#include "support/grid.hpp"
#include "support/temp_dir.hpp"

namespace tort::testing {

// ---------------------------------------------------------------------------------
// Inputs

// A small 8-bit raster, x fastest.

// Code 300 (volume) or, with image true, code 200 (Z must be 1).
void WriteGrid(const std::string& path, const Grid& g, bool image = false);

// ---------------------------------------------------------------------------------
// The parameter file

class Params {
  public:
    Params& Set(const std::string& key, const std::string& value);
    Params& Remove(const std::string& key);
    std::string Xml() const;

  private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

std::string XmlEscape(std::string_view text);

// ---------------------------------------------------------------------------------
// The run

struct RunResult {
    int exitCode = -1000;  // the exit status, or minus the signal number
    std::string console;
    std::string errors;  // standard error (sanitizer reports end up here)
    // The console lines the host has always seen, in order: the lines that later
    // versions add for people (see IsAddedLine) are left out, so that a test of the
    // host's lines fails on a changed or missing line, never on an added one.
    std::vector<std::string> lines;
    std::vector<std::string> allLines;  // every console line
};

// A console line a later version added beside the host's lines: what the levels were
// taken to mean, the M-scalar summary, and the warnings about mistakes.
bool IsAddedLine(const std::string& line);

// The path of the program under test.
std::string ProgramPath();

// The console's line of the images the program reads, as this build says it (with HDF5
// or without).
std::string AcceptedImagesLine();

// The name of the program's copy or link in a run folder.
#ifdef _WIN32
inline constexpr const char* kProgramFile = "tortuosity.exe";
#else
inline constexpr const char* kProgramFile = "tortuosity";
#endif

class RunFolder {
  public:
    RunFolder();

    std::string File(std::string_view name) const { return dir_.File(name); }
    // The folder with the system's separator after it.
    std::string Dir() const { return (dir_.path() / "").string(); }
    std::string ParameterFile() const { return File("tortuosityPAR.xml"); }
    // The program's copy or link in this folder.
    std::string Program() const;

    // Every key a plain run needs, pointing into this folder: IN in.fda, IN2
    // points.txt, report.txt, out.fda, preview.fda, FileName "sample".
    Params Standard() const;
    void WriteParams(const Params& p) const;
    void WriteParamText(std::string_view text) const;
    void WriteText(std::string_view name, std::string_view text) const;
    void WriteInput(const Grid& g, bool image = false) const {
        WriteGrid(File("in.fda"), g, image);
    }
    void WritePoints(std::string_view text) const { WriteText("points.txt", text); }

    // Runs the program to its end, with LC_ALL=C; extraEnv entries are "NAME=value",
    // args the command-line arguments (none: the host mode).
    RunResult Run(const std::vector<std::string>& extraEnv = {},
                  const std::vector<std::string>& args = {}) const;

    // The report split into lines; records a failure unless it is UTF-8 without BOM with
    // every line ended by CR LF.
    std::vector<std::string> Report() const;

    const TempDir& Temp() const { return dir_; }

  private:
    TempDir dir_;
};

// The process launching used by Run, in pieces, for tests that act while the program runs.
class Launched {
  public:
    // With stalled true the console pipe is full before the program starts, so the
    // program blocks at its first console line until Drain is called (Linux only).
    Launched(const std::string& program, bool stalled,
             const std::vector<std::string>& extraEnv = {},
             const std::vector<std::string>& args = {});
    ~Launched();
    Launched(const Launched&) = delete;
    Launched& operator=(const Launched&) = delete;

    int pid() const { return pid_; }
    // Reads the console to its end and waits for the exit.
    RunResult Finish();

  private:
    int pid_ = -1;
#ifdef _WIN32
    void* process_ = nullptr;  // the HANDLEs of the process and of the console pipe's end
    void* readPipe_ = nullptr;
#else
    int readFd_ = -1;
#endif
    std::size_t filler_ = 0;
    std::string errorFile_;
    bool finished_ = false;
};

// ---------------------------------------------------------------------------------
// Reading outputs

struct Raster {
    std::int32_t code = 0;
    int W = 0, H = 0, Z = 1;
    std::vector<double> values;  // any element type, widened
    double at(int x, int y, int z = 0) const {
        return values[(static_cast<std::size_t>(z) * H + y) * W + x];
    }
};

// Reads a .fda raster of any code; false when the file is missing or not one.
bool ReadRaster(const std::string& path, Raster& out);

// ---------------------------------------------------------------------------------
// Expected values, computed independently

// Chamfer length of an offset with the face, edge and vertex weights 1, sqrt 2, sqrt 3.
double Chamfer(int dx, int dy, int dz);

// Shortest 26-connected path lengths (weights 1, sqrt 2, sqrt 3) from seed through the
// nonzero voxels of domain; infinity where unreached.
std::vector<double> Dijkstra(const Grid& domain, std::size_t seed);

// The tortuosity map of one point in the phase, as the run defines it: 1 at the point,
// geodesic / reference on reached voxels, 0 elsewhere. The reference is the chamfer
// length, or with mask the path length inside the mask.
std::vector<double> TortuosityMap(const Grid& phase, std::size_t seed, const Grid* mask = nullptr);

// ---------------------------------------------------------------------------------
// Checks

inline void ExpectClose(double actual, double expected, const std::string& what = "") {
    EXPECT_NEAR(actual, expected, 1e-12 * std::max(1.0, std::abs(expected))) << what;
}

// The fields of a report line split at ';'.
std::vector<std::string> Fields(const std::string& line);
double Number(const std::string& text);

// The text after prefix in the one line starting with it; records a failure otherwise.
std::string ValueAfter(const std::vector<std::string>& lines, const std::string& prefix);

bool IsTimingLine(const std::string& line);
bool IsCompletedLine(const std::string& line);

// Whether expected appear in lines in this order (other lines may stand between).
::testing::AssertionResult InOrder(const std::vector<std::string>& lines,
                                   const std::vector<std::string>& expected);

int CountOf(const std::vector<std::string>& lines, const std::string& line);

}  // namespace tort::testing
