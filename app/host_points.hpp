// The host's inputs from files: the image as 8 bits and the starting points (a text
// file, or the particles of an image), each with its console lines and, on failure, its
// stop lines.
#pragma once

#include <optional>
#include <string>

#include "app/cli_points.hpp"
#include "app/host_run.hpp"
#include "app/reporter.hpp"
#include "image/containers.hpp"
#include "measure/measure.hpp"

namespace tort {

struct LoadedImage {
    Volume<unsigned char> voxels;
    bool is2D = false;
    std::optional<OwnLevels> ownLevels;  // read by its own levels (values beyond 0..255)
    bool minIsWhite = false;             // the file says a viewer shows level 0 white
};

// Opens and loads an image as 8 bits: "Trying to open file", then the stop lines for a
// missing or unreadable file (empty then). what names the image in the out-of-memory
// message; levels: the phase (and outside) level of an image read by its own levels.
std::optional<LoadedImage> LoadImageStage(Reporter& out, const std::string& path,
                                          const std::string& what,
                                          const OwnLevelChoice& levels = {});

// The starting points the settings name (the particles of the image particles opens, or
// the host's text file read once the input is cropped); a refusal has printed its stop
// lines.
PointSource HostPoints(const HostRun& run, Reporter& out, ParticleOpener particles);

// The stop lines of a refused input image.
void PrintInputStop(const Refusal& refusal);

// The stop lines that follow the refusal line of a refused particle image.
void PrintParticleStop(const Refusal& refused);

}  // namespace tort
