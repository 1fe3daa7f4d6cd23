// The one table of settings: every keyed setting written to a parameter file reads back
// as it was, names and keys are unique, every flag binds its own member, and the results'
// schema describes every row (the file is checked against the table, so that a row added
// without it fails here).
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "app/parameters.hpp"
#include "settings/settings_table.hpp"
#include "support/temp_dir.hpp"

namespace tort {
namespace {

// A value of every setting that differs from its default.
RunSettings Unusual() {
    RunSettings s;
    int n = 0;
    for (const Setting& setting : Settings()) {
        ++n;
        std::visit(
            [&](auto member) {
                // The reference writes straight into s. Because it is a reference, its type must
                // be stripped before the comparisons below can match.
                auto& v = s.*member;
                using V = std::remove_cvref_t<decltype(v)>;
                // The counter varies numbers and texts from row to row, so a value read into the
                // wrong member tends to show: the third row gets 3, or a text starting "folder
                // 3/". The last branch adds the row's min, which puts the value above that lower
                // bound since n starts at 1.
                if constexpr (std::is_same_v<V, std::string>)
                    v = "folder " + std::to_string(n) + "/file é.fda";
                else if constexpr (std::is_same_v<V, bool>)
                    v = true;
                else if constexpr (std::is_same_v<V, std::int32_t>)
                    v = n;
                else
                    v = n + setting.min;
            },
            setting.member);
    }
    return s;
}

TEST(SettingsTable, EveryKeyedSettingReadsBackFromTheParameterFileItWrites) {
    const RunSettings want = Unusual();
    testing::TempDir dir;
    const auto file = dir.path() / "params.xml";
    {
        std::FILE* f = std::fopen(file.string().c_str(), "wb");
        const std::string text = ParameterFileText(want);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    pugi::xml_document doc;
    ASSERT_TRUE(ParseParameterFile(file, doc));
    const RunSettings got = ReadSettings(doc);
    // The generated values must also raise no fault, not just read back.
    EXPECT_TRUE(ParameterFileFaults(file, doc).empty());
    for (const Setting& setting : Settings()) {
        SCOPED_TRACE(std::string(setting.name));
        // A row without a key has no place in the file. Unusual() changed its value too, so
        // finding the default here shows that the file did not carry it.
        if (setting.key.empty())
            EXPECT_EQ(SettingText(got, setting), SettingText(RunSettings{}, setting));
        else
            EXPECT_EQ(SettingText(got, setting), SettingText(want, setting));
    }
}

TEST(SettingsTable, KeysNamesAndFlagsAreUniqueAndEachMemberHasOneRow) {
    std::set<std::string_view> keys, names, flags;
    for (const Setting& setting : Settings()) {
        EXPECT_TRUE(names.insert(setting.name).second) << setting.name;
        if (!setting.key.empty()) {
            EXPECT_TRUE(keys.insert(setting.key).second) << setting.key;
        }
        if (!setting.flag.empty()) {
            EXPECT_TRUE(flags.insert(setting.LongFlag()).second) << setting.flag;
        }
        // Addresses are compared, so two rows bound to one member fail: SettingOf can return only
        // one of them.
        EXPECT_EQ(&SettingOf(setting.member), &setting);
    }
}

// The JSON type a setting's value is written as, by its member's type.
template <class V>
nlohmann::json ValueTypeOf() {
    if constexpr (std::is_same_v<V, std::string>) return "string";
    if constexpr (std::is_same_v<V, bool>) return "boolean";
    if constexpr (std::is_same_v<V, std::int32_t>) return "integer";
    if constexpr (std::is_same_v<V, std::optional<std::int32_t>>)
        return nlohmann::json::array({"integer", "null"});
    if constexpr (std::is_same_v<V, std::optional<double>>)
        return nlohmann::json::array({"number", "null"});
    return nullptr;
}

TEST(SettingsTable, TheResultsSchemaDescribesEveryRowAndNoOther) {
    std::ifstream file(std::string(TORTUOSITY_SOURCE_DIR) + "/docs/results.schema.json");
#if defined(_WIN32)
    // The source tree is the Linux build's to check; Wine need not see it.
    if (!file) GTEST_SKIP() << "no source tree here";
#endif
    ASSERT_TRUE(file) << "docs/results.schema.json";
    const nlohmann::json schema = nlohmann::json::parse(file);
    const nlohmann::json& settings = schema["properties"]["settings"];
    EXPECT_EQ(settings["additionalProperties"], false);
    std::set<std::string> required(settings["required"].begin(), settings["required"].end());
    std::set<std::string> described;
    for (const auto& [name, row] : settings["properties"].items())
        described.insert(name);
    std::set<std::string> rows;
    for (const Setting& setting : Settings()) {
        const std::string name(setting.name);
        SCOPED_TRACE(name);
        rows.insert(name);
        EXPECT_TRUE(required.count(name)) << "not required by the schema";
        ASSERT_TRUE(described.count(name)) << "no property of the schema";
        const nlohmann::json& value = settings["properties"][name]["properties"]["value"];
        // A row narrowed to its values (an enum) is checked by the files the tests write.
        if (!value.contains("type")) continue;
        std::visit(
            [&](auto member) {
                using V = std::remove_cvref_t<decltype(RunSettings{}.*member)>;
                EXPECT_EQ(value["type"], ValueTypeOf<V>());
            },
            setting.member);
    }
    EXPECT_EQ(described, rows) << "a property of the schema that is no setting";
    EXPECT_EQ(required, rows) << "a required setting that is no setting";
}

}  // namespace
}  // namespace tort
