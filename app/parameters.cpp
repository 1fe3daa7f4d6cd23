#include "app/parameters.hpp"

#include <system_error>

#include "common/text.hpp"

namespace tort {

std::vector<pugi::xml_node> GetTag(const pugi::xml_document& doc, const std::string& TagName) {
    std::vector<pugi::xml_node> found;
    try {
        // Iterative pre-order walk: document order, no recursion on deep documents.
        pugi::xml_node node = doc.first_child();
        while (node) {
            if (node.type() == pugi::node_element && TagName == node.name()) found.push_back(node);
            if (node.first_child()) {
                node = node.first_child();
                continue;
            }
            while (node && !node.next_sibling())
                node = node.parent();
            if (node) node = node.next_sibling();
        }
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
    std::filesystem::path program;
    const std::string given = argv0 ? argv0 : "";
    if (given.find('/') != std::string::npos) {
        program = given;
    } else {
        std::error_code ec;
        program = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) program = given;
    }
    const std::string base = program.stem().string();
    return program.parent_path() / (base + "PAR.xml");
}

bool ParseParameterFile(const std::filesystem::path& file, pugi::xml_document& doc) {
    doc.reset();
    // Only a regular file: the XML reader would take a folder's size as its length.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    return static_cast<bool>(doc.load_file(file.c_str()));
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

}  // namespace tort
