/*
 * Turns the XML parameter file into RunSettings and back, driven by the settings table, so that a
 * key's handling follows from its table entry. ParseParameterFile fills the document, ReadSettings
 * takes the first element of each key, and TakeCheckedValues must come after it, since it tests
 * the values already stored and resets the refused ones. ParameterFileFaults only reports and
 * changes no setting. The lookups share one pre-order walk of the document, so the first element
 * means the first in document order at whatever depth.
 */
#include "app/parameters.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <system_error>

#include "common/text.hpp"
#include "platform/executable_path.hpp"
#include "platform/files.hpp"
#include "platform/utf8_path.hpp"
#include "settings/settings_table.hpp"

namespace tort {

namespace {

// The elements of the document in document order: an iterative pre-order walk, so that
// a deeply nested document cannot exhaust the stack.
std::vector<pugi::xml_node> Elements(const pugi::xml_document& doc) {
    std::vector<pugi::xml_node> elements;
    pugi::xml_node node = doc.first_child();
    while (node) {
        if (node.type() == pugi::node_element) elements.push_back(node);
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        // At a leaf, climb until an ancestor has a next sibling. For <a><b/><c/></a> the walk
        // gives a, b, c, then climbs from c through a and the document to a null node, which ends
        // the loop.
        while (node && !node.next_sibling())
            node = node.parent();
        if (node) node = node.next_sibling();
    }
    return elements;
}

}  // namespace

std::vector<pugi::xml_node> GetTag(const pugi::xml_document& doc, const std::string& TagName) {
    std::vector<pugi::xml_node> found;
    try {
        for (const pugi::xml_node& node : Elements(doc))
            if (TagName == node.name()) found.push_back(node);
    } catch (...) {
        // A failure part of the way through gives no elements at all, not a partial list, so
        // callers see the key as absent.
        found.clear();
    }
    return found;
}

std::string GetAttribute(const pugi::xml_node& elem, const std::string& AttributeName) {
    if (!elem) return {};
    const pugi::xml_attribute attr = elem.attribute(AttributeName.c_str());
    if (!attr) return {};
    return attr.value();
}

namespace {
std::string FirstValue(const pugi::xml_document& doc, const std::string& TagName,
                       const std::string& AttributeName) {
    // Only the first element counts: when it lacks the attribute the result is empty, even if a
    // later element of the same name has it.
    const auto elems = GetTag(doc, TagName);
    return elems.empty() ? std::string() : GetAttribute(elems.front(), AttributeName);
}
}  // namespace

std::int32_t GetIntFromTagAttribute(const pugi::xml_document& doc, const std::string& TagName,
                                    const std::string& AttributeName) {
    return ParseInt32(FirstValue(doc, TagName, AttributeName)).value_or(0);
}

bool GetBoolFromTagAttribute(const pugi::xml_document& doc, const std::string& TagName,
                             const std::string& AttributeName) {
    // The comparison is exact: "True", "1" or " true" all give false.
    return FirstValue(doc, TagName, AttributeName) == "true";
}

std::filesystem::path LocateParameterFile(const char* argv0) {
    // The name is built from the stem, so one extension is dropped: /opt/tool.x gives
    // /opt/toolPAR.xml. Joining native strings avoids a conversion of the program's name.
    const std::filesystem::path program = platform::ExecutablePath(argv0);
    return program.parent_path() /
           (program.stem().native() + std::filesystem::path("PAR.xml").native());
}

bool ParseParameterFile(const std::filesystem::path& file, pugi::xml_document& doc) {
    // Emptied before the file test, so that a missing file leaves an empty document and not the
    // keys of an earlier parse; ReadSettings then gives the defaults.
    doc.reset();
    // Only a regular file: the XML reader would take a folder's size as its length.
    const std::string name = platform::Utf8FromPath(file);
    if (!platform::IsRegularFile(name)) return false;
    return static_cast<bool>(doc.load_file(platform::NativePath(name).c_str()));
}

RunSettings ReadSettings(const pugi::xml_document& doc) {
    RunSettings s;
    for (const Setting& setting : Settings()) {
        if (setting.key.empty()) continue;
        const std::string key(setting.key);
        const auto elements = GetTag(doc, key);
        // An absent element leaves the default untouched, while an element without "Value" is
        // passed on as empty text.
        if (!elements.empty()) ReadSetting(s, setting, GetAttribute(elements.front(), "Value"));
    }
    return s;
}

namespace {

std::string_view KeyName(const Setting& setting) {
    return setting.key;
}

}  // namespace

// Works on settings that ReadSettings has filled from the same document: the text from doc serves
// the number test and the warning, while the table's check looks at the value in s.
std::vector<std::string> TakeCheckedValues(const pugi::xml_document& doc, RunSettings& s) {
    std::vector<std::string> warnings;
    const RunSettings defaults;
    for (const Setting& setting : Settings()) {
        // The host's own keys keep their rules (a number that is none is 0, a level that
        // is none stops the run); the later keys are held to the table's, as on a command
        // line, and a value it refuses gives way to the default.
        const bool held = setting.kind == SettingKind::Count ||
                          setting.kind == SettingKind::Sizes || setting.kind == SettingKind::Real;
        if (setting.key.empty() || !held) continue;
        const auto elements = GetTag(doc, std::string(setting.key));
        if (elements.empty()) continue;
        const std::string text = GetAttribute(elements.front(), "Value");
        MaybeRefusal refused;
        // Text that is no whole number must be caught here, because CheckSettingValue is given the
        // settings and not the text they were read from.
        if (setting.kind == SettingKind::Count && !ParseInt32(text))
            refused = Refusal{Refusal::Kind::SettingRefused, "not a whole number"};
        else
            refused = CheckSettingValue(s, setting, KeyName);
        if (!refused) continue;
        // The variant holds a pointer to a member of RunSettings, so one visit copies the field
        // from the defaults whatever its type.
        std::visit([&](auto member) { s.*member = defaults.*member; }, setting.member);
        const std::optional<std::string> fallback = SettingText(defaults, setting);
        std::string reason = refused->subject;
        // The warning already names the key, so a refusal that opens with "key: " loses that
        // prefix.
        if (const std::string prefix = std::string(setting.key) + ": "; reason.starts_with(prefix))
            reason.erase(0, prefix.size());
        warnings.push_back(Format(
            "WARNING PARAMETERS: <{0}> IS '{1}', WHICH IS REFUSED ({2}): THE DEFAULT{3} IS TAKEN",
            std::string(setting.key), text, reason,
            fallback && !fallback->empty() ? ", " + *fallback + "," : std::string()));
    }
    return warnings;
}

// Only settings of kind Path are touched. Empty paths stay empty, since joining them would turn an
// unset path into the folder itself; absolute paths stay as they are.
void ResolveAgainst(const std::filesystem::path& folder, RunSettings& s) {
    for (const Setting& setting : Settings()) {
        if (setting.kind != SettingKind::Path) continue;
        std::string& path = s.*std::get<std::string RunSettings::*>(setting.member);
        if (!path.empty() && platform::PathFromUtf8(path).is_relative())
            path = (folder / platform::PathFromUtf8(path)).string();
    }
}

// Elements follow the table's order. A setting without a key, or one for which SettingText gives
// nothing, is left out, and an absent key reads back as its default.
std::string ParameterFileText(const RunSettings& s) {
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    pugi::xml_node root = doc.append_child("Parameters");
    for (const Setting& setting : Settings()) {
        if (setting.key.empty()) continue;
        if (const std::optional<std::string> value = SettingText(s, setting))
            root.append_child(std::string(setting.key).c_str()).append_attribute("Value") =
                value->c_str();
    }
    std::ostringstream text;
    doc.save(text, "  ");
    return text.str();
}

void RereadPreviewKeys(const std::filesystem::path& file, pugi::xml_document& doc,
                       std::int32_t& plane, std::int32_t& axis) {
    try {
        // A parse error returns before either value is touched. In a file that parses, a missing
        // or unreadable number gives 0, not the earlier value.
        if (!ParseParameterFile(file, doc)) return;
        plane =
            GetIntFromTagAttribute(doc, std::string(KeyOf(&RunSettings::previewPlane)), "Value");
        axis = GetIntFromTagAttribute(doc, std::string(KeyOf(&RunSettings::previewAxis)), "Value");
    } catch (...) {
        // The host may be rewriting the file: keep the plane shown so far.
    }
}

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The cast to unsigned char is needed: tolower is undefined for the negative values that bytes
    // above 127 have where char is signed.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The setting whose key name is, if any.
const Setting* SettingKeyed(std::string_view name) {
    for (const Setting& s : Settings())
        if (!s.key.empty() && name == s.key) return &s;
    return nullptr;
}

// An exact match is passed over, so a result means that the name differs from that key in case
// alone.
const Setting* SettingKeyedInOtherCase(std::string_view name) {
    for (const Setting& s : Settings())
        if (!s.key.empty() && name != s.key && SameLetters(name, s.key)) return &s;
    return nullptr;
}

// A blank at one end is enough; blanks inside the value do not count.
bool HasSpacesAround(const std::string& v) {
    return !v.empty() && (std::isspace(static_cast<unsigned char>(v.front())) ||
                          std::isspace(static_cast<unsigned char>(v.back())));
}

// The line of a byte offset in the file, counting from 1.
std::size_t LineOf(const std::filesystem::path& file, std::ptrdiff_t offset) {
    std::FILE* f = platform::OpenFile(platform::Utf8FromPath(file), "rb");
    if (!f) return 0;
    std::size_t line = 1;
    for (std::ptrdiff_t i = 0; i < offset; ++i) {
        const int c = std::fgetc(f);
        if (c == EOF) break;
        if (c == '\n') ++line;
    }
    std::fclose(f);
    return line;
}

}  // namespace

