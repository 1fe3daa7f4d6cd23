// The parameter file: an XML document beside the executable whose elements name the
// settings of a run, each value in the attribute "Value".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "settings/settings.hpp"

namespace tort {

// The elements named TagName anywhere in the document, in document order.
std::vector<pugi::xml_node> GetTag(const pugi::xml_document& doc, const std::string& TagName);

// The attribute's text; empty when the node or the attribute is absent.
std::string GetAttribute(const pugi::xml_node& elem, const std::string& AttributeName);

// The first TagName element's attribute as a 32-bit integer (blanks around, optional
// sign); 0 when absent or not such an integer.
std::int32_t GetIntFromTagAttribute(const pugi::xml_document& doc, const std::string& TagName,
                                    const std::string& AttributeName);

// True exactly when the first TagName element's attribute is the text "true".
bool GetBoolFromTagAttribute(const pugi::xml_document& doc, const std::string& TagName,
                             const std::string& AttributeName);

// The parameter file of a program started as argv0: its folder, its base name without
// extension, then "PAR.xml". argv0 is used when it holds a '/', the resolved path of
// the running executable otherwise.
std::filesystem::path LocateParameterFile(const char* argv0);

// Parses the file into doc; an XML error is absorbed (doc keeps what was parsed).
// Returns whether the document parsed without error.
bool ParseParameterFile(const std::filesystem::path& file, pugi::xml_document& doc);

// The 17 keys in their order; absent keys take the defaults of RunSettings.
RunSettings ReadSettings(const pugi::xml_document& doc);

// What the lookup of the keys passes over in silence, one WARNING line each: a document
// that is not well-formed (the reader's reason and line), an element that is a key but
// for its case, a key's "Value" attribute written in another case, a value with spaces
// around it, a key given several times with different values.
std::vector<std::string> ParameterFileFaults(const std::filesystem::path& file,
                                             const pugi::xml_document& doc);

// The values of the later keys (those of the table's numbers and sizes) checked by the
// table's rules, as a command line's are: each that is refused is set back to its default,
// with one WARNING line saying so.
std::vector<std::string> TakeCheckedValues(const pugi::xml_document& doc, RunSettings& settings);

// Paths of a parameter file's settings made relative to the file's folder.
void ResolveAgainst(const std::filesystem::path& folder, RunSettings& settings);

// The parameter file that gives the same run as settings.
std::string ParameterFileText(const RunSettings& settings);

// Re-reads the preview plane and axis while a run goes on; on any failure (missing,
// unreadable or not well-formed file) both keep their values.
void RereadPreviewKeys(const std::filesystem::path& file, pugi::xml_document& doc,
                       std::int32_t& plane, std::int32_t& axis);

}  // namespace tort
