#include "image/fda_publish.hpp"

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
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

// Moves tmp onto fn; with Refuse an existing fn is kept (link fails on it), so a file
// that appears meanwhile is not replaced either.
bool MoveIntoPlace(const std::string& tmp, const std::string& fn, IfExists ifExists) {
    if (ifExists == IfExists::Replace) {
        std::error_code ec;
        std::filesystem::rename(tmp, fn, ec);
        if (ec) RemoveQuietly(tmp);
        return !ec;
    }
    const bool linked = ::link(tmp.c_str(), fn.c_str()) == 0;
    RemoveQuietly(tmp);
    return linked;
}

// write(tmp) makes the file under the temporary name.
template <class Write>
bool Publish(const std::string& fn, IfExists ifExists, Write&& write) {
    if (fn.empty()) return false;
    if (ifExists == IfExists::Refuse && FileExists(fn)) return false;
    const std::string tmp = TemporaryBeside(fn);
    if (!write(tmp)) {
        RemoveQuietly(tmp);
        return false;
    }
    return MoveIntoPlace(tmp, fn, ifExists);
}

}  // namespace

template <class T>
bool PublishImage(const Image<T>& R, const std::string& fn, IfExists ifExists) {
    return Publish(fn, ifExists, [&](const std::string& tmp) { return WriteFdaImage(R, tmp); });
}

template <class T>
bool PublishVolume(const Volume<T>& R, const std::string& fn, IfExists ifExists) {
    return Publish(fn, ifExists,
                   [&](const std::string& tmp) { return WriteFdaVolume(R, tmp, true); });
}

template <class T>
bool PublishMap(const Volume<T>& map, const std::string& fn, bool is2D, IfExists ifExists) {
    if (!is2D) return PublishVolume(map, fn, ifExists);
    Image<T> image;
    try {
        Resize(image, map.GetW(), map.GetH());
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::copy_n(map.data(), image.size(), image.data());
    return PublishImage(image, fn, ifExists);
}

bool PublishBytes(std::string_view bytes, const std::string& fn, IfExists ifExists) {
    return Publish(fn, ifExists, [&](const std::string& tmp) {
        std::FILE* f = std::fopen(tmp.c_str(), "wb");
        if (!f) return false;
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return std::fclose(f) == 0 && written;
    });
}

#define TORT_PUBLISH_INSTANTIATE(T)                                                 \
    template bool PublishImage<T>(const Image<T>&, const std::string&, IfExists);   \
    template bool PublishVolume<T>(const Volume<T>&, const std::string&, IfExists); \
    template bool PublishMap<T>(const Volume<T>&, const std::string&, bool, IfExists);

TORT_PUBLISH_INSTANTIATE(unsigned char)
TORT_PUBLISH_INSTANTIATE(std::int32_t)
TORT_PUBLISH_INSTANTIATE(float)
TORT_PUBLISH_INSTANTIATE(double)

#undef TORT_PUBLISH_INSTANTIATE

}  // namespace tort
