#include "app/output_files.hpp"

#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <random>
#include <system_error>

#include "image/fda.hpp"

namespace tort {

namespace {

// A name beside fn that no other writer uses.
std::string TemporaryBeside(const std::string& fn) {
    std::random_device rd;
    return fn + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(rd());
}

void RemoveQuietly(const std::string& fn) {
    std::error_code ec;
    std::filesystem::remove(fn, ec);
}

// Moves tmp onto fn; without replace, an existing fn is kept (link fails on it).
bool Publish(const std::string& tmp, const std::string& fn, bool replace) {
    if (replace) {
        std::error_code ec;
        std::filesystem::rename(tmp, fn, ec);
        if (ec) RemoveQuietly(tmp);
        return !ec;
    }
    const bool linked = ::link(tmp.c_str(), fn.c_str()) == 0;
    RemoveQuietly(tmp);
    return linked;
}

template <class T>
bool WriteMap(const F3DTModel<T>& map, const std::string& fn, bool img2D) {
    if (!img2D) return SaveF3DT(map, fn, true);
    F2DTModel<T> image;
    try {
        Resize(image, map.GetW(), map.GetH());
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::copy_n(map.data(), image.size(), image.data());
    return SaveF2DT(image, fn);
}

}  // namespace

template <class T>
bool SaveMap(const F3DTModel<T>& map, const std::string& fn, bool img2D, bool replace) {
    if (fn.empty()) return false;
    if (!replace && FileExists(fn)) return false;
    const std::string tmp = TemporaryBeside(fn);
    if (!WriteMap(map, tmp, img2D)) {
        RemoveQuietly(tmp);
        return false;
    }
    return Publish(tmp, fn, replace);
}

bool SaveSliceReplacing(const F2DTModel<double>& slice, const std::string& fn) {
    if (fn.empty()) return false;
    const std::string tmp = TemporaryBeside(fn);
    if (!SaveF2DT(slice, tmp)) {
        RemoveQuietly(tmp);
        return false;
    }
    return Publish(tmp, fn, true);
}

template bool SaveMap<double>(const F3DTModel<double>&, const std::string&, bool, bool);
template bool SaveMap<unsigned char>(const F3DTModel<unsigned char>&, const std::string&, bool,
                                     bool);

}  // namespace tort
