// Writes a benchmark medium as the program's input, so that whole runs on it can be
// compared between builds (the Windows build under Wine against the Linux one):
//
//   tort_write_medium OUT_DIR [SIZE]
//
// OUT_DIR/medium.fda is the winding medium (the sweeps' hard case) of SIZE^3 voxels
// (256 by default); OUT_DIR/points.txt holds its seed, then the first and the last pore
// voxel in raster order.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "image/fda.hpp"
#include "synthetic_volumes.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tort_write_medium OUT_DIR [SIZE]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int n = argc > 2 ? std::atoi(argv[2]) : 256;
    const tort::bench::BenchVolume v = tort::bench::MakeVolume(tort::bench::Medium::Winding40, n);
    if (!tort::WriteFdaVolume(v.domain, dir + "/medium.fda", true)) {
        std::fprintf(stderr, "tort_write_medium: cannot write %s/medium.fda\n", dir.c_str());
        return 1;
    }
    std::int64_t seed = -1, first = -1, last = -1;
    for (std::int64_t i = 0; i < v.domain.size(); ++i) {
        if (v.start.Data[i] != 0) seed = i;
        if (v.domain.Data[i] != 0) {
            if (first < 0) first = i;
            last = i;
        }
    }
    std::ofstream points(dir + "/points.txt", std::ios::binary);
    for (const std::int64_t i : {seed, first, last})
        points << i % n << ';' << (i / n) % n << ';' << i / (std::int64_t{n} * n) << '\n';
    return points ? 0 : 1;
}
