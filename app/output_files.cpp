/*
 * Writes maps and slices to disk through the publish functions, turning the caller's replace flag
 * into their IfExists policy.
 */
#include "app/output_files.hpp"

#include <algorithm>
#include <new>

#include "image/fda_publish.hpp"

namespace tort {

template <class T>
bool SaveMap(const Volume<T>& map, const std::string& fn, bool is2D, bool replace) {
    const IfExists ifExists = replace ? IfExists::Replace : IfExists::Refuse;
    if (!is2D) return PublishVolume(map, fn, ifExists);
    Image<T> image;
    try {
        Resize(image, map.GetW(), map.GetH());
    } catch (const std::bad_alloc&) {
        // No memory for the 2D copy counts as a failed write, so callers handle one kind of
        // failure.
        return false;
    }
    std::copy_n(map.data(), image.size(), image.data());
    return PublishImage(image, fn, ifExists);
}

bool SaveSliceReplacing(const Image<double>& slice, const std::string& fn) {
    return PublishImage(slice, fn, IfExists::Replace);
}

// The template body is visible only here, so another element type needs its own line to link.
template bool SaveMap<double>(const Volume<double>&, const std::string&, bool, bool);
template bool SaveMap<unsigned char>(const Volume<unsigned char>&, const std::string&, bool, bool);

}  // namespace tort
