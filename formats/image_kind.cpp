#include "formats/image_kind.hpp"

#include <algorithm>
#include <array>
#include <cctype>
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

constexpr std::string_view kHdf5Signature = "\x89HDF\r\n\x1a\n";

// HDF5 finds its signature at the file's start or, past a user block, at 512, 1024,
// 2048, ... bytes.
bool HoldsHdf5Signature(std::ifstream& in, std::int64_t size) {
    for (std::int64_t at = 0; at + 8 <= size; at = at == 0 ? 512 : 2 * at) {
        std::array<char, 8> head{};
        in.clear();
        if (!in.seekg(at) || !in.read(head.data(), head.size())) return false;
        if (std::string_view(head.data(), head.size()) == kHdf5Signature) return true;
    }
    return false;
}

// Names HDF5 files are given; such a file that is none is the HDF5 reader's to refuse.
bool HasHdf5Extension(const std::string& path) {
    std::string ext = platform::PathFromUtf8(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* known : {".h5", ".hdf5", ".hdf", ".he5", ".nxs", ".nx5"})
        if (ext == known) return true;
    return false;
}

ImageKind KindOfContent(const std::string& path) {
    std::array<char, 8> head{};
    std::ifstream in(platform::NativePath(path), std::ios::binary);
    in.read(head.data(), head.size());
    const std::string_view bytes(
        head.data(), static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    using namespace std::string_view_literals;
    for (const std::string_view magic : {"II*\0"sv, "MM\0*"sv, "II+\0"sv, "MM\0+"sv})
        if (StartsWith(bytes, magic)) return ImageKind::Tiff;
    if (StartsWith(bytes, "\x89PNG\r\n\x1a\n"sv)) return ImageKind::Png;
    if (StartsWith(bytes, "\x93NUMPY"sv)) return ImageKind::Npy;
    if (IsHdf5File(path) || HasHdf5Extension(path)) return ImageKind::Hdf5;
    return ImageKind::Fda;
}

}  // namespace

ImagePath SplitImagePath(const std::string& path) {
    if (platform::Exists(path)) return {path, {}};
    // The first colon after which a dataset's absolute path follows an existing file
    // ("C:/scan.h5:/exchange/data" on Windows passes the drive's colon).
    for (std::size_t colon = path.find(':'); colon != std::string::npos;
         colon = path.find(':', colon + 1)) {
        if (colon == 0 || colon + 1 >= path.size() || path[colon + 1] != '/') continue;
        const std::string file = path.substr(0, colon);
        if (platform::IsRegularFile(file)) return {file, path.substr(colon + 1)};
    }
    return {path, {}};
}

std::string ImageFileOf(const std::string& path) {
    return SplitImagePath(path).file;
}

bool IsHdf5File(const std::string& file) {
    // Unbuffered: 8 bytes read at each place the signature may be, nothing more.
    std::ifstream in;
    in.rdbuf()->pubsetbuf(nullptr, 0);
    in.open(platform::NativePath(file), std::ios::binary);
    return in && HoldsHdf5Signature(in, platform::RegularFileSize(file));
}

ImageKind RecogniseImage(const std::string& path) {
    if (platform::IsDirectory(path)) return ImageKind::Slices;
    // An existing file is read whatever its name, even one with wildcard characters.
    if (platform::Exists(path)) return KindOfContent(path);
    if (!SplitImagePath(path).dataset.empty()) return ImageKind::Hdf5;
    const std::string name = platform::PathFromUtf8(path).filename().string();
    if (name.find_first_of("*?[") != std::string::npos) return ImageKind::Slices;
    return ImageKind::Fda;
}

}  // namespace tort::formats
