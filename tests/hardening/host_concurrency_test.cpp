// The host's concurrent use of the two shared files: it rewrites the parameter file
// while a run of many points goes on (atomically, in place, and once with a document
// that does not parse) and reads the preview slice whenever it likes. Every preview it
// reads must be a whole slice, the plane must follow the file, and the run must end
// normally.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "harness.hpp"

namespace tort::testing {
namespace {

constexpr int kW = 12, kH = 10, kZ = 8;
constexpr int kPoints = 200;

// All phase around a block, so the crop keeps the whole volume.
Grid Volume() {
    Grid g(kW, kH, kZ, 255);
    g.Box(3, 8, 3, 6, 2, 5, 0);
    return g;
}

std::vector<std::size_t> Seeds(const Grid& g) {
    std::vector<std::size_t> seeds;
    for (int i = 0; static_cast<int>(seeds.size()) < kPoints; ++i) {
        const int x = (i * 5) % kW, y = (i * 3) % kH, z = (i * 7) % kZ;
        if (g.at(x, y, z) != 0) seeds.push_back(g.Index(x, y, z));
    }
    return seeds;
}

std::string PointsText(const Grid& g, const std::vector<std::size_t>& seeds) {
    std::string text;
    for (const std::size_t u : seeds) {
        const auto x = u % g.W, y = (u / g.W) % g.H, z = u / (static_cast<std::size_t>(g.W) * g.H);
        text += std::to_string(x) + ";" + std::to_string(y) + ";" + std::to_string(z) + "\n";
    }
    return text;
}

// The preview settings in the order the host sets them. Each has its own slice size,
// so a preview tells which of them it was made with.
struct Plane {
    int axis, plane, cols, rows;
};
constexpr Plane kPlanes[] = {
    {3, 0, 1, 1},    // no such axis: a single pixel
    {0, 2, kW, kH},  // z = 2
    {1, 5, kZ, kW},  // y = 5
    {2, 7, kH, kZ},  // x = 7
};

int PlaneOfSize(int cols, int rows) {
    for (int i = 0; i < 4; ++i)
        if (kPlanes[i].cols == cols && kPlanes[i].rows == rows) return i;
    return -1;
}

// Reads the preview again and again until told to stop, checking each read.
class PreviewReader {
  public:
    explicit PreviewReader(std::string path) : path_(std::move(path)) {
        thread_ = std::thread([this] {
            while (!stop_.load())
                ReadOnce();
            ReadOnce();
        });
    }
    ~PreviewReader() { Stop(); }

    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int reads() const { return reads_; }
    const std::vector<int>& planesSeen() const { return planes_; }
    const std::vector<std::string>& faults() const { return faults_; }

  private:
    void ReadOnce() {
        std::ifstream in(path_, std::ios::binary);
        if (!in) return;  // not written yet
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        ++reads_;
        const std::string fault = Check(bytes);
        if (!fault.empty() && faults_.size() < 10) faults_.push_back(fault);
    }

    std::string Check(const std::string& bytes) {
        if (bytes.size() < 12) return "a preview of " + std::to_string(bytes.size()) + " bytes";
        std::int32_t header[3];
        std::memcpy(header, bytes.data(), sizeof header);
        if (header[0] != 203) return "code " + std::to_string(header[0]);
        const int cols = header[1], rows = header[2];
        const int plane = PlaneOfSize(cols, rows);
        if (plane < 0) return "a slice of " + std::to_string(cols) + " x " + std::to_string(rows);
        const std::size_t n = static_cast<std::size_t>(cols) * rows;
        if (bytes.size() != 12 + 8 * n)
            return "a slice of " + std::to_string(bytes.size()) + " bytes";
        for (std::size_t i = 0; i < n; ++i) {
            double v;
            std::memcpy(&v, bytes.data() + 12 + 8 * i, 8);
            const bool valid =
                plane == 0 ? v == 0.0
                           : (v == 0.98 || v == 0.99 || (std::isfinite(v) && v >= 1 - 1e-9));
            if (!valid) return "the value " + std::to_string(v);
        }
        if (planes_.empty() || planes_.back() != plane) planes_.push_back(plane);
        return "";
    }

