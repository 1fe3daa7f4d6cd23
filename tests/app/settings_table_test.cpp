// The one table of settings: every keyed setting written to a parameter file reads back
// as it was, names and keys are unique, and every flag binds its own member.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/parameters.hpp"
#include "measure/settings_table.hpp"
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

}  // namespace
}  // namespace tort
