// Every setting of a measurement as plain values: filled by the parameter-file reader
// or by any other front door. The names are the parameter file's keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tort {

struct RunSettings {
    std::string IN;            // input image
    std::string FileName;      // name of the data set (report, per-point file names)
    std::string IN2;           // starting points: text file, or particle image when img
    std::int32_t Plan3D = 0;   // preview plane
    std::int32_t Axe3D = 0;    // preview axis: 0 constant z, 1 constant y, 2 constant x
    bool img = false;          // points from the particles of IN2
    bool center = false;       // each particle reduced to its centre of mass
    bool proj = false;         // points outside the phase moved onto it
    bool distTorPair = false;  // one report line per pair of points
    bool savePerPts = false;   // per-point files
    bool Tor3DMapS = false;    // per-point tortuosity maps
    std::string FileDirSave;   // prefix (folder) of the per-point files
    bool path = false;         // per-point path maps
    std::string OUTPREV;       // preview slice
    std::string Export;        // report
    std::string OUT;           // mean tortuosity map
    bool procExecute = false;  // read and kept; nothing depends on it

    // Optional keys of later versions; absent, the run is as before.
    std::string Results;                  // folder of results.json, points.csv, pairs.csv
    std::optional<std::int32_t> Phase;    // the level that is the phase (0..255)
    std::optional<std::int32_t> Outside;  // the level outside the sample (0..255)
};

}  // namespace tort