    std::string path_;
    std::atomic<bool> stop_{false};
    int reads_ = 0;
    std::vector<int> planes_;
    std::vector<std::string> faults_;
    std::thread thread_;
};

class Host {
  public:
    explicit Host(const RunFolder& f) : f_(f), base_(f.Standard().Set("distTorPair", "false")) {}

    std::string Xml(const Plane& p) const {
        return Params(base_)
            .Set("Plan3D", std::to_string(p.plane))
            .Set("Axe3D", std::to_string(p.axis))
            .Xml();
    }
    // As a careful host does: a new file beside, renamed over the old one.
    void WriteAtomically(const std::string& text) const {
        f_.WriteText("tortuosityPAR.xml.new", text);
        std::filesystem::rename(f_.File("tortuosityPAR.xml.new"), f_.ParameterFile());
    }
    // As a careless one does: truncated, then written in two pieces, so that a reader
    // may find it empty or cut short.
    void WriteInPlace(const std::string& text) const {
        const int fd = ::open(f_.ParameterFile().c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        const std::size_t half = text.size() / 2;
        EXPECT_EQ(::write(fd, text.data(), half), static_cast<ssize_t>(half));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(::write(fd, text.data() + half, text.size() - half),
                  static_cast<ssize_t>(text.size() - half));
        ::close(fd);
    }

  private:
    const RunFolder& f_;
    Params base_;
};

TEST(HostConcurrency, PreviewsStayWholeAndFollowTheRewrittenParameterFile) {
    RunFolder f;
    const Grid volume = Volume();
    const std::vector<std::size_t> seeds = Seeds(volume);
    f.WriteInput(volume);
    f.WritePoints(PointsText(volume, seeds));
    const Host host(f);
    host.WriteAtomically(host.Xml(kPlanes[0]));

    // The console pipe holds one page, about twenty points of lines: once the line of
    // point k has been read, the program has not gone past point k + 25, so every
    // change below is in force for the last points of its stretch.
    ChildOptions options;
    options.smallPipe = true;
    Child child(f.File("tortuosity"), options);
    PreviewReader reader(f.File("preview.fda"));
    auto at = [](int k) { return "Point " + std::to_string(k) + "/" + std::to_string(kPoints); };
    while (const auto line = child.ReadLine()) {
        if (*line == at(40)) host.WriteAtomically(host.Xml(kPlanes[1]));
        // Cut short: the plane of the last good document stays. Its keys name the last
        // plane, so a run that took them would show that plane too early.
        if (*line == at(70)) {
            const std::string cut = host.Xml(kPlanes[3]);
            host.WriteAtomically(cut.substr(0, cut.size() - 20));
        }
        if (*line == at(100)) host.WriteAtomically(host.Xml(kPlanes[2]));
        if (*line == at(130))
            for (int i = 0; i < 5; ++i)
                host.WriteInPlace(host.Xml(kPlanes[3]));
    }
    const RunResult r = child.Finish();
    reader.Stop();

    EXPECT_EQ(r.exitCode, 0) << r.console;
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(Complaints(r.lines), std::vector<std::string>{});
    EXPECT_EQ(Temporaries(f.Dir()), std::vector<std::string>{});

    EXPECT_GT(reader.reads(), 0);
    EXPECT_EQ(reader.faults(), std::vector<std::string>{});
    // Planes appear in the order the host set them; some may have come and gone
    // between two reads.
    const auto& seen = reader.planesSeen();
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << ::testing::PrintToString(seen);

    // The last preview: plane x = 7 of the last point's map, with its markers.
    Raster preview;
    ASSERT_TRUE(ReadRaster(f.File("preview.fda"), preview));
    ASSERT_EQ(preview.code, 203);
    ASSERT_EQ(preview.W, kH);
    ASSERT_EQ(preview.H, kZ);
    const std::vector<double> map = TortuosityMap(volume, seeds.back());
    for (int z = 0; z < kZ; ++z)
        for (int y = 0; y < kH; ++y) {
            const double t = map[volume.Index(7, y, z)];
            const double expected = volume.at(7, y, z) != 255 ? 0.98 : t == 0.0 ? 0.99 : t;
            ExpectClose(preview.at(y, z), expected,
                        "y " + std::to_string(y) + " z " + std::to_string(z));
        }
}

}  // namespace
}  // namespace tort::testing
