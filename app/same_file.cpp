#include "app/same_file.hpp"

#include <sys/stat.h>

#include <utility>
#include <vector>

#include "measure/settings_table.hpp"

namespace tort {

namespace {

namespace fs = std::filesystem;

bool Same(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ea, eb;
    const fs::path pa = fs::weakly_canonical(a, ea), pb = fs::weakly_canonical(b, eb);
    return !ea && !eb && pa == pb;
}

}  // namespace

std::optional<SameFile> FindSameFile(const RunSettings& s, const fs::path& parameterFile) {
    // Named by their parameter-file keys, as the host knows them.
    const auto key = [](std::string RunSettings::*member) { return std::string(KeyOf(member)); };
    std::vector<std::pair<std::string, std::string>> taken = {
        {key(&RunSettings::input), s.input}, {key(&RunSettings::points), s.points}};
    if (!parameterFile.empty()) taken.emplace_back("the parameter file", parameterFile.string());
    std::vector<std::pair<std::string, std::string>> outputs = {
        {key(&RunSettings::report), s.report},
        {key(&RunSettings::meanMap), s.meanMap},
        {key(&RunSettings::preview), s.preview}};
    if (!s.results.empty())
        for (const char* name : {"results.json", "points.csv", "pairs.csv"})
            outputs.emplace_back(key(&RunSettings::results), (fs::path(s.results) / name).string());
    for (const auto& [key, path] : outputs) {
        if (path.empty()) continue;
        for (const auto& [otherKey, other] : taken)
            if (!other.empty() && Same(path, other)) return SameFile{key, otherKey, path};
        taken.emplace_back(key, path);
    }
    return std::nullopt;
}

}  // namespace tort
