#include "app/parameters.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>

#include "common/text.hpp"
#include "platform/executable_path.hpp"
#include "platform/files.hpp"
#include "platform/utf8_path.hpp"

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
    return FirstValue(doc, TagName, AttributeName) == "true";
}

std::filesystem::path LocateParameterFile(const char* argv0) {
    const std::filesystem::path program = platform::ExecutablePath(argv0);
    return program.parent_path() /
           (program.stem().native() + std::filesystem::path("PAR.xml").native());
}

bool ParseParameterFile(const std::filesystem::path& file, pugi::xml_document& doc) {
    doc.reset();
    // Only a regular file: the XML reader would take a folder's size as its length.
    const std::string name = platform::Utf8FromPath(file);
    if (!platform::IsRegularFile(name)) return false;
    return static_cast<bool>(doc.load_file(platform::NativePath(name).c_str()));
}

RunSettings ReadSettings(const pugi::xml_document& doc) {
    const std::string v = "Value";
    RunSettings s;
    s.IN = FirstValue(doc, "IN", v);
    s.FileName = FirstValue(doc, "FileName", v);
    s.IN2 = FirstValue(doc, "IN2", v);
    s.Plan3D = GetIntFromTagAttribute(doc, "Plan3D", v);
    s.Axe3D = GetIntFromTagAttribute(doc, "Axe3D", v);
    s.img = GetBoolFromTagAttribute(doc, "img", v);
    s.center = GetBoolFromTagAttribute(doc, "center", v);
    s.proj = GetBoolFromTagAttribute(doc, "proj", v);
    s.distTorPair = GetBoolFromTagAttribute(doc, "distTorPair", v);
    s.savePerPts = GetBoolFromTagAttribute(doc, "savePerPts", v);
    s.Tor3DMapS = GetBoolFromTagAttribute(doc, "Tor3DMapS", v);
    s.FileDirSave = FirstValue(doc, "FileDirSave", v);
    s.path = GetBoolFromTagAttribute(doc, "path", v);
    s.OUTPREV = FirstValue(doc, "OUTPREV", v);
    s.Export = FirstValue(doc, "Export", v);
    s.OUT = FirstValue(doc, "OUT", v);
    s.procExecute = GetBoolFromTagAttribute(doc, "procExecute", v);
    s.Results = FirstValue(doc, "Results", v);
    // A key that is there but no integer becomes -1, which the run refuses.
    if (!GetTag(doc, "Phase").empty())
        s.Phase = ParseInt32(FirstValue(doc, "Phase", v)).value_or(-1);
    if (!GetTag(doc, "Outside").empty())
        s.Outside = ParseInt32(FirstValue(doc, "Outside", v)).value_or(-1);
    return s;
}

void RereadPreviewKeys(const std::filesystem::path& file, pugi::xml_document& doc,
                       std::int32_t& Plan3D, std::int32_t& Axe3D) {
    try {
        if (!ParseParameterFile(file, doc)) return;
        Plan3D = GetIntFromTagAttribute(doc, "Plan3D", "Value");
        Axe3D = GetIntFromTagAttribute(doc, "Axe3D", "Value");
    } catch (...) {
        // The host may be rewriting the file: keep the plane shown so far.
    }
}

namespace {

constexpr const char* kKeys[] = {"IN",        "FileName",    "IN2",     "Plan3D",      "Axe3D",
                                 "img",       "center",      "proj",    "distTorPair", "savePerPts",
                                 "Tor3DMapS", "FileDirSave", "path",    "OUTPREV",     "Export",
                                 "OUT",       "procExecute", "Results", "Phase",       "Outside"};

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

const char* KeyOf(std::string_view name) {
    for (const char* key : kKeys)
        if (name == key) return key;
    return nullptr;
}

const char* KeyInOtherCase(std::string_view name) {
    for (const char* key : kKeys)
        if (name != key && SameLetters(name, key)) return key;
    return nullptr;
}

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

std::vector<std::string> ParameterFileFaults(const std::filesystem::path& file,
                                             const pugi::xml_document& doc) {
    std::vector<std::string> faults;
    const std::string name = platform::Utf8FromPath(file);
    if (platform::IsRegularFile(name)) {
        pugi::xml_document again;
        const pugi::xml_parse_result parsed = again.load_file(platform::NativePath(name).c_str());
        if (!parsed)
            faults.push_back(
                Format("WARNING PARAMETERS: NOT WELL-FORMED XML AT LINE {0}: {1}; ONLY THE KEYS "
                       "BEFORE IT COUNT",
                       static_cast<std::int64_t>(LineOf(file, parsed.offset)),
                       std::string(parsed.description())));
    }
    std::vector<std::string> seen;
    for (const pugi::xml_node& node : Elements(doc)) {
        const std::string name = node.name();
        if (const char* key = KeyInOtherCase(name); key && !KeyOf(name)) {
            faults.push_back(
                Format("WARNING PARAMETERS: <{0}> IS NOT A KEY AND IS NOT READ: THE KEY IS <{1}>",
                       name, key));
        } else if (const char* known = KeyOf(name)) {
            if (!node.attribute("Value"))
                for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
                    if (SameLetters(a.name(), "Value"))
                        faults.push_back(
                            Format("WARNING PARAMETERS: <{0}> HAS {1}= WHERE Value= IS READ", known,
                                   std::string(a.name())));
            const std::string value = node.attribute("Value").value();
            const bool integer =
                std::string_view(known) == "Plan3D" || std::string_view(known) == "Axe3D" ||
                std::string_view(known) == "Phase" || std::string_view(known) == "Outside";
            if (!integer && HasSpacesAround(value))
                faults.push_back(
                    Format("WARNING PARAMETERS: THE VALUE OF <{0}> HAS SPACES AROUND IT: '{1}' "
                           "IS READ AS IT STANDS",
                           known, value));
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
                        break;
                    }
            }
        }
    }
    return faults;
}

}  // namespace tort
