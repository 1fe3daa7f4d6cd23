/*
 * Turns a refusal held as a value into the text a front door shows, without printing anything
 * itself. RefusalLine picks a sentence by the refusal's kind and fills it from the subject, a
 * plain string whose layout depends on that kind: whole, split at slashes by Fields, or read as
 * numbers separated by blanks. RefusalLines passes through to it except for given points outside
 * the box, where it yields one line per point. Both reach OutsideLines for that kind, which words
 * the same data for two coordinate conventions. No state is kept between calls, so a subject's
 * layout here must match what the place that made the refusal wrote.
 */
#include "common/refusal_text.hpp"

#include "common/text.hpp"

#include <sstream>

namespace tort {

namespace {

// A subject of n fields separated by '/', the last one taking the rest; missing fields are
// empty.
std::vector<std::string> Fields(const std::string& s, std::size_t n) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    // Stops one short of n so that the last field keeps any further slashes: with n = 2, "7/0 255"
    // gives "7" and "0 255", and "a/b/c" gives "a" and "b/c".
    while (fields.size() + 1 < n) {
        const std::size_t slash = s.find('/', at);
        if (slash == std::string::npos) break;
        fields.push_back(s.substr(at, slash - at));
        at = slash + 1;
    }
    // After a trailing slash, at equals s.size(), where substr still returns an empty string;
    // beyond the size it would throw.
    fields.push_back(at <= s.size() ? s.substr(at) : std::string());
    // Pads with empty strings, so callers may index f[0] to f[n - 1] however few slashes the
    // subject held: "7" with n = 2 becomes "7" and "".
    fields.resize(n);
    return fields;
}

// One line per point, in the points' order. With XYZ the point's number is printed as stored and
// the coordinates as x;y;z; otherwise the number drops by one, to count from zero, and both point
// and box read z, y, x. The stored number 1 is thus POINT 1 in one wording and point 0 in the
// other. The closing hint about swapped coordinates appears only when insideTurnedRound is set.
std::vector<std::string> OutsideLines(const PointsOutsideBox& o, CoordinateOrder order) {
    std::vector<std::string> lines;
    for (const PointOutsideBox& p : o.points) {
        if (order == CoordinateOrder::XYZ)
            lines.push_back(Format(
                "ERROR POINTS: POINT {0} ({1};{2};{3}) LIES OUTSIDE THE MEASURED BOX x {4}..{5}, "
                "y {6}..{7}, z {8}..{9} (THE BOX OF THE PHASE){10}",
                p.number, p.x, p.y, p.z, o.minX, o.maxX, o.minY, o.maxY, o.minZ, o.maxZ,
                p.insideTurnedRound ? ": ARE THE POINTS z;y;x? THE FILE HOLDS x;y;z" : ""));
        else
            lines.push_back(Format(
                "point {0} (z, y, x) = ({1}, {2}, {3}) lies outside the measured box z {4}..{5}, "
                "y {6}..{7}, x {8}..{9} (the box of the phase){10}",
                p.number - 1, p.z, p.y, p.x, o.minZ, o.maxZ, o.minY, o.maxY, o.minX, o.maxX,
                p.insideTurnedRound
                    ? ": points are (z, y, x) indices: were they given as (x, y, z)?"
                    : ""));
    }
    // Keeps the result from being empty, which RefusalLine relies on when it takes front().
    if (lines.empty()) lines.push_back("ERROR POINTS: A POINT LIES OUTSIDE THE MEASURED BOX");
    return lines;
}

}  // namespace

