/*
 * Turns HDF5 calls into plain answers: when a lookup fails, the caller gets false or an empty
 * string, not an exception. Identifiers opened on the way sit in Handles, so each early return
 * closes them. LastError reads and clears the library's shared error stack, so it has to be called
 * before another HDF5 call replaces the message.
 */
#include "formats/detail/hdf5_handle.hpp"

#include <cstring>
#include <vector>

namespace tort::formats::hdf5 {

namespace {

// Returning 0 keeps the walk going; later entries are visited but cannot replace the first
// description found, and entries without one are passed over.
herr_t KeepFirst(unsigned, const H5E_error2_t* error, void* found) {
    auto& text = *static_cast<std::string*>(found);
    if (text.empty() && error->desc) text = error->desc;
    return 0;
}

}  // namespace

std::string LastError() {
    std::string text;
    // Upward: from the function that found the fault to the call that failed.
    H5Ewalk2(H5E_DEFAULT, H5E_WALK_UPWARD, KeepFirst, &text);
    // Cleared so that a later question does not get this message again.
    H5Eclear2(H5E_DEFAULT);
    return text;
}

// Tests each prefix in turn, as H5Lexists needs the links before the last one to exist: "/a/b"
// asks for "/a", then "/a/b". An empty path or "/" has no parts and gives true without a call.
bool PathExists(hid_t loc, const std::string& path) {
    std::string prefix = path.starts_with("/") ? "/" : "";
    std::size_t from = prefix.size();
    while (from < path.size()) {
        const std::size_t slash = path.find('/', from);
        const std::string part =
            path.substr(from, slash == std::string::npos ? slash : slash - from);
        from = slash == std::string::npos ? path.size() : slash + 1;
        // Doubled and trailing slashes give empty parts: "a//b/" is tested as "a" and "a/b".
        if (part.empty()) continue;
        prefix += prefix.empty() || prefix.ends_with("/") ? part : "/" + part;
        // Negative results are errors and count as absent, like 0.
        if (H5Lexists(loc, prefix.c_str(), H5P_DEFAULT) <= 0) return false;
        // A soft or external link that leads nowhere exists as a link only.
        if (H5Oexists_by_name(loc, prefix.c_str(), H5P_DEFAULT) <= 0) return false;
    }
    return true;
}

// The key is raw bytes, for comparison and not for display. The file number is part of it because
// an address or token is unique only within its file. A failed query gives an empty key, so test
// for that before comparing two.
std::string ObjectIdentity(hid_t id) {
#if H5_VERSION_GE(1, 12, 0)
    H5O_info2_t info{};
    if (H5Oget_info3(id, &info, H5O_INFO_BASIC) < 0) return {};
    unsigned long file = info.fileno;
    std::string key(reinterpret_cast<const char*>(&file), sizeof file);
    key.append(reinterpret_cast<const char*>(&info.token), sizeof info.token);
    return key;
#else
    H5O_info_t info{};
    if (H5Oget_info2(id, &info, H5O_INFO_BASIC) < 0) return {};
    std::string key(reinterpret_cast<const char*>(&info.fileno), sizeof info.fileno);
    key.append(reinterpret_cast<const char*>(&info.addr), sizeof info.addr);
    return key;
#endif
}

std::string StringAttribute(hid_t object, const char* name) {
    if (H5Aexists(object, name) <= 0) return {};
    const Handle attribute = Attribute(H5Aopen(object, name, H5P_DEFAULT));
    if (!attribute) return {};
    const Handle type = Type(H5Aget_type(attribute.get()));
    const Handle space = Space(H5Aget_space(attribute.get()));
    // One element only, since the reads below have room for a single value.
    if (!type || !space || H5Tget_class(type.get()) != H5T_STRING ||
        H5Sget_simple_extent_npoints(space.get()) != 1)
        return {};
    std::string text;
    if (H5Tis_variable_str(type.get()) > 0) {
        const Handle memory = Type(H5Tcopy(H5T_C_S1));
        H5Tset_size(memory.get(), H5T_VARIABLE);
        // The character set must match the stored one, as HDF5 does not convert between ASCII and
        // UTF-8.
        H5Tset_cset(memory.get(), H5Tget_cset(type.get()));
        char* value = nullptr;
        if (H5Aread(attribute.get(), memory.get(), &value) < 0) return {};
        if (value) text = value;
        // The library allocated this string, so its own call frees it, after the copy into text.
        H5free_memory(value);
    } else {
        const std::size_t size = H5Tget_size(type.get());
        std::vector<char> value(size + 1, '\0');
        const Handle memory = Type(H5Tcopy(type.get()));
        if (H5Aread(attribute.get(), memory.get(), value.data()) < 0) return {};
        // A fixed-length string may fill its whole size without a NUL, so the search for the end
        // stops at size.
        text.assign(value.data(), ::strnlen(value.data(), size));
    }
    // Removes the padding of fixed-length strings: "mm  " becomes "mm". Leading spaces stay.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    return text;
}

}  // namespace tort::formats::hdf5
