// The parameter-file reader on arbitrary bytes. Every setting is compared with the
// value of the first element of its name that the XML reader's own traversal finds,
// read back by an independent integer parser; the preview re-read must agree with the
// first reading, or keep its values when the document does not parse.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include <pugixml.hpp>

#include "app/parameters.hpp"
#include "fuzz/input_file.hpp"
#include "fuzz/reference_int.hpp"

namespace {

using tort::fuzz::InputFile;

pugi::xml_node FirstElement(const pugi::xml_document& doc, const char* name) {
    return doc.find_node([name](const pugi::xml_node& n) {
        return n.type() == pugi::node_element && std::strcmp(n.name(), name) == 0;
    });
}

std::size_t CountElements(const pugi::xml_document& doc, const char* name) {
    struct Counter : pugi::xml_tree_walker {
        const char* name;
        std::size_t count = 0;
        bool for_each(pugi::xml_node& n) override {
            if (n.type() == pugi::node_element && std::strcmp(n.name(), name) == 0) ++count;
            return true;
        }
    } counter;
    counter.name = name;
    pugi::xml_node root = doc;  // a handle: traversing changes nothing
    root.traverse(counter);
    return counter.count;
}

std::string Text(const pugi::xml_document& doc, const char* name) {
    return FirstElement(doc, name).attribute("Value").value();
}

std::int32_t Int(const pugi::xml_document& doc, const char* name) {
    return tort::fuzz::ReferenceInt(Text(doc, name)).value_or(0);
}

bool Bool(const pugi::xml_document& doc, const char* name) {
    return Text(doc, name) == "true";
}

void CheckSettings(const pugi::xml_document& doc, const tort::RunSettings& s) {
    TORT_FUZZ_CHECK(s.input == Text(doc, "IN"));
    TORT_FUZZ_CHECK(s.name == Text(doc, "FileName"));
    TORT_FUZZ_CHECK(s.points == Text(doc, "IN2"));
    TORT_FUZZ_CHECK(s.previewPlane == Int(doc, "Plan3D"));
    TORT_FUZZ_CHECK(s.previewAxis == Int(doc, "Axe3D"));
    TORT_FUZZ_CHECK(s.fromParticles == Bool(doc, "img"));
    TORT_FUZZ_CHECK(s.centres == Bool(doc, "center"));
    TORT_FUZZ_CHECK(s.project == Bool(doc, "proj"));
    TORT_FUZZ_CHECK(s.pairLines == Bool(doc, "distTorPair"));
    TORT_FUZZ_CHECK(s.pointFiles == Bool(doc, "savePerPts"));
    TORT_FUZZ_CHECK(s.pointMaps == Bool(doc, "Tor3DMapS"));
    TORT_FUZZ_CHECK(s.pointFolder == Text(doc, "FileDirSave"));
    TORT_FUZZ_CHECK(s.pointPaths == Bool(doc, "path"));
    TORT_FUZZ_CHECK(s.preview == Text(doc, "OUTPREV"));
    TORT_FUZZ_CHECK(s.report == Text(doc, "Export"));
    TORT_FUZZ_CHECK(s.meanMap == Text(doc, "OUT"));
    TORT_FUZZ_CHECK(s.procExecute == Bool(doc, "procExecute"));
}

void CheckGetTag(const pugi::xml_document& doc, const char* name) {
    const auto found = tort::GetTag(doc, name);
    TORT_FUZZ_CHECK(found.size() == CountElements(doc, name));
    if (!found.empty()) TORT_FUZZ_CHECK(found.front() == FirstElement(doc, name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const InputFile file(data, size);

    pugi::xml_document doc;
    const bool parsed = tort::ParseParameterFile(file.Path(), doc);
    CheckSettings(doc, tort::ReadSettings(doc));
    CheckGetTag(doc, "IN");
    CheckGetTag(doc, "Plan3D");

    // Also a tag name taken from the input: names the fuzzer invents itself.
    const std::string name(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 8));
    CheckGetTag(doc, name.c_str());

    const tort::RunSettings first = tort::ReadSettings(doc);
    std::int32_t Plan3D = 12345, Axe3D = -12345;
    pugi::xml_document again;
    tort::RereadPreviewKeys(file.Path(), again, Plan3D, Axe3D);
    if (parsed) {
        TORT_FUZZ_CHECK(Plan3D == first.previewPlane && Axe3D == first.previewAxis);
    } else {
        TORT_FUZZ_CHECK(Plan3D == 12345 && Axe3D == -12345);
    }
    return 0;
}
