// What a front door asks of a run beyond its settings, decided once where the door is
// chosen: the host's run keeps its contract; a person's command line gets its inputs
// checked before any output and the lines that explain the results; the Python package
// what a person's command line measures, without files.
#pragma once

namespace tort {

struct RunPolicy {
    // The inputs are read and checked before any output is made: the output folder and
    // the report come once they pass, and the points outside the phase are named then.
    // Otherwise the report opens first and each point outside is named as it comes.
    bool outputsAfterChecks = false;
    // The starting points are taken by the engine's rule from the settings (a points file
    // read before the image, points chosen in the phase); otherwise as the host reads
    // them, its file after the crop.
    bool pointsBySettings = false;
    // An empty set of starting points stops the run (otherwise a warning).
    bool refuseNoPoints = false;
    // The phase and outside may name an image's own levels beyond 255.
    bool levelsBeyondByte = false;
    // Three or four levels that are no sample (0 outside, 255 the other phase) are refused
    // unless the phase is chosen.
    bool refuseUnlikelySample = false;
    // The lines the host's console does not have: points in isolated parts, the point and
    // map of each warning, points that look written the other way round, the interval and
    // what the run could not measure well.
    bool explain = false;
    // A warning for more threads than cores.
    bool warnThreads = false;
    // A signal during the points ends the run with the statistics, the mean map and the
    // result files of the points done, marked incomplete (otherwise with no final map).
    bool statisticsWhenStopped = false;
    // Each point's stage lines reach a terminal only when asked for (--verbose); a pipe or
    // a file still gets them.
    bool pointLinesOnAsk = false;
    // Where the mean map is high: regions.csv and the regions in results.json.
    bool regions = false;

    // Inputs beyond the host's 1000^3 voxels are refused; otherwise any size the memory
    // holds, weighed from the image's size before it is loaded.
    bool hostVoxelBound = true;

    static constexpr RunPolicy Host() { return {}; }
    static constexpr RunPolicy CommandLine() {
        return {.outputsAfterChecks = true,
                .pointsBySettings = true,
                .refuseNoPoints = true,
                .levelsBeyondByte = true,
                .refuseUnlikelySample = true,
                .explain = true,
                .warnThreads = true,
                .statisticsWhenStopped = true,
                .pointLinesOnAsk = true,
                .regions = true,
                .hostVoxelBound = false};
    }
    // The package's refusals are its own (a ValueError), and a stop raises
    // KeyboardInterrupt.
    static constexpr RunPolicy Python() {
        return {.pointsBySettings = true,
                .refuseNoPoints = true,
                .levelsBeyondByte = true,
                .explain = true,
                .regions = true,
                .hostVoxelBound = false};
    }
};

}  // namespace tort
