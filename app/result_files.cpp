#include "app/result_files.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "common/text.hpp"
#include "formats/image_kind.hpp"
#include "image/containers.hpp"
#include "image/fda.hpp"
#include "image/fda_publish.hpp"
#include "measure/settings_table.hpp"
#include "platform/files.hpp"
#include "tortuosity/voxel_tortuosity.hpp"

#ifndef TORTUOSITY_VERSION
#define TORTUOSITY_VERSION "unknown"
#endif

namespace tort {

namespace {

using Json = nlohmann::ordered_json;

struct Xyz {
    std::int32_t x = 0, y = 0, z = 0;
};

Xyz Cropped(const RunRecord& r, std::int32_t u) {
    const CropBox& b = r.m.input.box;
    Xyz c;
    VoxelCoordinates(c.x, c.y, c.z, b.Wnew, b.Hnew, b.Znew, u);
    return c;
}

// The coordinates of the image as loaded, as the points file gives them.
Xyz AsLoaded(const RunRecord& r, std::int32_t u) {
    const CropBox& b = r.m.input.box;
    Xyz c = Cropped(r, u);
    return {c.x + b.minX, c.y + b.minY, c.z + b.minZ};
}

Json Triple(const Xyz& c) {
    return Json::array({c.x, c.y, c.z});
}

// JSON has no NaN or infinity; none should occur, but a reader must still get a value.
Json Number(double v) {
    return std::isfinite(v) ? Json(v) : Json(ExactText(v));
}

std::string StoredType(const std::string& path) {
    switch (formats::RecogniseImage(path)) {
        case formats::ImageKind::Tiff:
            return "tiff";
        case formats::ImageKind::Png:
            return "png";
        case formats::ImageKind::Npy:
            return "npy";
        case formats::ImageKind::Slices:
            return "slices";
        case formats::ImageKind::Fda:
            break;
    }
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
    Json j = Json::object();
    for (const Setting& setting : tort::Settings()) {
        const Json value = std::visit(
            [&](auto member) {
                const auto& v = s.*member;
                if constexpr (std::is_same_v<std::remove_cvref_t<decltype(v)>,
                                             std::optional<std::int32_t>>)
                    return v ? Json(*v) : Json(nullptr);
                else
                    return Json(v);
            },
            setting.member);
        j[std::string(setting.name)] =
            Json{{"value", value},
                 {"key", setting.key.empty() ? Json(nullptr) : Json(std::string(setting.key))}};
    }
    return j;
}

Json Levels(const LevelInterpretation& l) {
    Json j;
    j["found"] = l.found;
    j["phase"] = l.phase;
    j["outside"] = l.outside ? Json(*l.outside) : Json(nullptr);
    j["other_phase"] = l.otherPhase ? Json(*l.otherPhase) : Json(nullptr);
    j["sample_mask"] = l.sampleMask;
    j["chosen"] = l.chosen;
    j["phase_fraction"] = l.phaseFraction;
    return j;
}

Json Transform(const TimedSweeps& t) {
    return Json{{"sweep_pairs", t.pairs}, {"converged", !t.stillChanging}, {"seconds", t.seconds}};
}

}  // namespace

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
    j["levels"] = Levels(in.levels);
    j["crop_box"] = Json{{"min", Json::array({b.minX, b.minY, b.minZ})},
                         {"max", Json::array({b.maxX, b.maxY, b.maxZ})},
                         {"size", Json::array({b.Wnew, b.Hnew, b.Znew})}};
    j["centre_of_mass"] = Json::array({in.cx, in.cy, in.cz});
    Json points = Json::array();
    for (const PointResult& p : r.m.perPoint) {
        const std::int32_t i = p.k - 1;
        Json q;
        q["point"] = p.k;
        q["input"] = Triple(AsLoaded(r, p.u));
        q["cropped"] = Triple(Cropped(r, p.u));
        q["inside"] = p.inside;
        q["m_coefficient"] = Number(stats.mCoefficients[i]);
        q["inverse"] = Number(stats.inverted[i]);
        q["distance_to_centre"] = Number(stats.distanceToCentre[i]);
        q["geodesic"] = p.inside ? Transform(p.geodesic) : Json(nullptr);
        q["reference"] = p.inside ? Transform(p.reference) : Json(nullptr);
        points.push_back(std::move(q));
    }
    j["points"] = std::move(points);
    j["points_outside"] = r.m.outCount;
    j["m_scalar"] = Number(stats.mScalar);
    j["m_scalar_inside_points_only"] = Number(stats.mScalarWithPairsOnly);
    j["half_length"] = Number(stats.halfLength);
    j["confidence"] =
        Json{{"rule", "2 sd / sqrt(N) of the inverted coefficients"}, {"level", 0.95}};
    j["run_seconds"] = r.seconds;
    j["threads"] = r.threads;
    return j.dump(2) + "\n";
}

std::string PointsCsv(const RunRecord& r) {
    std::string csv =
        "point,x,y,z,inside,m_coefficient,inverse,distance_to_centre,geodesic_pairs,geodesic_"
        "converged,"
        "reference_pairs,reference_converged\n";
    const FinalStatistics& stats = r.m.statistics;
    for (const PointResult& p : r.m.perPoint) {
        const std::int32_t i = p.k - 1;
        const Xyz c = AsLoaded(r, p.u);
        csv += std::to_string(p.k) + "," + std::to_string(c.x) + "," + std::to_string(c.y) + "," +
               std::to_string(c.z) + "," + (p.inside ? "1" : "0") + "," +
               ExactText(stats.mCoefficients[i]) + "," + ExactText(stats.inverted[i]) + "," +
               ExactText(stats.distanceToCentre[i]) + "," + std::to_string(p.geodesic.pairs) + "," +
               (p.inside && !p.geodesic.stillChanging ? "1" : "0") + "," +
               std::to_string(p.reference.pairs) + "," +
               (p.inside && !p.reference.stillChanging ? "1" : "0") + "\n";
    }
    return csv;
}

// A pair without a path between its points (one outside the phase, or in a part of the
// phase the other does not reach) has no geodesic distance and no ratio: those fields
// stay empty, so that a spreadsheet's mean leaves the pair out instead of counting a 0.
std::string PairsCsv(const RunRecord& r) {
    std::string csv = "point_i,point_j,geodesic,reference,ratio,connected\n";
    const PairTables& t = r.m.tables;
    const std::int32_t N = r.m.points.count;
    for (std::int32_t i = 0; i < N; ++i) {
        const bool measured = r.m.perPoint[static_cast<std::size_t>(i)].inside;
        for (std::int32_t j = i + 1; j < N; ++j) {
            const double g = t.geodesic(i, j), e = t.reference(i, j);
            const bool connected = g != 0.0;
            csv += std::to_string(i + 1) + "," + std::to_string(j + 1) + "," +
                   (connected ? ExactText(g) : "") + "," + (measured ? ExactText(e) : "") + "," +
                   (connected ? ExactText(VoxelTortuosity(g, e)) : "") + "," +
                   (connected ? "1" : "0") + "\n";
        }
    }
    return csv;
}

std::optional<std::string> WriteResultFiles(const std::string& folder, const RunRecord& record) {
    platform::CreateFolders(folder);
    const std::pair<const char*, std::string> files[] = {{"results.json", ResultsJson(record)},
                                                         {"points.csv", PointsCsv(record)},
                                                         {"pairs.csv", PairsCsv(record)}};
    for (const auto& [name, text] : files) {
        const std::string path = platform::JoinPath(folder, name);
        if (!PublishBytes(text, path, IfExists::Replace)) return path;
    }
    return std::nullopt;
}

}  // namespace tort
