/*
 * Turns the settings of a run into text and back, and checks them, all driven by one table whose
 * rows tie a member of RunSettings to its names, help, range and ties to other settings.
 * ReadSetting stores a text without judging it, and marks an unreadable optional number with a
 * value that the later checks refuse. CheckSettings then walks the table in order and returns the
 * first refusal, worded with the names that the caller's nameOf gives. The functions visit the
 * row's member pointer and choose by the member's type, so a new setting of a type already handled
 * needs a field and a row.
 */
#include "settings/settings_table.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "common/executor.hpp"
#include "common/text.hpp"
#include "distance/steps.hpp"

namespace tort {

namespace {

using S = RunSettings;
using K = SettingKind;

// The range in a row cannot express gaps, so these lists narrow it further: 4 lies within the
// neighbourhood's 3 to 7 and is refused only because it is not in this list. OneOfText prints the
// values in the order written here.
constexpr std::int32_t kNeighbourhoods[] = {3, 5, 7};
constexpr std::int32_t kConnectivities[] = {6, 18, 26};

// The order of the rows decides which of several faults is reported first. A range written 0, 0
// means no range, since CheckSettingValue tests one only when max is above min. After the range
// and a flag come the setting this one needs, the setting it excludes, and the list of allowed
// values. A row's kind must suit its member's type: Memory, Sizes, Unit and LevelRange are read as
// strings and Real as an optional double, and std::get throws on a mismatch.
const std::array kSettings = {
    Setting{"IN", "-i,--input", "input", K::Path, &S::input,
            "input image: .fda, TIFF (file, folder or pattern of slices), PNG, .npy"},
    Setting{"FileName", "--name", "name", K::Text, &S::name,
            "name of the data set (default: the input's file name)"},
    Setting{"IN2", "", "points", K::Path, &S::points,
            "starting points: a text file of x;y;z lines, or a particle image"},
    Setting{"Plan3D", "--preview-plane", "preview_plane", K::Integer, &S::previewPlane,
            "plane of the preview slice (cropped volume)"},
    Setting{"Axe3D", "--preview-axis", "preview_axis", K::Integer, &S::previewAxis,
            "axis of the preview: 0 constant z, 1 constant y, 2 constant x", 0, 2},
    Setting{"img", "", "points_from_particles", K::Boolean, &S::fromParticles,
            "one starting point per particle of the points image"},
    Setting{"center", "--centres", "centres", K::Boolean, &S::centres,
            "reduce each particle to its centre of mass", 0, 0, true, &S::fromParticles},
    Setting{"proj", "--project", "project", K::Boolean, &S::project,
            "move particle points outside the phase onto it", 0, 0, true, &S::fromParticles},
    Setting{"distTorPair", "--pairs", "pair_lines", K::Boolean, &S::pairLines,
            "one report line per pair of points"},
    Setting{"savePerPts", "", "point_files", K::Boolean, &S::pointFiles, "per-point files"},
    Setting{"Tor3DMapS", "--point-maps", "point_maps", K::Boolean, &S::pointMaps,
            "write each point's tortuosity map"},
    Setting{"FileDirSave", "", "point_folder", K::Path, &S::pointFolder,
            "prefix (folder) of the per-point files"},
    Setting{"path", "--point-paths", "point_paths", K::Boolean, &S::pointPaths,
            "write each point's geodesic paths"},
    Setting{"OUTPREV", "", "preview", K::Path, &S::preview, "preview slice"},
    Setting{"Export", "", "report", K::Path, &S::report, "report text file"},
    Setting{"OUT", "", "mean_map", K::Path, &S::meanMap, "mean tortuosity map"},
    Setting{"procExecute", "", "proc_execute", K::Boolean, &S::procExecute,
            "read and kept; nothing depends on it"},
    Setting{"Results", "", "results", K::Path, &S::results,
            "folder of results.json, points.csv and pairs.csv"},
    Setting{"Phase", "--phase", "phase", K::Level, &S::phase,
            "voxels of this level are the phase, all others solid (0 to 255, or an image's own "
            "level beyond)",
            0, std::numeric_limits<std::int32_t>::max(), true},
    Setting{"Outside", "--outside", "outside", K::Level, &S::outside,
            "voxels of this level lie outside the sample (needs the phase level)", 0,
            std::numeric_limits<std::int32_t>::max(), true, &S::phase},
    Setting{"PhaseRange", "--phase-range", "phase_range", K::LevelRange, &S::phaseRange,
            "the levels LO..HI (inclusive) are the phase, all others solid: a greyscale image "
            "thresholded at the door (in the image's own values)",
            0, 0, true, std::nullopt, &S::phase},
    Setting{"", "--threads", "threads", K::Count, &S::threads,
            "threads to use (default: every core, or TORTUOSITY_THREADS); the numbers do not "
            "depend on it",
            1, kMaxThreads, true},
    Setting{"", "--random-points", "n_points", K::Count, &S::randomPoints,
            "starting points chosen for you: N voxels of the phase drawn uniformly", 1,
            std::numeric_limits<std::int32_t>::max(), true},
    Setting{"", "--seed", "seed", K::Count, &S::seed,
            "seed of the random points (default 0): the same seed gives the same points", 0,
            std::numeric_limits<std::int32_t>::max(), true, &S::randomPoints},
    Setting{"", "--grid-points", "grid_points", K::Count, &S::gridPoints,
            "starting points chosen for you: about N nodes of a regular grid in the phase", 1,
            std::numeric_limits<std::int32_t>::max(), true, std::nullopt, &S::randomPoints},
    Setting{"", "--points-anywhere", "points_anywhere", K::Boolean, &S::pointsAnywhere,
            "random or grid points anywhere in the phase, enclosed pores included (default: only "
            "in the parts of the phase that touch a face of the volume, where a pair has a path)",
            0, 0, true},
    Setting{"", "--target-width", "target_width", K::Real, &S::targetWidth,
            "random points in rounds of --random-points N (default 50) until the resampled "
            "interval of the M-scalar is narrower than W, or --max-points are measured",
            0, 0, true, std::nullopt, &S::gridPoints},
    Setting{"", "--max-points", "max_points", K::Count, &S::maxPoints,
            "with --target-width: the most points measured (default 500)", 2, 100000, true,
            &S::targetWidth},
    Setting{"", "--sweep-pairs", "max_pairs", K::Count, &S::sweepPairs,
            "sweep pairs at most per distance map of a point (default: until the maps settle; "
            "the host takes 10)",
            1, kMostSweepPairs, true},
    Setting{"", "--converge", "converge", K::Boolean, &S::converge,
            "sweep each point's maps until no distance changes (at most 1000 pairs, with a "
            "warning): the default without --sweep-pairs",
            0, 0, true, std::nullopt, &S::sweepPairs},
    Setting{"", "--directional", "directional", K::Text, &S::directional,
            "also the tortuosity along the axes from face to face: AXES any of x, y, z "
            "(default: every axis of the image); starting points are then optional"},
    Setting{"", "--directional-maps", "directional_maps", K::Boolean, &S::directionalMaps,
            "with --directional: write each axis's local tortuosity and the class of every "
            "voxel's part",
            0, 0, false, &S::directional},
    Setting{"", "--slabs", "slabs", K::Boolean, &S::slabs,
            "split the volume into slabs of rows, one per MPI process, each reading and "
            "holding only its rows and their neighbours', for the points and the axes alike "
            "(without it the processes share the starting points, each holding the whole "
            "volume)"},
    Setting{"", "--slab-groups", "slab_groups", K::Count, &S::slabGroups,
            "with --slabs: the processes form N groups, each holding the whole volume in "
            "slabs and measuring every N-th point, so that N points are measured at once "
            "(start a multiple of N processes)",
            1, std::numeric_limits<std::int32_t>::max(), false, &S::slabs},
    Setting{"", "--lost-after", "lost_after", K::Count, &S::lostAfter,
            "under MPI: seconds a process may hear nothing from its neighbouring processes or "
            "rank 0 (they beat several times within it, whatever they compute) before it "
            "takes that node for lost and stops the job with a line naming it (default 300; "
            "0: wait for ever)",
            0, 7 * 24 * 3600},
    Setting{"Neighbourhood", "--neighbourhood", "neighbourhood", K::Count, &S::neighbourhood,
            "steps of every distance within a 3x3x3, 5x5x5 or 7x7x7 neighbourhood (default 3): "
            "longer steps measure oblique paths more truly, at more cost",
            3, 7, true, std::nullopt, std::nullopt, kNeighbourhoods},
    Setting{"BallRadius", "--ball-radius", "ball_radius", K::Count, &S::ballRadius,
            "every step within a ball of R voxel sizes (the edge of a cube of a voxel's volume) "
            "in place of the neighbourhood's cube: 8 brings lengths within about 0.2 % of the "
            "limit of ever longer steps, at tens of times the cost of the 3x3x3 steps",
            2, kLargestBall, true, std::nullopt, &S::neighbourhood},
    Setting{"VoxelSize", "--voxel-size", "voxel_size", K::Sizes, &S::voxelSize,
            "size of a voxel along x, y and z, SX,SY,SZ, or one size for all (default 1), "
            "optionally with its unit (1.3um, 10,10,30nm): lengths are then in its units, "
            "tortuosities stay ratios"},
    Setting{"Unit", "--unit", "unit", K::Unit, &S::unit,
            "unit of the voxel size: nm, um, mm, cm or m (or written after the size, "
            "--voxel-size 1.3um); results, headers and figures say it",
            0, 0, true},
    Setting{"TiffMaps", "--tiff-maps", "tiff_maps", K::Boolean, &S::tiffMaps,
            "also write the maps as TIFF (mean_tortuosity.tif, local_tortuosity_<axis>.tif, "
            "parts_<axis>.tif) with the voxel size and unit in their tags, to scale in Fiji, "
            "napari and tifffile: on by default on the command line (--no-tiff-maps turns it "
            "off), off in the host mode without the key"},
    Setting{"", "--max-memory", "max_memory", K::Memory, &S::maxMemory,
            "the memory the run may take, e.g. 24G (default: what the machine has available); a "
            "run that needs more is refused before anything is loaded",
            0, 0, true},
    Setting{"", "--connectivity", "connectivity", K::Count, &S::connectivity,
            "neighbours that join the phase's parts along an axis: 6 (faces), 18 (and edges) or "
            "26 (and corners, the default, as the distance maps step); in 2D 4, 8 or 8",
            6, 26, true, &S::directional, std::nullopt, kConnectivities},
    Setting{"", "--subvolumes", "subvolumes", K::Text, &S::subvolumes,
            "size analysis (a representative volume element): sub-volumes of growing size, "
            "LAYOUT grid (cubes tiling the volume), random (cubes placed at random) or slabs "
            "(of growing thickness along each axis), each measured as the whole volume: the "
            "tortuosity along the axes asked for and the M-scalar of the random points asked for",
            0, 0, false, std::nullopt, &S::slabs},
    Setting{"", "--subvolume-count", "subvolume_count", K::Count, &S::subvolumeCount,
            "with --subvolumes: sub-volumes of each size at most (default 8)", 1, 1000, false,
            &S::subvolumes},
    Setting{"", "--regions-percentile", "regions_percentile", K::Count, &S::regionsPercentile,
            "the mean map's voxels above this percentile (default 99) form the clusters of "
            "regions.csv",
            1, 99, true},
};

}  // namespace

// The flag text may hold several spellings parted by commas, and the last one counts as the long
// one: "-i,--input" gives "--input". A row that lists the short form last would be named by it in
// refusals.
std::string_view Setting::LongFlag() const {
    const std::size_t comma = flag.rfind(',');
    // Without a comma the whole text is the flag, and an empty text stays empty, which FlagName
    // relies on to fall back to the name.
    return comma == std::string_view::npos ? flag : flag.substr(comma + 1);
}

// The span looks into the table itself, which lives as long as the program, so callers may keep
// references to its rows.
std::span<const Setting> Settings() {
    return kSettings;
}

// Linear search by member pointer, used to find the row of a needed or excluded setting so that it
// can be named and tested. A member without a row is a mistake in the table and not in the user's
// input, hence an exception in place of a refusal.
const Setting& SettingOf(const SettingMember& member) {
    for (const Setting& s : kSettings)
        if (s.member == member) return s;
    throw std::logic_error("a member of RunSettings without a row in the table of settings");
}

// The inverse of ReadSetting: the words "true" and "false" are those it understands, and an absent
// optional gives no text, which it skips, so that a receiver starting from default settings keeps
// the setting absent. An empty string is still returned as a text, though IsSet counts it as not
// set.
std::optional<std::string> SettingText(const RunSettings& s, const Setting& setting) {
    return std::visit(
        [&](auto member) -> std::optional<std::string> {
            const auto& v = s.*member;
            using V = std::remove_cvref_t<decltype(v)>;
            // The branches must be if constexpr: the lambda is instantiated for each member type,
            // and a branch for strings would not compile for a number. The last branch takes what
            // is left, the optional integers.
            if constexpr (std::is_same_v<V, std::string>)
                return v;
            else if constexpr (std::is_same_v<V, bool>)
                return std::string(v ? "true" : "false");
            else if constexpr (std::is_same_v<V, std::int32_t>)
                return std::to_string(v);
            else if constexpr (std::is_same_v<V, std::optional<double>>)
                return v ? std::optional<std::string>(ExactText(*v)) : std::nullopt;
            else
                return v ? std::optional<std::string>(std::to_string(*v)) : std::nullopt;
        },
        setting.member);
}

// Stores the text as the member's type and reports nothing, so CheckSettings has to run
// afterwards. For example "abc" for the threads is stored as -1, which then fails the row's
// minimum of 1.
void ReadSetting(RunSettings& s, const Setting& setting, std::optional<std::string_view> text) {
    // No text means the setting was not given: the member keeps what it held, which is how
    // defaults survive.
    if (!text) return;
    std::visit(
        [&](auto member) {
            auto& v = s.*member;
            using V = std::remove_cvref_t<decltype(v)>;
            // A boolean is true for the exact word "true" alone; "True" or "1" store false. An
            // empty text given for a string leaves it not set, while for an optional number it is
            // still a value given.
            if constexpr (std::is_same_v<V, std::string>)
                v = std::string(*text);
            else if constexpr (std::is_same_v<V, bool>)
                v = *text == "true";
            else if constexpr (std::is_same_v<V, std::int32_t>)
                v = ParseInt32(*text).value_or(0);
            else if constexpr (std::is_same_v<V, std::optional<double>>)
                // Not a number: NaN, which the checks refuse.
                v = ParseReal(*text).value_or(std::numeric_limits<double>::quiet_NaN());
            else
                // A key that is there but no integer becomes -1, which the run refuses.
                v = ParseInt32(*text).value_or(-1);
        },
        setting.member);
}

// Joins the allowed values for a refusal: 6, 18 and 26 become "6, 18 or 26". The first value has
// nothing before it, the last has " or ", those between have a comma; an empty list gives an empty
// text.
std::string OneOfText(const Setting& setting) {
    std::string text;
    for (std::size_t i = 0; i < setting.oneOf.size(); ++i)
        text += (i == 0                          ? ""
                 : i + 1 == setting.oneOf.size() ? " or "
                                                 : ", ") +
                std::to_string(setting.oneOf[i]);
    return text;
}

namespace {

// The text of the sizes and the unit after them: the unit starts at the first letter (or
// the micro sign) after the last digit.
std::pair<std::string_view, std::string_view> SizesAndUnit(std::string_view text) {
    // Walks back from the end over letters, spaces and bytes outside ASCII and stops at the first
    // other character: "10,10,30nm" stops after the last 0 and gives "10,10,30" and "nm". Only a
    // unit at the very end is split off; letters further in stay with the sizes.
    std::size_t end = text.size();
    while (end > 0) {
        // std::isalpha is undefined for negative values, which a plain char outside ASCII may
        // have, so the byte is made unsigned first. The test against 0x80 takes in the bytes of a
        // UTF-8 micro sign whatever the locale says.
        const unsigned char c = static_cast<unsigned char>(text[end - 1]);
        if (std::isalpha(c) || c >= 0x80 || c == ' ')
            --end;
        else
            break;
    }
    // An exponent's "e" belongs to the number: "1e1" has no unit.
    std::string_view unit = text.substr(end);
    // Spaces between number and unit were walked over too, so "1.3 um" leaves " um" here and needs
    // trimming. Both results are views into the caller's text and must not outlive it.
    while (!unit.empty() && unit.front() == ' ')
        unit.remove_prefix(1);
    while (!unit.empty() && unit.back() == ' ')
        unit.remove_suffix(1);
    return {text.substr(0, end), unit};
}

}  // namespace

// Tells three cases apart: a known unit in its short form, an empty string when no unit was
// written, and nullopt for an unknown one. Callers must not treat the last two alike, as only
// nullopt is an error. Case matters: "MM" is unknown.
std::optional<std::string> ParseUnit(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (text.empty()) return std::string();
    // The spellings of the micrometre all become "um", so that a unit given as "micron" and a size
    // written "1.3um" compare as equal in CheckSettingValue.
    for (const std::string_view micro :
         {"um", "\xc2\xb5m", "\xce\xbcm", "micron", "microns", "micrometre", "micrometer"})
        if (text == micro) return std::string("um");
    for (const std::string_view u : {"nm", "mm", "cm", "m"})
        if (text == u) return std::string(u);
    return std::nullopt;
}

// Looks at the unit alone and does not check the sizes before it: "1,1,3" gives an empty string
// and "1.3um" gives "um".
std::optional<std::string> SizesUnit(std::string_view text) {
    return ParseUnit(SizesAndUnit(text).second);
}

// A unit given by itself comes first, then the one written after the voxel size. An unknown unit
// counts as none here, so errors have to be caught by CheckSettings beforehand; once that has
// passed, two units given together agree.
std::string UnitOf(const RunSettings& s) {
    if (const std::optional<std::string> u = ParseUnit(s.unit); u && !u->empty()) return *u;
    return SizesUnit(s.voxelSize).value_or(std::string());
}

// Gives the sizes in the order x, y, z without converting them: "1.3um" becomes 1.3 three times,
// and the unit has to be asked for through UnitOf. An empty text, the default, means cubes of 1.
std::optional<std::array<double, 3>> ParseSizes(std::string_view text) {
    if (text.empty()) return std::array<double, 3>{1.0, 1.0, 1.0};
    const auto [sizes_, unit] = SizesAndUnit(text);
    // An unknown unit makes the whole text invalid, so that it is not silently dropped; a missing
    // unit passes, because ParseUnit then gives an empty string.
    if (!ParseUnit(unit)) return std::nullopt;
    text = sizes_;
    std::vector<double> sizes;
    std::size_t at = 0;
    // Cuts at each comma: "1,1,3" gives the parts "1", "1" and "3", and the part without a comma
    // after it ends the loop. A comma at the end leads to one more, empty part, as at may equal
    // the length of the text.
    for (;;) {
        const std::size_t comma = text.find(',', at);
        const std::string_view part =
            text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
        // The bounds below are tested in the negated form because every comparison with NaN is
        // false: a NaN is refused here, where a test for too small or too large would let it
        // through.
        const std::optional<double> v = ParseReal(part);
        // Within these bounds every step length (up to 3 voxels across, squared and
        // summed) and every ratio of them is a finite, normal double.
        if (!v || !(*v >= kSmallestVoxelSize && *v <= kLargestVoxelSize)) return std::nullopt;
        sizes.push_back(*v);
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    // One size stands for all three axes. Two sizes, or more than three, fall through to the
    // refusal, since nothing says which axis they would belong to.
    if (sizes.size() == 1) return std::array<double, 3>{sizes[0], sizes[0], sizes[0]};
    if (sizes.size() == 3) return std::array<double, 3>{sizes[0], sizes[1], sizes[2]};
    return std::nullopt;
}

// Decides whether the checks look at a setting at all. A plain integer has no absent state and
// always counts as set, so its default must lie within its row's range. A boolean counts only when
// true: switching something off never demands the setting it needs. An optional holding the -1 of
// an unreadable text counts as set, which is what gets it refused.
bool IsSet(const RunSettings& s, const Setting& setting) {
    return std::visit(
        [&](auto member) {
            const auto& v = s.*member;
            using V = std::remove_cvref_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::string>)
                return !v.empty();
            else if constexpr (std::is_same_v<V, bool>)
                return v;
            else if constexpr (std::is_same_v<V, std::int32_t>)
                return true;
            else
                return v.has_value();
        },
        setting.member);
}

// Names a setting as the command line does. Settings without a flag, such as the starting points,
// fall back to their name so that a refusal never has an empty subject.
std::string_view FlagName(const Setting& setting) {
    return setting.flag.empty() ? setting.name : setting.LongFlag();
}

// Takes and gives the same types as FlagName, the form in which the checks call nameOf, so the
// same check can speak of "--random-points" or of "n_points".
std::string_view KeywordName(const Setting& setting) {
    return setting.name;
}

// Judges one setting's value by its row, apart from what it needs or excludes, which CheckSettings
// adds. The one look at another setting is the unit's comparison with the voxel size.
MaybeRefusal CheckSettingValue(const RunSettings& s, const Setting& setting, SettingName nameOf) {
    const auto refuse = [](std::string text) {
        return Refusal{Refusal::Kind::SettingRefused, std::move(text)};
    };
    {
        // This early return also guards the code below: the branch for real numbers dereferences
        // its optional without testing it again.
        if (!IsSet(s, setting)) return std::nullopt;
        const std::string name(nameOf(setting));
        if (setting.max > setting.min) {
            // Integers, plain or optional, come out as a 64-bit value; other types give nullopt
            // and so skip the range even if their row had one.
            const std::optional<std::int64_t> value = std::visit(
                [&](auto member) -> std::optional<std::int64_t> {
                    const auto& v = s.*member;
                    using V = std::remove_cvref_t<decltype(v)>;
                    if constexpr (std::is_same_v<V, std::int32_t>)
                        return v;
                    else if constexpr (std::is_same_v<V, std::optional<std::int32_t>>)
                        return v;
                    else
                        return std::nullopt;
                },
                setting.member);
            if (value && (*value < setting.min || *value > setting.max))
                return refuse(Format("{0}: {1} is not in the range {2} to {3}", name, *value,
                                     setting.min, setting.max));
            // This test sits inside the range's block, so a row with a list of values needs a
            // range around them as well. A connectivity of 8 passes 6 to 26 and is refused here as
            // not 6, 18 or 26.
            if (value && !setting.oneOf.empty() &&
                std::find(setting.oneOf.begin(), setting.oneOf.end(), *value) ==
                    setting.oneOf.end())
                return refuse(Format("{0}: {1} is not {2}", name, *value, OneOfText(setting)));
        }
        if (setting.kind == K::Memory &&
            !ParseMemorySize(s.*std::get<std::string RunSettings::*>(setting.member)))
            return refuse(
                Format("{0}: '{1}' is no size of memory: bytes, or a number with K, M, "
                       "G or T, e.g. 24G",
                       name, s.*std::get<std::string RunSettings::*>(setting.member)));
        if (setting.kind == K::Sizes) {
            const std::string& text = s.*std::get<std::string RunSettings::*>(setting.member);
            if (!ParseSizes(text))
                return refuse(
                    Format("{0}: '{1}' is no voxel size: three sizes from 1e-30 to 1e30 (x, "
                           "y, z) or one for all three, e.g. 1,1,3, optionally with a unit (nm, "
                           "um, mm, cm, m), e.g. 1.3um",
                           name, text));
        }
        // The unit may be given here and after the voxel size if both say the same. "nm" beside
        // "1.3um" is refused, "um" beside "1.3um" passes, and so does "nm" beside a bare "1.3".
        if (setting.kind == K::Unit) {
            const std::string& text = s.*std::get<std::string RunSettings::*>(setting.member);
            const std::optional<std::string> unit = ParseUnit(text);
            if (!unit)
                return refuse(
                    Format("{0}: '{1}' is no unit of length: nm, um, mm, cm or m", name, text));
            // A voxel size with an unknown unit counts as having none here, so that fault is left
            // to the voxel size's own check and not reported as a clash.
            const std::string written = SizesUnit(s.voxelSize).value_or(std::string());
            if (!written.empty() && written != *unit)
                return refuse(Format("{0}: '{1}' and the voxel size's unit '{2}': one or the other",
                                     name, text, written));
        }
        // Found by its member and not by its kind, because the kind Text is shared with settings
        // whose words are not limited to these three.
        if (setting.member == SettingMember(&S::subvolumes)) {
            const std::string& layout = s.subvolumes;
            if (layout != "grid" && layout != "random" && layout != "slabs")
                return refuse(Format("{0}: '{1}' is not grid, random or slabs", name, layout));
        }
        if (setting.kind == SettingKind::LevelRange) {
            const std::string& text = s.*std::get<std::string RunSettings::*>(setting.member);
            if (!ParseLevelRange(text))
                return refuse(
                    Format("{0}: '{1}' is not a range of levels LO..HI (two whole "
                           "numbers, 0 <= LO <= HI)",
                           name, text));
        }
        // Written as not above zero so that the NaN which ReadSetting stores for an unreadable
        // number is refused too; infinity passes that test and needs the second one.
        if (setting.kind == SettingKind::Real) {
            const double v = *(s.*std::get<std::optional<double> RunSettings::*>(setting.member));
            if (!(v > 0.0) || !std::isfinite(v))
                return refuse(Format("{0}: {1} is not a positive number", name, ExactText(v)));
        }
    }
    return std::nullopt;
}

// For each setting given, its own value is checked first, then the setting it needs, then the one
// it excludes. A dependency is thus reported only for a setting whose own value is good. nullopt
// means that nothing was refused.
MaybeRefusal CheckSettings(const RunSettings& s, SettingName nameOf) {
    const auto refuse = [](std::string text) {
        return Refusal{Refusal::Kind::SettingRefused, std::move(text)};
    };
    for (const Setting& setting : kSettings) {
        // CheckSettingValue skips unset settings by itself, but the tests of needs and excludes
        // below do not: without this line a seed that was never given would demand random points.
        if (!IsSet(s, setting)) continue;
        if (MaybeRefusal refused = CheckSettingValue(s, setting, nameOf)) return refused;
        const std::string name(nameOf(setting));
        // Needs are followed one step at a time: the needed setting's own needs are tested when
        // the loop comes to its row. An exclusion has to stand in only one of the two rows, since
        // the loop visits both settings: grid points name random points, and giving both is
        // refused at the grid's row.
        if (setting.needs && !IsSet(s, SettingOf(*setting.needs)))
            return refuse(Format("{0} is given only with {1}", name,
                                 std::string(nameOf(SettingOf(*setting.needs)))));
        if (setting.excludes && IsSet(s, SettingOf(*setting.excludes)))
            return refuse(Format("{0} and {1}: one or the other", name,
                                 std::string(nameOf(SettingOf(*setting.excludes)))));
    }
    // The outside of the sample and the phase are two levels: one voxel cannot be both.
    if (s.phase && s.outside && *s.phase == *s.outside)
        return refuse(
            Format("{0} and {1}: {2} cannot be both the phase and the outside of the "
                   "sample",
                   std::string(nameOf(SettingOf(&RunSettings::phase))),
                   std::string(nameOf(SettingOf(&RunSettings::outside))), *s.phase));
    return std::nullopt;
}

}  // namespace tort
