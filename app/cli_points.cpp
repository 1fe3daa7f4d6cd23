#include "app/cli_points.hpp"

#include <exception>
#include <memory>
#include <new>

#include "app/console_text.hpp"
#include "app/host_points.hpp"
#include "common/out_of_memory.hpp"
#include "common/refusal_text.hpp"
#include "common/text.hpp"
#include "image/points_file.hpp"

namespace tort {

namespace {

// What a faulty line probably is, so that the fix is plain.
const char* HintFor(const PointsLineFault& fault) {
    if (fault.text.find(',') != std::string::npos) return text::kHintCommas;
    if (!fault.threeFields && fault.text.find_first_of(" \t") != std::string::npos)
        return text::kHintBlanks;
    if (fault.line == 1 && fault.text.find_first_of("xyzXYZ") != std::string::npos)
        return text::kHintHeader;
    return "";
}

bool Inside(std::int64_t v, std::int32_t min, std::int32_t extent) {
    return v >= min && v < std::int64_t{min} + extent;
}

// Each point outside the cropped volume, named; true when there is none.
bool EveryPointInBox(const Image<std::int32_t>& c, const MeasureInput& in) {
    const CropBox& b = in.box;
    bool inside = true;
    for (std::int32_t k = 0; k < c.H; ++k) {
        const std::int32_t x = c(k, 0), y = c(k, 1), z = c(k, 2);
        if (Inside(x, b.minX, b.W) && Inside(y, b.minY, b.H) && Inside(z, b.minZ, b.Z)) continue;
        // Points written z;y;x fall inside once turned round.
        const bool reversed =
            Inside(z, b.minX, b.W) && Inside(y, b.minY, b.H) && Inside(x, b.minZ, b.Z);
        StopLine(Format(text::kPointOutsideBox, k + 1, x, y, z, b.minX, b.maxX, b.minY, b.maxY,
                        b.minZ, b.maxZ, reversed ? text::kHintReversed : ""));
        inside = false;
    }
    return inside;
}

}  // namespace

std::optional<Image<std::int32_t>> ReadPointsFileFirst(const std::string& file) {
    std::vector<std::string> lines;
    try {
        lines = ReadTextLines(file);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory("the starting points of '" + file + "'");
    } catch (const std::exception&) {
        StopLine(Format(text::kCannotReadPoints, file));
        return std::nullopt;
    }
    if (const std::optional<PointsLineFault> fault = FirstFaultyLine(lines, ";")) {
        StopLine(Format(text::kBadPointsLine, fault->line, file, fault->text, HintFor(*fault)));
        return std::nullopt;
    }
    Checked<Image<std::int32_t>> coordinates = ReadPointCoordinates(file, ";");
    if (!coordinates) {
        StopLine(Format(text::kCannotReadPoints, file));
        return std::nullopt;
    }
    return std::move(*coordinates);
}

PointSource CommandLinePoints(const HostRun& run, Reporter& out,
                              std::optional<Image<std::int32_t>> coordinates) {
    const RunSettings& s = run.settings;
    if (coordinates) {
        auto read = std::make_shared<Image<std::int32_t>>(std::move(*coordinates));
        return [read](const MeasureInput& in) -> Checked<StartingPoints> {
            if (!EveryPointInBox(*read, in)) return Refusal{Refusal::Kind::PointsOutsideImage, {}};
            return PointsFromCoordinates(*read, in);
        };
    }
    if (s.randomPoints || s.gridPoints) {
        const PointChoice choice{
            s.randomPoints ? PointChoice::Kind::Random : PointChoice::Kind::Grid,
            s.randomPoints ? *s.randomPoints : *s.gridPoints,
            static_cast<std::uint64_t>(s.seed.value_or(0))};
        return [choice](const MeasureInput& in) -> Checked<StartingPoints> {
            Checked<StartingPoints> points = PointsChosen(in, choice);
            if (!points) StopLine(RefusalLine(points.refusal()));
            return points;
        };
    }
    return HostPoints(run, out);
}

}  // namespace tort
