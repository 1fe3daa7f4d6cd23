// The files a command-line run writes in its output folder, and those of earlier runs
// that --force removes because the new run will not write them again (a folder of old
// and new results mixed would be read as one run). Files of other programs stay.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "measure/input.hpp"
#include "settings/settings.hpp"

namespace tort {

// Whether a name is one the program gives a file it writes in an output folder.
bool IsOwnOutputName(const std::string& name);

// Whether the file at path, of one of those names, holds what the program writes under
// that name (an .fda raster whole and without trailing bytes, a table with its header
// line, the results' schema, a report's first line, lines of points): what --force may
// remove. A user's file that merely has such a name stays.
bool IsOwnOutputContent(const std::string& path);

// The names (not paths) a run of these settings writes in its folder, for an input of that
// size and points points (0: the axes alone).
std::set<std::string> OutputNamesOf(const RunSettings& s, const MeasureInput& input,
                                    std::int32_t points);

// The program's own files in folder that are not among keep and are no input of the run;
// their paths.
std::vector<std::string> StaleOutputs(const std::string& folder, const std::set<std::string>& keep,
                                      const RunSettings& s);

}  // namespace tort