// Faults of form come first, then those of the elements in document order. One element can give
// several lines, as the checks on its attribute name, its spaces and its repeats are independent.
std::vector<std::string> ParameterFileFaults(const std::filesystem::path& file,
                                             const pugi::xml_document& doc) {
    std::vector<std::string> faults;
    const std::string name = platform::Utf8FromPath(file);
    if (platform::IsRegularFile(name)) {
        // The file is parsed a second time, into a document of its own, because doc does not keep
        // the reader's reason and offset; doc itself stays as the caller filled it.
        pugi::xml_document again;
        const pugi::xml_parse_result parsed = again.load_file(platform::NativePath(name).c_str());
        if (!parsed)
            faults.push_back(
                Format("WARNING PARAMETERS: NOT WELL-FORMED XML AT LINE {0}: {1}; ONLY THE KEYS "
                       "BEFORE IT COUNT",
                       static_cast<std::int64_t>(LineOf(file, parsed.offset)),
                       std::string(parsed.description())));
    }
    // Keys whose repeats have been looked at, so that a key given three times is compared once and
    // not at each of its elements.
    std::vector<std::string> seen;
    for (const pugi::xml_node& node : Elements(doc)) {
        const std::string name = node.name();
        if (const Setting* other = SettingKeyedInOtherCase(name); other && !SettingKeyed(name)) {
            faults.push_back(
                Format("WARNING PARAMETERS: <{0}> IS NOT A KEY AND IS NOT READ: THE KEY IS <{1}>",
                       name, other->key));
        } else if (const Setting* setting = SettingKeyed(name)) {
            const std::string known(setting->key);
            // A wrongly cased attribute matters only when the exact "Value" is absent; otherwise
            // the exact one is read and the other has no effect.
            if (!node.attribute("Value"))
                for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
                    if (SameLetters(a.name(), "Value"))
                        faults.push_back(
                            Format("WARNING PARAMETERS: <{0}> HAS {1}= WHERE Value= IS READ", known,
                                   std::string(a.name())));
            const std::string value = node.attribute("Value").value();
            // Integer readings accept blanks around the number, so spaces there change nothing and
            // give no warning.
            const bool integer =
                setting->kind == SettingKind::Integer || setting->kind == SettingKind::Level;
            if (!integer && HasSpacesAround(value))
                faults.push_back(
                    Format("WARNING PARAMETERS: THE VALUE OF <{0}> HAS SPACES AROUND IT: '{1}' "
                           "IS READ AS IT STANDS",
                           known, value));
            // Repeats are compared with the first element, whose value is the one read. Values 5,
            // 5, 7 give one line saying that 5 counts of 3 given; equal repeats give none.
            const auto all = GetTag(doc, known);
            if (all.size() > 1 && std::find(seen.begin(), seen.end(), name) == seen.end()) {
                seen.push_back(name);
                for (const auto& other : all)
                    if (GetAttribute(other, "Value") != GetAttribute(all.front(), "Value")) {
                        faults.push_back(
                            Format("WARNING PARAMETERS: <{0}> IS GIVEN {1} TIMES WITH "
                                   "DIFFERENT VALUES: THE FIRST, '{2}', COUNTS",
                                   known, static_cast<std::int64_t>(all.size()),
                                   GetAttribute(all.front(), "Value")));
                        // One differing value is enough, as the line already gives the total
                        // count.
                        break;
                    }
            }
        }
    }
    return faults;
}

}  // namespace tort
