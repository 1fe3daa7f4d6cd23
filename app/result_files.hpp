// Result files a program can read: results.json (everything about the run), points.csv
// (one row per starting point) and pairs.csv (one row per pair of points); with the
// tortuosity along the axes, directional.csv (a row per axis and direction) and
// profile_<axis>.csv (a row per plane). Numbers are
// written in their shortest exact form, whatever the locale, so they read back as the
// same doubles the report rounds.
#pragma once

#include <optional>
#include <string>

#include "measure/lengths.hpp"
#include "measure/measure.hpp"
#include "measure/subvolumes.hpp"
#include "settings/settings.hpp"

namespace tort {

inline constexpr int kResultsSchemaVersion = 3;

struct RunRecord {
    const RunSettings& settings;
    int threads;
    const Measurement& m;
    double seconds;                          // the run time, as the report gives it
    const Subvolumes* subvolumes = nullptr;  // the size analysis, when asked for
};

// The three files in folder (made when missing), each published whole: a reader never
// sees half of one. Returns the path of the first file that could not be written.
std::optional<std::string> WriteResultFiles(const std::string& folder, const RunRecord& record);

// The file contents, for the writer and the tests.
std::string ResultsJson(const RunRecord& record);
std::string PointsCsv(const RunRecord& record);
std::string PairsCsv(const RunRecord& record);
// Every CSV file ends its rows with the steps and the voxel size of its lengths (columns
// steps, voxel_size_xyz), and a column of lengths is named with their unit when there is
// one (geodesic_um).
std::string DirectionalCsv(const Measurement& m, const Lengths& lengths);
std::string ProfileCsv(const AxisResult& axis, const Lengths& lengths);
std::string RegionsCsv(const Regions& regions, const CropBox& box, const Lengths& lengths);
// A row per sub-volume: its size, place (as loaded), porosity, figures, or why it was not
// measured.
std::string SubvolumesCsv(const Subvolumes& subvolumes, const CropBox& box, const Lengths& lengths);

// "steps 5x5x5, voxel size 1,1,3 (x,y,z)": how lengths were measured, for the report's
// header when they are not the host's.
std::string StepsText(const Steps& steps);

}  // namespace tort
