// Opening, testing, listing and removing files by their UTF-8 names (on Windows through
// the UTF-16 calls, long names included). On Linux each is the std::filesystem or C
// library call the program has always made.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tort::platform {

// std::fopen of the name.
std::FILE* OpenFile(std::string_view utf8, const char* mode);

// Whether something is there (links followed).
bool Exists(std::string_view utf8);
// A regular file, links followed.
bool IsRegularFile(std::string_view utf8);
// A regular file itself, not a link to one: what may be removed to make room.
bool IsPlainFile(std::string_view utf8);
bool IsDirectory(std::string_view utf8);
// The size of a regular file (links followed), or -1.
std::int64_t RegularFileSize(std::string_view utf8);

// Removes a file (or an empty folder); false when nothing was removed.
bool RemoveFile(std::string_view utf8);
// Creates a folder and its missing parents, as std::filesystem::create_directories.
std::error_code CreateFolders(std::string_view utf8);

// dir and name joined with the system's separator.
std::string JoinPath(std::string_view dir, std::string_view name);

struct FolderEntry {
    std::string path;  // JoinPath(folder, name)
    std::string name;
    bool regularFile = false;  // links followed
};

// The entries of a folder, "." and ".." aside, in the system's order; nullopt when it
// cannot be listed.
std::optional<std::vector<FolderEntry>> ListFolder(std::string_view folder);

// Whether a file name matches a wildcard pattern (* and ?; on Linux also [...]) the way
// the system's own tools match it: case-sensitively on Linux, not on Windows.
bool NameMatches(std::string_view pattern, std::string_view name);

}  // namespace tort::platform
