/*
 * Tells an image's kind from its path and first bytes. A directory is taken as slices before
 * anything is opened, an existing file is judged by its leading bytes, and a missing path counts
 * as slices if its last component holds a wildcard. What matches nothing falls to the .fda loader,
 * which then reports the fault.
 */
#include "formats/image_kind.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/files.hpp"
#include "platform/utf8_path.hpp"

namespace tort::formats {

namespace {

namespace fs = std::filesystem;

bool StartsWith(std::string_view bytes, std::string_view magic) {
    return bytes.substr(0, magic.size()) == magic;
}

ImageKind KindOfContent(const std::string& path) {
    std::array<char, 8> head{};
    std::ifstream in(platform::NativePath(path), std::ios::binary);
    in.read(head.data(), head.size());
    // The view covers just the bytes read, so an empty, short or unopenable file matches no
    // signature and ends as Fda.
    const std::string_view bytes(
        head.data(), static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    using namespace std::string_view_literals;
    // The sv suffix keeps the zero bytes inside these signatures; a plain C string would be cut at
    // the first one.
    for (const std::string_view magic : {"II*\0"sv, "MM\0*"sv, "II+\0"sv, "MM\0+"sv})
        if (StartsWith(bytes, magic)) return ImageKind::Tiff;
    if (StartsWith(bytes, "\x89PNG\r\n\x1a\n"sv)) return ImageKind::Png;
    if (StartsWith(bytes, "\x93NUMPY"sv)) return ImageKind::Npy;
    return ImageKind::Fda;
}

}  // namespace

ImageKind RecogniseImage(const std::string& path) {
    if (platform::IsDirectory(path)) return ImageKind::Slices;
    // An existing file is read whatever its name, even one with wildcard characters.
    if (platform::Exists(path)) return KindOfContent(path);
    const std::string name = platform::PathFromUtf8(path).filename().string();
    if (name.find_first_of("*?[") != std::string::npos) return ImageKind::Slices;
    return ImageKind::Fda;
}

}  // namespace tort::formats
