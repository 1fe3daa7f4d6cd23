/*
 * Builds one CSV from the "paper" object in each run folder's results.json. Rows are first
 * gathered as JSON while the column list grows in the order keys are first met, and only then is
 * the text laid out, because a later run may add a column. The first unusable folder ends the work
 * before anything is written, and the finished text is published in one step.
 */
#include "app/run_table.hpp"

#include <cstdio>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/console.hpp"
#include "common/text.hpp"
#include "image/fda_publish.hpp"
#include "platform/files.hpp"

namespace tort {

namespace {

using Json = nlohmann::ordered_json;

std::optional<std::string> ReadWhole(const std::string& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(platform::OpenFile(path, "rb"),
                                                            std::fclose);
    if (!f) return std::nullopt;
    std::string text;
    char block[1 << 16];
    // The last block is usually short, so only the n bytes read are appended; an empty file gives
    // empty text, not nullopt.
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, f.get())) > 0;)
        text.append(block, n);
    return text;
}

// A cell: text quoted when it holds a separator, a quote or a line end; numbers in their
// shortest exact form; switches 1 and 0; nothing for null.
std::string Cell(const Json& v) {
    if (v.is_null()) return {};
    if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
    // Tested before is_number, which also holds for integers.
    if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
    if (v.is_number()) return ExactText(v.get<double>());
    // Arrays and objects go in as their JSON text: [1,2] holds a comma, so it comes out quoted.
    const std::string text = v.is_string() ? v.get<std::string>() : v.dump();
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

}  // namespace

int RunTable(const std::vector<std::string>& runs, const std::string& output, bool force) {
    if (platform::Exists(output) && !force) {
        std::fprintf(stderr, "tortuosity: '%s' exists (--force replaces it)\n", output.c_str());
        return 2;
    }
    std::vector<std::string> columns = {"run"};
    std::vector<Json> rows;
    for (const std::string& run : runs) {
        const std::string path = platform::JoinPath(run, "results.json");
        const std::optional<std::string> text = ReadWhole(path);
        Json results;
        try {
            // Text that does not parse leaves null here, as a file that cannot be opened does, so
            // both meet the same error below.
            if (text) results = Json::parse(*text);
        } catch (const Json::exception&) {
            results = nullptr;
        }
        if (!text || !results.is_object()) {
            PrintLine(Format("ERROR TABLE: '{0}' IS NO RUN FOLDER: NO READABLE results.json", run));
            return 1;
        }
        if (!results.contains("paper") || !results["paper"].is_object()) {
            PrintLine(
                Format("ERROR TABLE: '{0}' HAS NO PAPER ROW IN ITS results.json (AN EARLIER "
                       "VERSION MADE IT): RUN IT AGAIN",
                       run));
            return 1;
        }
        Json row = results["paper"];
        // The folder as given on the command line replaces a "run" key the paper row may hold; its
        // column is first because the list starts with it.
        row["run"] = run;
        for (const auto& [key, value] : row.items())
            if (std::find(columns.begin(), columns.end(), key) == columns.end())
                columns.push_back(key);
        rows.push_back(std::move(row));
    }
    std::string csv;
    for (std::size_t c = 0; c < columns.size(); ++c)
        csv += (c > 0 ? "," : "") + columns[c];
    csv += "\n";
    for (const Json& row : rows) {
        // A row without a column's key gets an empty cell: rows {x: 1} from A and {y: 2} from B
        // give "A,1," and "B,,2" under "run,x,y".
        for (std::size_t c = 0; c < columns.size(); ++c)
            csv += (c > 0 ? "," : "") + (row.contains(columns[c]) ? Cell(row[columns[c]]) : "");
        csv += "\n";
    }
    if (!PublishBytes(csv, output, IfExists::Replace)) {
        PrintLine(Format("ERROR FILE: CANNOT WRITE '{0}'", output));
        return 1;
    }
    PrintLine(Format("Table of {0} runs: {1}", rows.size(), output));
    return 0;
}

}  // namespace tort
