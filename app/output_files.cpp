#include "app/output_files.hpp"

#include <algorithm>
#include <new>

#include "image/fda_publish.hpp"

namespace tort {

template <class T>
bool SaveMap(const F3DTModel<T>& map, const std::string& fn, bool img2D, bool replace) {
    const IfExists ifExists = replace ? IfExists::Replace : IfExists::Refuse;
    if (!img2D) return PublishF3DT(map, fn, ifExists);
    F2DTModel<T> image;
    try {
        Resize(image, map.GetW(), map.GetH());
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::copy_n(map.data(), image.size(), image.data());
    return PublishF2DT(image, fn, ifExists);
}

bool SaveSliceReplacing(const F2DTModel<double>& slice, const std::string& fn) {
    return PublishF2DT(slice, fn, IfExists::Replace);
}

template bool SaveMap<double>(const F3DTModel<double>&, const std::string&, bool, bool);
template bool SaveMap<unsigned char>(const F3DTModel<unsigned char>&, const std::string&, bool,
                                     bool);

}  // namespace tort
