/*
 * Turns one RunRecord into the text of results.json and its companion CSV tables, and publishes
 * them in a folder. The helpers in the unnamed namespace each shape one part of the record as
 * JSON; ResultsJson assembles them, while the CSV builders format their rows from the same record.
 * Nothing is shared or kept between calls: each builder returns a fresh string, and
 * WriteResultFiles has all the texts ready before it writes the first one. An absent optional
 * figure becomes null in JSON and an empty cell in CSV, so that it can't be mistaken for a
 * measured 0. Voxel positions are stored relative to the crop box, and the box's minimum is added
 * wherever a position is given in the loaded image.
 */
#include "app/result_files.hpp"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/text.hpp"
#include "formats/image_kind.hpp"
#include "image/containers.hpp"
#include "image/fda.hpp"
#include "image/fda_publish.hpp"
#include "measure/lengths.hpp"
#include "platform/files.hpp"
#include "settings/settings_table.hpp"
#include "tortuosity/voxel_tortuosity.hpp"

#ifndef TORTUOSITY_VERSION
// Used when the build defines no version, so that program.version in results.json is still a
// string.
#define TORTUOSITY_VERSION "unknown"
#endif

namespace tort {

namespace {

using Json = nlohmann::ordered_json;

// A voxel position in 64 bits, wide enough for the crop offsets to be added without a narrower
// intermediate.
struct Xyz {
    std::int64_t x = 0, y = 0, z = 0;
};

// Splits the linear voxel index u into coordinates inside the crop box. The index counts voxels of
// the box, so the box's own W, H and Z must be used here, not the size of the loaded image.
Xyz Cropped(const RunRecord& r, std::int64_t u) {
    const CropBox& b = r.m.input.box;
    Xyz c;
    VoxelCoordinates(c.x, c.y, c.z, b.W, b.H, b.Z, u);
    return c;
}

// The coordinates of the image as loaded, as the points file gives them.
Xyz AsLoaded(const RunRecord& r, std::int64_t u) {
    // Shifts by the box's minimum corner: with minX = 10, a voxel at x = 3 of the box is at x = 13
    // of the loaded image.
    const CropBox& b = r.m.input.box;
    Xyz c = Cropped(r, u);
    return {c.x + b.minX, c.y + b.minY, c.z + b.minZ};
}

// The order x, y, z is fixed here for both positions of a point in results.json.
Json Triple(const Xyz& c) {
    return Json::array({c.x, c.y, c.z});
}

// JSON has no NaN or infinity; none should occur, but a reader must still get a value.
Json Number(double v) {
    // A non-finite value is written as a string, so a reader of a numeric field may meet text
    // there. Passed straight to the JSON library it would be dumped as null and look like a figure
    // that was not measured.
    return std::isfinite(v) ? Json(v) : Json(ExactText(v));
}

// Names how the input is stored: the container for the general image formats, the voxel type for
// an FDA file. The Fda case leaves the first switch with break, so that the code of the file
// decides below.
std::string StoredType(const std::string& path) {
    switch (formats::RecogniseImage(path)) {
        case formats::ImageKind::Tiff:
            return "tiff";
        case formats::ImageKind::Png:
            return "png";
        case formats::ImageKind::Npy:
            return "npy";
        case formats::ImageKind::Hdf5:
            return "hdf5";
        case formats::ImageKind::Slices:
            return "slices";
        case formats::ImageKind::Fda:
            break;
    }
    // Just the last two decimal digits select the type: a code of 102 leaves 2 and gives "f32",
    // the same as a code of 2. Any remainder outside 0 to 3, a negative one included, gives
    // "other".
    switch (FdaCode(path) % 100) {
        case 0:
            return "u8";
        case 1:
            return "i32";
        case 2:
            return "f32";
        case 3:
            return "f64";
        default:
            return "other";
    }
}

// Every setting by its readable name: its value as run and its parameter-file key (null
// for a setting the parameter file has not).
Json Settings(const RunSettings& s) {
    // The ordered JSON type keeps insertion order, so the settings appear in the order of the
    // settings table.
    Json j = Json::object();
    for (const Setting& setting : tort::Settings()) {
        // setting.member is a variant of pointers to members of RunSettings. The visitor is
        // compiled once per alternative and has to return Json from each, since std::visit needs a
        // single return type.
        const Json value = std::visit(
            [&](auto member) {
                // s is const, so v is a reference to a const value; V strips both. Without that
                // the type tests below would not match and an optional would fall through to the
                // last branch.
                const auto& v = s.*member;
                using V = std::remove_cvref_t<decltype(v)>;
                // An unset optional becomes null. An optional double also passes through Number to
                // keep a non-finite value readable; a member of any other type must be one the
                // JSON library converts by itself.
                if constexpr (std::is_same_v<V, std::optional<std::int32_t>>)
                    return v ? Json(*v) : Json(nullptr);
                else if constexpr (std::is_same_v<V, std::optional<double>>)
                    return v ? Number(*v) : Json(nullptr);
                else
                    return Json(v);
            },
            setting.member);
        // The readable name is the key here, so two settings with the same name would leave just
        // the later one.
        j[std::string(setting.name)] =
            Json{{"value", value},
                 {"key", setting.key.empty() ? Json(nullptr) : Json(std::string(setting.key))}};
    }
    return j;
}

// Reports how the grey levels were read. The outside level, the other phase and the phase range
// are optional and give null when absent, which keeps an absent level distinct from level 0.
Json Levels(const LevelInterpretation& l) {
    Json j;
    j["found"] = l.found;
    j["phase"] = l.phase;
    j["outside"] = l.outside ? Json(*l.outside) : Json(nullptr);
    j["other_phase"] = l.otherPhase ? Json(*l.otherPhase) : Json(nullptr);
    j["sample_mask"] = l.sampleMask;
    j["chosen"] = l.chosen;
    j["phase_fraction"] = l.phaseFraction;
    // Both ends of the range go out as one two-element array, or null when the phase was not
    // chosen as a range.
    j["phase_range"] =
        l.phaseRange ? Json::array({l.phaseRange->first, l.phaseRange->second}) : Json(nullptr);
    j["level_count"] = l.levelCount;
    j["min_is_white"] = l.minIsWhite;
    return j;
}

// The record says whether the sweeps were still changing when they ended; the output says the
// opposite, whether they converged.
Json Transform(const TimedSweeps& t) {
    return Json{{"sweep_pairs", t.pairs}, {"converged", !t.stillChanging}, {"seconds", t.seconds}};
}

// Null for an absent figure; a present one goes through Number and so may be text if it is not
// finite.
Json Optional(const std::optional<double>& v) {
    return v ? Number(*v) : Json(nullptr);
}

// The CSV counterpart of Optional: an absent figure leaves its cell empty, and the caller supplies
// the commas around it.
std::string OptionalText(const std::optional<double>& v) {
    return v ? ExactText(*v) : std::string();
}

// Both counts are converted before dividing, as an integer division would give 0 for each proper
// fraction: 3 of 4 gives 0.75. An empty whole gives 0.0 instead of a division by zero.
double Fraction(std::int64_t part, std::int64_t whole) {
    return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

// The interval with what is needed to compute it again: its level, method, number of resamples and
// seed. Null when the statistics hold no interval. The "of" entry names the results.json field
// that the interval belongs to.
Json Interval(const FinalStatistics& stats) {
    if (!stats.interval) return Json(nullptr);
    return Json{{"lower", Number(stats.interval->lower)},
                {"upper", Number(stats.interval->upper)},
                {"level", kIntervalLevel},
                {"of", "m_scalar_inside_points_only"},
                {"points", stats.pointsWithPairs},
                {"method", kIntervalMethod},
                {"resamples", stats.interval->resamples},
                {"seed", kResampleSeed}};
}

// The three arrays of an axis run in step: entry p of voxels, mean and sd describes plane p. A
// plane without valued voxels therefore still adds an entry to each, with null for mean and sd, or
// the later planes would shift.
Json RegionsJson(const Regions& r, const CropBox& b) {
    Json axes = Json::object();
    for (const AxisSpread& a : r.axes) {
        Json voxels = Json::array(), mean = Json::array(), sd = Json::array();
        for (const PlaneSpread& p : a.planes) {
            voxels.push_back(p.voxels);
            mean.push_back(p.voxels > 0 ? Number(p.mean) : Json(nullptr));
            sd.push_back(p.voxels > 0 ? Number(p.sd) : Json(nullptr));
        }
        axes[std::string(1, AxisLetter(a.axis))] =
            Json{{"voxels", std::move(voxels)}, {"mean", std::move(mean)}, {"sd", std::move(sd)}};
    }
    // Cluster centres are held in box coordinates as real numbers; adding the box's minimum gives
    // them in the loaded image, like the "input" position of a point.
    Json clusters = Json::array();
    for (const Cluster& c : r.clusters)
        clusters.push_back(Json{{"voxels", c.voxels},
                                {"centre", Json::array({Number(c.x + b.minX), Number(c.y + b.minY),
                                                        Number(c.z + b.minZ)})},
                                {"mean", Number(c.mean)},
                                {"max", Number(c.max)}});
    // A box one plane thick has no neighbours above or below, so its connectivity is given as 8
    // and not 26.
    return Json{{"percentile", r.percentile},       {"threshold", Number(r.threshold)},
                {"valued_voxels", r.valued},        {"clusters_above", r.clusterCount},
                {"connectivity", b.Z > 1 ? 26 : 8}, {"planes", std::move(axes)},
                {"clusters", std::move(clusters)}};
}

// One direction along an axis; its profile by distance from its inlet plane.
Json Direction(const DirectionResult& d, std::int64_t inlet, std::int64_t outlet) {
    // The planes of a profile are ordered from the inlet of their own direction, so entry 0 of the
    // reverse profile lies at the last plane of the axis. The inlet and outlet arguments are
    // labels for the reader and don't reorder anything.
    const AxisProfile& p = d.profile;
    Json phase = Json::array(), reached = Json::array(), mean = Json::array(), sd = Json::array();
    for (const PlaneValues& v : p.planes) {
        phase.push_back(v.phase);
        reached.push_back(v.reached);
        mean.push_back(v.reached > 0 ? Number(v.mean) : Json(nullptr));
        sd.push_back(v.reached > 0 ? Number(v.sd) : Json(nullptr));
    }
    // The outlet is the plane farthest from the inlet, hence the last entry. The profile must hold
    // at least one plane, since back() on an empty vector is undefined.
    const PlaneValues& out = p.planes.back();
    Json j = Json{{"inlet_plane", inlet},
                  {"outlet_plane", outlet},
                  {"tortuosity", Optional(p.faceToFace)},
                  {"slope", Optional(p.slope)},
                  {"outlet_phase_voxels", out.phase},
                  {"outlet_reached", out.reached}};
    // The same three figures as Transform gives, but laid flat in the direction's own object; a
    // change to one naming should be made in both.
    j["sweep_pairs"] = d.sweeps.pairs;
    j["converged"] = !d.sweeps.stillChanging;
    j["seconds"] = d.sweeps.seconds;
    j["profile"] = Json{{"phase_voxels", std::move(phase)},
                        {"reached", std::move(reached)},
                        {"mean", std::move(mean)},
                        {"sd", std::move(sd)}};
    return j;
}

// The tortuosity of each axis with its parts and both directions. The parts are given as fractions
// of the axis's phase voxels and again as counts, so the fractions can be checked.
Json Directional(const Measurement& m) {
    Json axes = Json::array();
    for (const AxisResult& a : m.axes) {
        const PartCounts& c = a.parts;
        const std::int64_t all = c.Phase();
        // An axis whose phase count is 0 gets 0.0 for its four fractions, through Fraction.
        axes.push_back(
            Json{{"axis", std::string(1, AxisLetter(a.axis))},
                 {"planes", a.extent},
                 {"phase_voxels", all},
                 {"tortuosity", Optional(a.tortuosity)},
                 {"parts", Json{{"through", Fraction(c.through, all)},
                                {"blind_from_first_plane", Fraction(c.blindFromInlet, all)},
                                {"blind_from_last_plane", Fraction(c.blindFromOutlet, all)},
                                {"isolated", Fraction(c.isolated, all)},
                                {"voxels", Json{{"through", c.through},
                                                {"blind_from_first_plane", c.blindFromInlet},
                                                {"blind_from_last_plane", c.blindFromOutlet},
                                                {"isolated", c.isolated}}}}},
                 {"forward", Direction(a.forward, 0, a.extent - 1)},
                 {"reverse", Direction(a.reverse, a.extent - 1, 0)}});
    }
    // The connectivity is recorded as for a volume and translated for a box one plane thick: 6 is
    // reported as 4, any other value as 8. With more than one plane it is reported unchanged.
    const std::int32_t parts = m.axes.empty() ? 26 : m.connectivity;
    return Json{{"weights", std::string(NameOf(RealWeights::Euclidean))},
                {"map_connectivity", m.input.box.Z > 1 ? 26 : 8},
                {"connectivity", m.input.box.Z > 1 ? parts : (parts == 6 ? 4 : 8)},
                {"most_sweep_pairs", kMostSweepPairs},
                {"axes", std::move(axes)}};
}

// How every length of the run is measured: the maps, the pair tables, the distances to
// the centre and the profiles are in the unit (the voxel size's own without one).
Json LengthsJson(const Lengths& l) {
    // The voxel size is in the order x, y, z, which the "order" entry states for readers. An empty
    // unit becomes null.
    return Json{{"steps", l.steps},
                {"voxel_size", Json::array({l.voxelSize[0], l.voxelSize[1], l.voxelSize[2]})},
                {"order", "x, y, z"},
                {"unit", l.unit.empty() ? Json(nullptr) : Json(l.unit)}};
}

// The last two columns of every CSV file: the steps and the voxel size of its lengths.
constexpr const char* kLengthColumns = ",steps,voxel_size_xyz";

// Starts with a comma because it is appended to a row that is already complete, and must give as
// many cells as kLengthColumns has names.
std::string LengthCells(const Lengths& l) {
    return "," + l.steps + "," + VoxelSizeCell(l);
}

// The phase as a paper names it: its level(s), or the range of levels chosen.
std::string PhaseText(const LevelInterpretation& l) {
    // A range takes precedence over the list of levels: 100 and 255 give "100..255". Without a
    // range the levels are joined by spaces, so levels 1 and 3 give "1 3"; no comma is used, which
    // would split a CSV cell.
    if (l.phaseRange) return Format("{0}..{1}", l.phaseRange->first, l.phaseRange->second);
    std::string text;
    for (const std::int64_t level : l.phase)
        text += (text.empty() ? "" : " ") + std::to_string(level);
    return text;
}

// The one row of a run that a paper quotes (results.json's "paper", a row of `tortuosity
// table`): name, phase, porosity, steps, voxel size and unit, the M-scalar of the points
// with pairs with its interval and how many points had pairs, and per axis x, y, z the
// tortuosity, both directions' slopes and the fractions of the phase through, blind and
// isolated (null where not measured).
Json PaperRow(const RunRecord& r) {
    // Each key is set in every run, with null where there is no figure, so the rows of different
    // runs line up as one table.
    const MeasureInput& in = r.m.input;
    const FinalStatistics& stats = r.m.statistics;
    const Lengths lengths = LengthsOf(r.settings);
    const bool measured = r.m.pointsMeasured;
    Json row = Json::object();
    row["name"] = r.settings.name;
    row["phase"] = PhaseText(in.levels);
    row["outside"] = in.levels.outside ? Json(*in.levels.outside) : Json(nullptr);
    row["porosity"] = Number(in.levels.phaseFraction);
    row["steps"] = lengths.steps;
    row["voxel_size_x"] = lengths.voxelSize[0];
    row["voxel_size_y"] = lengths.voxelSize[1];
    row["voxel_size_z"] = lengths.voxelSize[2];
    row["unit"] = lengths.unit.empty() ? Json(nullptr) : Json(lengths.unit);
    row["complete"] = r.m.stoppedAt == 0;
    // The headline is asked for only after points were measured. It can still be absent then, when
    // no point has pairs, and the field is null in both cases.
    const std::optional<double> headline = measured ? stats.Headline() : std::nullopt;
    row["m_scalar"] = headline ? Number(*headline) : Json(nullptr);
    row["m_scalar_lower"] =
        measured && stats.interval ? Number(stats.interval->lower) : Json(nullptr);
    row["m_scalar_upper"] =
        measured && stats.interval ? Number(stats.interval->upper) : Json(nullptr);
    row["interval_level"] = kIntervalLevel;
    row["points"] = measured ? Json(r.m.points.count) : Json(nullptr);
    row["points_with_pairs"] = measured ? Json(stats.pointsWithPairs) : Json(nullptr);
    // Goes through the fixed list of axes and not those measured, so the columns of an axis that
    // was not measured are present and null.
    for (const Axis axis : kAxes) {
        const std::string a(1, AxisLetter(axis));
        const AxisResult* found = nullptr;
        for (const AxisResult& ar : r.m.axes)
            if (ar.axis == axis) found = &ar;
        // Empty counts stand in for an axis that was not found, just so that the lines below can
        // read c; part then tests found and gives null, not a fraction of 0.
        const PartCounts c = found ? found->parts : PartCounts{};
        const std::int64_t all = c.Phase();
        const auto part = [&](std::int64_t n) {
            return found ? Json(Fraction(n, all)) : Json(nullptr);
        };
        row["tortuosity_" + a] = found ? Optional(found->tortuosity) : Json(nullptr);
        row["slope_" + a + "_forward"] =
            found ? Optional(found->forward.profile.slope) : Json(nullptr);
        row["slope_" + a + "_reverse"] =
            found ? Optional(found->reverse.profile.slope) : Json(nullptr);
        row["through_" + a] = part(c.through);
        // The paper row gives one blind fraction per axis: parts that open to just the first plane
        // and parts that open to just the last are added before dividing. With 5 and 10 voxels of
        // 100 it is 0.15.
        row["blind_" + a] = part(c.blindFromInlet + c.blindFromOutlet);
        row["isolated_" + a] = part(c.isolated);
    }
    return row;
}

// A sub-volume's length along the axis of its slab, or its cube's edge, in the unit.
double EdgeOf(const Subvolumes& s, const Subvolume& v, const Lengths& l) {
    // A cube takes its edge from the list, with size as the index, so size must be within s.edges.
    // A slab computes its length from its voxels instead, because the list holds fractions for
    // slabs.
    if (v.alongAxis == 0) return s.edges[static_cast<std::size_t>(v.size)];
    // The letters x, y and z are consecutive, so the difference is 0, 1 or 2 and also indexes the
    // voxel size. A slab along y with H = 50 and a voxel size of 0.5 gives 50 * 0.5 = 25.
    const int a = v.alongAxis - 'x';
    return static_cast<double>(a == 0   ? v.W
                               : a == 1 ? v.H
                                        : v.Z) *
           l.voxelSize[static_cast<std::size_t>(a)];
}

// Returns a pointer into v.axes, or null when that axis has no figures. The pointer holds as long
// as v lives and its list is unchanged.
const SubvolumeAxis* AxisOf(const Subvolume& v, char axis) {
    for (const SubvolumeAxis& a : v.axes)
        if (a.axis == axis) return &a;
    return nullptr;
}

// The figures of a sub-volume, flat, as a row of subvolumes.csv names them.
Json SubvolumeRow(const Subvolumes& s, const Subvolume& v, const CropBox& b, const Lengths& l) {
    // One function serves both results.json and subvolumes.csv, and the order of its keys is the
    // order of the CSV columns. Each key must be set whatever the sub-volume holds, with null for
    // no value; a key set under a condition would shift the cells of its row against the header.
    Json row = Json::object();
    row["size"] = v.size;
    row["edge"] = Number(EdgeOf(s, v, l));
    row["along"] = v.alongAxis == 0 ? Json(nullptr) : Json(std::string(1, v.alongAxis));
    // The corner is stored relative to the crop box, so the box's minimum is added to place it in
    // the loaded image.
    row["x0"] = v.x0 + b.minX;
    row["y0"] = v.y0 + b.minY;
    row["z0"] = v.z0 + b.minZ;
    row["voxels_x"] = v.W;
    row["voxels_y"] = v.H;
    row["voxels_z"] = v.Z;
    row["porosity"] = Number(v.porosity);
    row["points"] = v.points;
    row["points_with_pairs"] = v.pointsWithPairs;
    row["m_scalar"] = Optional(v.mScalar);
    row["m_scalar_lower"] = Optional(v.lower);
    row["m_scalar_upper"] = Optional(v.upper);
    // An axis without figures still sets its three keys, to null, which keeps the columns fixed.
    for (const char a : {'x', 'y', 'z'}) {
        const SubvolumeAxis* axis = AxisOf(v, a);
        const std::string n(1, a);
        row["tortuosity_" + n] = axis ? Optional(axis->tortuosity) : Json(nullptr);
        row["slope_" + n + "_forward"] = axis ? Optional(axis->slopeForward) : Json(nullptr);
        row["slope_" + n + "_reverse"] = axis ? Optional(axis->slopeReverse) : Json(nullptr);
    }
    row["refused"] = v.refused ? Json(*v.refused) : Json(nullptr);
    return row;
}

// The "edges" list means different things by layout, fractions for slabs and lengths for cubes, so
// "edges_are" says which. Each row's own "edge" is a length in both cases.
Json SubvolumesJson(const Subvolumes& s, const CropBox& b, const Lengths& l, bool complete) {
    Json rows = Json::array();
    for (const Subvolume& v : s.cut)
        rows.push_back(SubvolumeRow(s, v, b, l));
    return Json{{"layout", s.layout},
                {"count", s.count},
                {"edges", s.edges},
                {"edges_are", s.layout == "slabs" ? "fractions of the planes along the axis"
                                                  : "cube edges in the unit"},
                {"complete", complete},
                {"rows", std::move(rows)}};
}

}  // namespace

// Builds the table from SubvolumeRow, so a key added there becomes a column here without further
// change. The layout comes first and is added by hand, as it belongs to the whole set and not to a
// row.
std::string SubvolumesCsv(const Subvolumes& s, const CropBox& b, const Lengths& lengths) {
    std::string csv = "layout";
    const std::string unit = LengthColumnSuffix(lengths);
    Subvolume dummy;
    dummy.alongAxis = 'x';  // its edge needs no size of the list
    // The header is read from the keys of a row made for an empty sub-volume, so there is a header
    // even when nothing was cut. Its values are not used.
    const Json first = SubvolumeRow(s, dummy, b, lengths);
    // Just the edge is a length in the unit, so just its column name takes the unit suffix.
    for (const auto& [key, value] : first.items())
        csv += "," + key + (key == "edge" ? unit : "");
    csv += std::string(kLengthColumns) + "\n";
    const std::string cells = LengthCells(lengths);
    for (const Subvolume& v : s.cut) {
        csv += s.layout;
        const Json row = SubvolumeRow(s, v, b, lengths);
        for (const auto& [key, value] : row.items()) {
            // The comma is written before the value is looked at, so a null leaves an empty cell
            // and the columns after it stay in place.
            csv += ",";
            if (value.is_null()) continue;
            if (value.is_string()) {
                std::string text = value.get<std::string>();
                // Text that holds a comma or a quote is put in quotes, with each inner quote
                // doubled: a,"b" becomes "a,""b""". A non-finite figure also comes this way, since
                // Number made it a string.
                if (text.find_first_of(",\"") != std::string::npos) {
                    std::string quoted = "\"";
                    for (const char c : text)
                        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
                    text = quoted + "\"";
                }
                csv += text;
            } else if (value.is_number_integer()) {
                // Counts and positions are written as integers; the branch below gives the
                // remaining real numbers through ExactText, as in the other tables.
                csv += std::to_string(value.get<std::int64_t>());
            } else {
                csv += ExactText(value.get<double>());
            }
        }
        csv += cells + "\n";
    }
    return csv;
}

// Builds the whole document in reading order. Parts that always apply are always present, with
// null for missing figures; optional parts such as regions, directional and subvolumes are left
// out altogether, so a reader must test for the key.
std::string ResultsJson(const RunRecord& r) {
    const MeasureInput& in = r.m.input;
    const FinalStatistics& stats = r.m.statistics;
    const CropBox& b = in.box;
    Json j;
    j["schema"] = "tortuosity-results";
    j["schema_version"] = kResultsSchemaVersion;
    j["program"] = Json{{"name", "tortuosity"}, {"version", TORTUOSITY_VERSION}};
    j["settings"] = Settings(r.settings);
    j["input"] = Json{{"path", r.settings.input},
                      {"size", Json::array({in.W, in.H, in.Z})},
                      {"dimensions", in.is2D ? 2 : 3},
                      {"stored_type", StoredType(r.settings.input)}};
    j["lengths"] = LengthsJson(LengthsOf(r.settings));
    j["levels"] = Levels(in.levels);
    j["crop_box"] = Json{{"min", Json::array({b.minX, b.minY, b.minZ})},
                         {"max", Json::array({b.maxX, b.maxY, b.maxZ})},
                         {"size", Json::array({b.W, b.H, b.Z})}};
    j["centre_of_mass"] = Json::array({in.centre.x, in.centre.y, in.centre.z});
    Json points = Json::array();
    for (const PointResult& p : r.m.perPoint) {
        // Points are numbered from 1 and the statistics are indexed from 0, so point 1 reads entry
        // 0. The arrays of the statistics must cover each number listed in perPoint.
        const std::int32_t i = p.number - 1;
        Json q;
        q["point"] = p.number;
        q["input"] = Triple(AsLoaded(r, p.voxel));
        q["cropped"] = Triple(Cropped(r, p.voxel));
        q["inside"] = p.inside;
        q["m_coefficient"] = Number(stats.mCoefficients[i]);
        q["inverse"] = Number(stats.inverted[i]);
        q["distance_to_centre"] = Number(stats.distanceToCentre[i]);
        // The sweep figures of a point outside the phase are null, not a transform of 0 pairs that
        // seems to have converged.
        q["geodesic"] = p.inside ? Transform(p.geodesic) : Json(nullptr);
        q["reference"] = p.inside ? Transform(p.reference) : Json(nullptr);
        points.push_back(std::move(q));
    }
    j["points"] = std::move(points);
    j["points_outside"] = r.m.outCount;
    // A stop during the points leaves the figures of the points done before it.
    j["complete"] = r.m.stoppedAt == 0;
    j["points_planned"] = r.m.pointsPlanned;
    // The axes alone measure no point: no M-scalar then.
    const bool measured = r.m.pointsMeasured;
    j["m_scalar"] = measured ? Number(stats.mScalar) : Json(nullptr);
    // Not defined without a point with pairs: null, never 0.
    j["m_scalar_inside_points_only"] =
        measured && stats.Headline() ? Number(*stats.Headline()) : Json(nullptr);
    j["points_with_pairs"] = measured ? Json(stats.pointsWithPairs) : Json(nullptr);
    j["half_length"] = measured ? Number(stats.halfLength) : Json(nullptr);
    j["confidence"] =
        Json{{"rule", "2 sd / sqrt(N) of the inverted coefficients"}, {"level", 0.95}};
    j["m_scalar_interval"] = Interval(stats);
    // The key is missing, not null, when the isolated points were not counted; a count of 0 is
    // written as 0.
    if (r.m.isolatedPoints) j["points_in_isolated_parts"] = *r.m.isolatedPoints;
    // The target counts as reached when the full width of the interval is strictly below it: 1.30
    // to 1.38 is 0.08 wide and meets a target of 0.1. Without an interval the answer is false.
    if (r.settings.targetWidth)
        j["rounds"] =
            Json{{"target_width", Number(*r.settings.targetWidth)},
                 {"round_points", r.settings.randomPoints.value_or(kDefaultRandomPoints)},
                 {"rounds", r.m.rounds},
                 {"reached", stats.interval && stats.interval->upper - stats.interval->lower <
                                                   *r.settings.targetWidth}};
    if (r.m.regions) j["regions"] = RegionsJson(*r.m.regions, b);
    if (!r.m.axes.empty()) j["directional"] = Directional(r.m);
    if (r.subvolumes)
        j["subvolumes"] =
            SubvolumesJson(*r.subvolumes, b, LengthsOf(r.settings), r.subvolumes->cut.size() > 0);
    // The one row a paper quotes; `tortuosity table` gathers these of many runs.
    j["paper"] = PaperRow(r);
    j["run_seconds"] = r.seconds;
    j["threads"] = r.threads;
    // Two spaces of indent and a final newline. The library's dump throws on a string that is not
    // valid UTF-8, which applies to the paths and names taken from the settings.
    return j.dump(2) + "\n";
}

// One row per point in perPoint, with its position in the loaded image. A point outside the phase
// keeps its row, and both its converged cells are 0 whatever its sweeps hold.
std::string PointsCsv(const RunRecord& r) {
    const Lengths lengths = LengthsOf(r.settings);
    const std::string cells = LengthCells(lengths);
    std::string csv = "point,x,y,z,inside,m_coefficient,inverse,distance_to_centre" +
                      LengthColumnSuffix(lengths) +
                      ",geodesic_pairs,geodesic_converged,reference_pairs,reference_converged" +
                      kLengthColumns + "\n";
    const FinalStatistics& stats = r.m.statistics;
    for (const PointResult& p : r.m.perPoint) {
        // The statistics are indexed from 0, one below the point's number.
        const std::int32_t i = p.number - 1;
        const Xyz c = AsLoaded(r, p.voxel);
        csv += std::to_string(p.number) + "," + std::to_string(c.x) + "," + std::to_string(c.y) +
               "," + std::to_string(c.z) + "," + (p.inside ? "1" : "0") + "," +
               ExactText(stats.mCoefficients[i]) + "," + ExactText(stats.inverted[i]) + "," +
               ExactText(stats.distanceToCentre[i]) + "," + std::to_string(p.geodesic.pairs) + "," +
               (p.inside && !p.geodesic.stillChanging ? "1" : "0") + "," +
               std::to_string(p.reference.pairs) + "," +
               (p.inside && !p.reference.stillChanging ? "1" : "0") + cells + "\n";
    }
    return csv;
}

// A pair without a path between its points (one outside the phase, or in a part of the
// phase the other does not reach) has no geodesic distance and no ratio: those fields
// stay empty, so that a spreadsheet's mean leaves the pair out instead of counting a 0.
std::string PairsCsv(const RunRecord& r) {
    // Writes each unordered pair once, with i below j: three points give the rows 1,2 and 1,3 and
    // 2,3. perPoint must have an entry for each index below N.
    const Lengths lengths = LengthsOf(r.settings);
    const std::string unit = LengthColumnSuffix(lengths), cells = LengthCells(lengths);
    std::string csv = "point_i,point_j,geodesic" + unit + ",reference" + unit + ",ratio,connected" +
                      kLengthColumns + "\n";
    const PairTables& t = r.m.tables;
    const std::int32_t N = r.m.points.count;
    for (std::int32_t i = 0; i < N; ++i) {
        // The row of the pair tables belongs to point i, so whether a reference distance exists
        // depends on i being inside, not on j.
        const bool measured = r.m.perPoint[static_cast<std::size_t>(i)].inside;
        for (std::int32_t j = i + 1; j < N; ++j) {
            const double g = t.geodesic(i, j), e = t.reference(i, j);
            // A geodesic distance of exactly 0.0 is the table's mark for no path. The reference
            // cell is filled regardless of it, so a pair in separate parts of the phase still
            // shows its reference distance.
            const bool connected = g != 0.0;
            csv += std::to_string(i + 1) + "," + std::to_string(j + 1) + "," +
                   (connected ? ExactText(g) : "") + "," + (measured ? ExactText(e) : "") + "," +
                   (connected ? ExactText(VoxelTortuosity(g, e)) : "") + "," +
                   (connected ? "1" : "0") + cells + "\n";
        }
    }
    return csv;
}

// The same description of the steps for a line of text; the sizes go through ExactText and so do
// not depend on the user's number style.
std::string StepsText(const Steps& steps) {
    return "steps " + StepsName(steps) + ", voxel size " + ExactText(steps.sizeX) + "," +
           ExactText(steps.sizeY) + "," + ExactText(steps.sizeZ) + " (x,y,z)";
}

// Three rows per axis: forward, reverse and both. The tortuosity of the first two is the
// face-to-face value of that direction, while "both" takes the axis's own figure.
std::string DirectionalCsv(const Measurement& m, const Lengths& lengths) {
    const std::string cells = LengthCells(lengths);
    std::string csv =
        std::string(
            "axis,direction,inlet_plane,tortuosity,slope,through,blind_from_inlet,blind_"
            "from_outlet,isolated,sweep_pairs,converged") +
        kLengthColumns + "\n";
    for (const AxisResult& a : m.axes) {
        const PartCounts& c = a.parts;
        const std::int64_t all = c.Phase();
        const std::string axis(1, AxisLetter(a.axis));
        // Captures by reference and appends to csv, so the order of the calls is the order of the
        // rows. The through and isolated fractions come from c directly, as they are the same seen
        // from either end.
        const auto row = [&](const char* direction, std::int64_t inlet,
                             const std::optional<double>& tortuosity,
                             const std::optional<double>& slope, std::int64_t blindIn,
                             std::int64_t blindOut, std::int32_t pairs, bool converged) {
            csv += axis + "," + direction + "," + std::to_string(inlet) + "," +
                   OptionalText(tortuosity) + "," + OptionalText(slope) + "," +
                   ExactText(Fraction(c.through, all)) + "," + ExactText(Fraction(blindIn, all)) +
                   "," + ExactText(Fraction(blindOut, all)) + "," +
                   ExactText(Fraction(c.isolated, all)) + "," + std::to_string(pairs) + "," +
                   (converged ? "1" : "0") + cells + "\n";
        };
        const DirectionResult &f = a.forward, &b = a.reverse;
        row("forward", 0, f.profile.faceToFace, f.profile.slope, c.blindFromInlet,
            c.blindFromOutlet, f.sweeps.pairs, !f.sweeps.stillChanging);
        // Seen from the last plane the two blind parts change places: what is blind from the
        // outlet of the forward direction is blind from the inlet of this one.
        row("reverse", a.extent - 1, b.profile.faceToFace, b.profile.slope, c.blindFromOutlet,
            c.blindFromInlet, b.sweeps.pairs, !b.sweeps.stillChanging);
        // The mean of the two slopes, given only when both exist: 1.2 and 1.4 give 1.3. With one
        // of them missing the cell stays empty, as a single direction would not be a mean.
        std::optional<double> slope;
        if (f.profile.slope && b.profile.slope) slope = (*f.profile.slope + *b.profile.slope) / 2.0;
        // The combined row names its inlet and blind parts as the forward direction does. The
        // sweep pairs are added, and it has converged only if both directions have.
        row("both", 0, a.tortuosity, slope, c.blindFromInlet, c.blindFromOutlet,
            f.sweeps.pairs + b.sweeps.pairs, !f.sweeps.stillChanging && !b.sweeps.stillChanging);
    }
    return csv;
}

// One row per plane of the axis, counted from its first plane, with both directions side by side.
// The phase voxels are taken from the forward profile alone.
std::string ProfileCsv(const AxisResult& a, const Lengths& lengths) {
    const std::string u = LengthColumnSuffix(lengths), cells = LengthCells(lengths);
    // The axis serves as an index into the voxel size, so its values must follow the order x, y,
    // z.
    const double size = lengths.voxelSize[static_cast<std::size_t>(a.axis)];
    std::string csv = "plane,distance" + u + ",phase_voxels,reached,mean" + u + ",sd" + u +
                      ",reached_reverse,mean_reverse" + u + ",sd_reverse" + u + kLengthColumns +
                      "\n";
    const std::size_t L = a.forward.profile.planes.size();
    for (std::size_t p = 0; p < L; ++p) {
        const PlaneValues& f = a.forward.profile.planes[p];
        // The reverse profile starts at the last plane, so it is read backwards to meet the same
        // plane: with 5 planes, plane 1 is entry 3. Both profiles must have the same number of
        // planes.
        const PlaneValues& b = a.reverse.profile.planes[L - 1 - p];
        // Gives three cells whatever the plane holds: a plane not reached gives "0,,", with empty
        // mean and sd.
        const auto values = [](const PlaneValues& v) {
            return std::to_string(v.reached) + "," +
                   (v.reached > 0 ? ExactText(v.mean) + "," + ExactText(v.sd) : std::string(","));
        };
        // The distance is from the first plane on every row, also for the reverse columns: plane 3
        // at a voxel size of 0.5 gives 1.5.
        csv += std::to_string(p) + "," + ExactText(static_cast<double>(p) * size) + "," +
               std::to_string(f.phase) + "," + values(f) + "," + values(b) + cells + "\n";
    }
    return csv;
}

// The regions of the mean map as one table: a row per plane of each axis (kind "plane",
// index the plane, no centre), then a row per cluster (kind "cluster", index its rank,
// largest first; centre in the coordinates of the image as loaded).
std::string RegionsCsv(const Regions& r, const CropBox& b, const Lengths& lengths) {
    // Two kinds of row share ten columns, so each kind leaves the cells that don't apply to it
    // empty.
    const std::string cells = LengthCells(lengths);
    std::string csv =
        std::string("kind,axis,index,voxels,mean,sd,max,x,y,z") + kLengthColumns + "\n";
    for (const AxisSpread& a : r.axes)
        for (std::size_t p = 0; p < a.planes.size(); ++p) {
            const PlaneSpread& s = a.planes[p];
            // The lone comma for a plane without valued voxels keeps mean and sd as two empty
            // cells; the four commas after them stand for max, x, y and z.
            csv += std::string("plane,") + AxisLetter(a.axis) + "," + std::to_string(p) + "," +
                   std::to_string(s.voxels) + "," +
                   (s.voxels > 0 ? ExactText(s.mean) + "," + ExactText(s.sd) : std::string(",")) +
                   ",,,," + cells + "\n";
        }
    for (std::size_t k = 0; k < r.clusters.size(); ++k) {
        const Cluster& c = r.clusters[k];
        // The double commas leave the axis and the sd empty. The rank is counted from 1, while a
        // plane's index is counted from 0.
        csv += "cluster,," + std::to_string(k + 1) + "," + std::to_string(c.voxels) + "," +
               ExactText(c.mean) + ",," + ExactText(c.max) + "," + ExactText(c.x + b.minX) + "," +
               ExactText(c.y + b.minY) + "," + ExactText(c.z + b.minZ) + cells + "\n";
    }
    return csv;
}

// Returns nothing on success, or the path of the first file that could not be written. Files
// written before it stay in the folder, and those after it are not tried.
std::optional<std::string> WriteResultFiles(const std::string& folder, const RunRecord& record) {
    platform::CreateFolders(folder);
    std::vector<std::pair<std::string, std::string>> files = {{"results.json", ResultsJson(record)},
                                                              {"points.csv", PointsCsv(record)},
                                                              {"pairs.csv", PairsCsv(record)}};
    const Lengths lengths = LengthsOf(record.settings);
    if (record.m.regions)
        files.emplace_back("regions.csv",
                           RegionsCsv(*record.m.regions, record.m.input.box, lengths));
    if (record.subvolumes)
        files.emplace_back("subvolumes.csv",
                           SubvolumesCsv(*record.subvolumes, record.m.input.box, lengths));
    // The directional table and the profiles are added just when axes were measured, with one
    // profile file per measured axis, named by its letter.
    if (!record.m.axes.empty()) {
        files.emplace_back("directional.csv", DirectionalCsv(record.m, lengths));
        for (const AxisResult& a : record.m.axes)
            files.emplace_back(std::string("profile_") + AxisLetter(a.axis) + ".csv",
                               ProfileCsv(a, lengths));
    }
    for (const auto& [name, text] : files) {
        const std::string path = platform::JoinPath(folder, name);
        // Replace lets a repeated run into the same folder renew its results.
        if (!PublishBytes(text, path, IfExists::Replace)) return path;
    }
    return std::nullopt;
}

}  // namespace tort
