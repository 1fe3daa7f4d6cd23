/*
 * Puts a finished file under its final name in one step: Publish has a temporary file made beside
 * that name, lets a writer fill it, closes it and moves it into place. The public functions differ
 * mainly in the writer they pass: a stream writer of fda.hpp, a plain fwrite or the caller's own.
 * A failed write or close removes the temporary file and gives false, before fn is touched.
 */
#include "image/fda_publish.hpp"

#include <algorithm>
#include <cstdio>
#include <new>

#include "image/fda.hpp"
#include "platform/exclusive_file.hpp"
#include "platform/files.hpp"
#include "platform/replace_file.hpp"

namespace tort {

namespace {

// write(file) fills the temporary file, created beside fn where nothing was (so no other
// writer's file and no link left at that name is ever written through), then moved into
// place; with Refuse an existing fn is kept, also one that appears meanwhile.
template <class Write>
bool Publish(const std::string& fn, IfExists ifExists, Write&& write) {
    if (fn.empty()) return false;
    if (ifExists == IfExists::Refuse && FileExists(fn)) return false;
    const platform::TemporaryFile tmp = platform::CreateTemporaryBeside(fn);
    if (!tmp.file) return false;
    const bool written = write(tmp.file);
    // fclose stands first so that the stream is closed even after a failed write. It also flushes
    // buffered bytes, so a full disk may show only here and has to count as a failure.
    if (std::fclose(tmp.file) != 0 || !written) {
        platform::RemoveFile(tmp.name);
        return false;
    }
    return ifExists == IfExists::Replace ? platform::MoveReplacing(tmp.name, fn)
                                         : platform::MoveNoReplace(tmp.name, fn);
}

}  // namespace

template <class T>
bool PublishImage(const Image<T>& R, const std::string& fn, IfExists ifExists) {
    return Publish(fn, ifExists, [&](std::FILE* f) { return WriteFdaImageTo(R, f); });
}

template <class T>
bool PublishVolume(const Volume<T>& R, const std::string& fn, IfExists ifExists) {
    return Publish(fn, ifExists, [&](std::FILE* f) { return WriteFdaVolumeTo(R, f, true); });
}

template <class T>
bool PublishMap(const Volume<T>& map, const std::string& fn, bool is2D, IfExists ifExists) {
    if (!is2D) return PublishVolume(map, fn, ifExists);
    Image<T> image;
    try {
        // An image holds at most 2^31 - 1 elements, so a 50000 x 50000 plane (2.5e9) throws here
        // and ends as false.
        Resize(image, map.GetW(), map.GetH());
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::copy_n(map.data(), image.size(), image.data());
    return PublishImage(image, fn, ifExists);
}

bool PublishBytes(std::string_view bytes, const std::string& fn, IfExists ifExists) {
    return Publish(fn, ifExists, [&](std::FILE* f) {
        // Empty bytes write 0 of 0, which counts as success and publishes an empty file.
        return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    });
}

bool PublishWritten(const std::string& fn, IfExists ifExists,
                    const std::function<bool(std::FILE*)>& write) {
    return Publish(fn, ifExists, write);
}

// The template bodies are visible only in this source file, so a type not instantiated here
// compiles in a caller but fails to link.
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
