#include "app/same_file.hpp"

#include <utility>
#include <vector>

#include "platform/files.hpp"
#include "platform/same_file.hpp"

namespace tort {

namespace {

namespace fs = std::filesystem;

bool Same(const std::string& a, const std::string& b) {
    if (const auto same = platform::SameExistingFile(a, b)) return *same;
    return platform::SameResolvedPath(a, b);
}

}  // namespace

std::optional<SameFile> FindSameFile(const RunSettings& s, const fs::path& parameterFile) {
    std::vector<std::pair<std::string, std::string>> taken = {{"IN", s.IN}, {"IN2", s.IN2}};
    if (!parameterFile.empty()) taken.emplace_back("the parameter file", parameterFile.string());
    std::vector<std::pair<std::string, std::string>> outputs = {
        {"Export", s.Export}, {"OUT", s.OUT}, {"OUTPREV", s.OUTPREV}};
    if (!s.Results.empty())
        for (const char* name : {"results.json", "points.csv", "pairs.csv"})
            outputs.emplace_back("Results", platform::JoinPath(s.Results, name));
    for (const auto& [key, path] : outputs) {
        if (path.empty()) continue;
        for (const auto& [otherKey, other] : taken)
            if (!other.empty() && Same(path, other)) return SameFile{key, otherKey, path};
        taken.emplace_back(key, path);
    }
    return std::nullopt;
}

}  // namespace tort