std::string RefusalLine(const Refusal& refusal) {
    using K = Refusal::Kind;
    const std::string& s = refusal.subject;
    switch (refusal.kind) {
        case K::FileMissing:
            return Format("ERROR FILE: NOT EXIST {0}", s);
        case K::FileUnreadable:
            return Format("ERROR FILE: PROBLEM TO READ '{0}'", s);
        case K::FileTypeNotAllowed:
            return Format("ERROR FILE: DATA TYPE NOT ALLOWED {0}", s);
        case K::UnknownDataType:
            return "ERROR DATA: TYPE NOT ALLOWED";
        case K::PointsFileUnreadable:
            return Format("ERROR FILE: PROBLEM TO READ FILE '{0}'", s);
        case K::PointsNotThreeFields:
            return "ERROR COORDINATES: 3 COORDINATES ARE REQUIRED X;Y;Z";
        case K::PointsOutsideImage:
            return "ERROR COORDINATES: DO NOT MATCH IMAGE";
        case K::GivenPointsOutside:
            // A refusal without its box falls back to an empty one and so gets the general
            // sentence. With several points only the first is told here; RefusalLines gives them
            // all.
            return OutsideLines(refusal.outside.value_or(PointsOutsideBox{}), CoordinateOrder::XYZ)
                .front();
        case K::NoStartingPoint:
            return "ERROR POINTS: NO STARTING POINT";
        case K::NotAPointCount:
            return Format("ERROR POINTS: {0} IS NO NUMBER OF POINTS (1 OR MORE)", s);
        case K::NoPhaseVoxel:
            return "ERROR POINTS: THE PHASE HAS NO VOXEL TO PLACE A POINT IN";
        case K::TooFewPhaseVoxels: {
            // "12/20" gives 12 voxels and 20 points. Without a slash, substr(0, npos) takes the
            // whole subject as the voxels and the second number stays blank.
            const std::size_t slash = s.find('/');
            return Format(
                "ERROR POINTS: THE PHASE HOLDS {0} VOXELS, FEWER THAN THE {1} POINTS ASKED FOR",
                s.substr(0, slash), slash == std::string::npos ? "" : s.substr(slash + 1));
        }
        case K::IntensitiesOutOfRange:
            return "ERROR INTENSITIES: NOT IN [0, 255]";
        case K::OnlyOneIntensity:
            return "ERROR IMAGE: ONLY ONE INTENSITY";
        case K::MoreThanFourIntensities:
            return "ERROR IMAGE: MORE THAN 4 INTENSITIES";
        case K::NotBinary:
            return "ERROR IMAGE: NOT BINARY";
        case K::ZeroDimension:
            return "ERROR SIZE: ONE DIMENSION EQUAL TO ZERO";
        case K::TooBig:
            return "ERROR SIZE: IMAGE TOO BIG (MAX=1000^3)";
        case K::LevelsDeclined:
            return "ERROR LEVELS: THE GREY LEVELS WERE NOT TAKEN";
        case K::LevelsAboveByte:
            return Format(
                "ERROR LEVELS: THE IMAGE HOLDS {0}, BEYOND 0 TO 255: NAME THE PHASE WITH --phase V "
                "(ONE LEVEL) OR --phase-range LO..HI (A RANGE OF LEVELS: A GREYSCALE IMAGE), OR "
                "STORE TWO LEVELS, 0 AND THE PHASE",
                s);
        case K::LevelAbsent: {
            // A ".." in the first field marks a range and selects the plural wording. "7/0 255"
            // ends in LEVEL 7: ITS LEVELS ARE 0 255, while a bare "7" ends after the level.
            const std::vector<std::string> f = Fields(s, 2);
            return Format(f[0].find("..") == std::string::npos
                              ? "ERROR LEVELS: THE IMAGE HOLDS NO VOXEL OF THE LEVEL {0}{1}"
                              : "ERROR LEVELS: THE IMAGE HOLDS NO VOXEL OF THE LEVELS {0}{1}",
                          f[0], f[1].empty() ? "" : ": ITS LEVELS ARE " + f[1]);
        }
        case K::PhaseIsOutside: {
            const std::vector<std::string> f = Fields(s, 2);
            return Format(
                "ERROR LEVELS: LEVEL {0} IS NAMED BOTH THE PHASE AND OUTSIDE THE SAMPLE: NO "
                "PHASE WOULD BE LEFT (THE IMAGE'S LEVELS ARE {1})",
                f[0], f[1]);
        }
        case K::SampleIsPhaseAlone: {
            // Three fields in the order outside, phase, levels held: "0/255/0 255" names 0 as
            // outside, 255 as the phase and "0 255" as the image's levels.
            const std::vector<std::string> f = Fields(s, 3);
            return Format(
                "ERROR LEVELS: WITH LEVEL {0} OUTSIDE THE SAMPLE, THE SAMPLE HOLDS THE PHASE "
                "(LEVEL {1}) ALONE: NO SAMPLE AROUND IT TO MEASURE THE PATHS AGAINST, EVERY "
                "TORTUOSITY WOULD BE 1 (THE IMAGE'S LEVELS ARE {2}); WITHOUT --outside THE "
                "REFERENCE IS THE STRAIGHT LINE",
                f[0], f[1], f[2]);
        }
        case K::RangeIsEveryLevel: {
            const std::vector<std::string> f = Fields(s, 2);
            return Format(
                "ERROR LEVELS: THE LEVELS {0} ARE EVERY LEVEL OF THE IMAGE ({1}): NO SOLID WOULD "
                "BE LEFT",
                f[0], f[1]);
        }
        case K::ParticlesNotSameSize:
            return "ERROR SIZE: NOT SAME SIZE";
        case K::MoreThanOnePointPerLabel:
            return "ERROR ORTH PROJ: MORE THAN ONE POINT PER LABEL";
        case K::PointsNotParticles:
            return "ERROR POINTS: NUMBER DIFFERENT PARTICLES NUMBER";
        case K::UnknownWeights:
            return Format("ERROR: Choice {0} does not correspond to any weights", s);
        case K::SizeMismatch:
            return "ERROR: Dimensions of images Start and I are not equal";
        case K::Stopped:
            return "ERROR: STOPPED BEFORE THE END";
        case K::InvalidSteps:
            return Format(
                "ERROR STEPS: {0} IS NOT ALLOWED (A NEIGHBOURHOOD OF 3, 5 OR 7; A BALL OF "
                "RADIUS 2 TO 16, OVER A WHOLE VOLUME; VOXEL SIZES FINITE AND ABOVE 0)",
                s);
        case K::StepsNeedEuclidean:
            return Format(
                "ERROR STEPS: THE WEIGHTS {0} TAKE ONLY 3x3x3 STEPS OF CUBIC VOXELS OF SIZE 1; "
                "OTHER STEPS ARE MEASURED WITH Euclidean",
                s);
        case K::TablesNotSquare:
            return "ERROR M-COEFFICIENTS: MATRICES ARE NOT SYMETRIC";
        case K::UnknownAxes:
            return Format("ERROR AXES: '{0}' IS NOT A SET OF THE AXES x, y, z", s);
        case K::AxisOfOnePlane:
            return Format(
                "ERROR AXES: THE CROPPED VOLUME HAS A SINGLE PLANE ACROSS AXIS {0}: THERE IS NO "
                "FACE-TO-FACE TORTUOSITY ALONG IT",
                s);
        case K::AxesDeclined:
            return "ERROR AXES: THE MEASUREMENT ALONG THE AXES WAS NOT STARTED";
        // The subject is already the finished line, so it passes through unchanged.
        case K::SettingRefused:
            return s;
        case K::TooLittleMemory: {
            // The numbers are read by position, so their order is part of the format. When the
            // text ends early, the remaining variables keep their initial values; a subject
            // without the seventh number leaves sharers at 1 and gets the wording for a single
            // process.
            std::istringstream in(s);
            std::int64_t need = 0, voxels = 0, available = 0, processes = 0, sharers = 1;
            double perVoxel = 0.0;
            int byLimit = 0;
            in >> need >> perVoxel >> voxels >> available >> byLimit >> processes >> sharers;
            std::string needs = Format(
                "ERROR MEMORY: THE RUN NEEDS ABOUT {0} ({1} BYTES A VOXEL OF {2} VOXELS) AND {3} "
                "{4}",
                MemoryText(need), ExactText(perVoxel), voxels, MemoryText(available),
                byLimit != 0 ? "ARE ALLOWED" : "ARE AVAILABLE");
            // Replaces the first wording entirely, so byLimit has no effect once several processes
            // share the machine.
            if (sharers > 1)
                needs = Format(
                    "ERROR MEMORY: EACH PROCESS NEEDS ABOUT {0} ({1} BYTES A VOXEL OF {2} VOXELS) "
                    "AND ITS MACHINE HAS {3} AVAILABLE FOR {4} PROCESSES",
                    MemoryText(need), ExactText(perVoxel), voxels, MemoryText(available), sharers);
            // The order of these tests matters: more processes than voxels is ruled out first,
            // then one or fewer, and only a count from 2 up to the number of voxels reaches the
            // mpirun advice. With 500 voxels, 600 processes means no split, 1 means fewer
            // processes on one machine, and 4 puts 4 into both places of the last text.
            if (processes > voxels) return needs + ": NO SPLIT OF THE VOLUME WOULD HOLD IT";
            if (processes <= 1)
                return needs +
                       ": ONE PROCESS ON A MACHINE OF THIS SIZE HOLDS IT; START FEWER "
                       "PROCESSES ON ONE MACHINE";
            // Processes on one machine share its memory: the advice counts machines.
            return needs + Format(
                               ": {0} PROCESSES, EACH ON A MACHINE OF THIS SIZE, WOULD HOLD IT, "
                               "THE VOLUME SPLIT AMONG THEM (mpirun -np {0} tortuosity --slabs "
                               "..., one process a machine)",
                               processes);
        }
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // out a new Kind lacking its case; at run time such a value would end here.
    return "ERROR";
}

// The order matters only for points outside that carry their box. Any other refusal, including
// that kind without a box, gives exactly one line, so the result is never empty.
std::vector<std::string> RefusalLines(const Refusal& refusal, CoordinateOrder order) {
    if (refusal.kind == Refusal::Kind::GivenPointsOutside && refusal.outside)
        return OutsideLines(*refusal.outside, order);
    return {RefusalLine(refusal)};
}

}  // namespace tort
