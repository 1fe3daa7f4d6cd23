/*
 * Looks for a clash between the paths a run writes and those it reads or has already claimed.
 * Inputs start the list of taken paths, and each output is checked against it in turn, so the
 * first clash in that order is the one returned, with the settings' keys for the message.
 */
#include "app/same_file.hpp"

#include <utility>
#include <vector>

#include "formats/image_kind.hpp"
#include "platform/files.hpp"
#include "platform/same_file.hpp"
#include "settings/settings_table.hpp"

namespace tort {

namespace {

namespace fs = std::filesystem;

bool Same(const std::string& a, const std::string& b) {
    // No answer here means that identity could not be compared, so the resolved paths decide.
    if (const auto same = platform::SameExistingFile(a, b)) return *same;
    return platform::SameResolvedPath(a, b);
}

}  // namespace

std::optional<SameFile> FindSameFile(const RunSettings& s, const fs::path& parameterFile) {
    // Named by their parameter-file keys, as the host knows them.
    const auto key = [](std::string RunSettings::*member) { return std::string(KeyOf(member)); };
    std::vector<std::pair<std::string, std::string>> taken = {
        {key(&RunSettings::input), formats::ImageFileOf(s.input)},
        {key(&RunSettings::points), formats::ImageFileOf(s.points)}};
    if (!parameterFile.empty()) taken.emplace_back("the parameter file", parameterFile.string());
    std::vector<std::pair<std::string, std::string>> outputs = {
        {key(&RunSettings::report), s.report},
        {key(&RunSettings::meanMap), s.meanMap},
        {key(&RunSettings::preview), s.preview}};
    if (!s.results.empty())
        for (const char* name : {"results.json", "points.csv", "pairs.csv"})
            outputs.emplace_back(key(&RunSettings::results), platform::JoinPath(s.results, name));
    for (const auto& [key, path] : outputs) {
        if (path.empty()) continue;
        for (const auto& [otherKey, other] : taken)
            if (!other.empty() && Same(path, other)) return SameFile{key, otherKey, path};
        // Added only after its own check: if the report and the mean map share a path, the report
        // passes and the mean map is returned, naming the report.
        taken.emplace_back(key, path);
    }
    return std::nullopt;
}

}  // namespace tort
