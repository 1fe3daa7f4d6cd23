// A lock file that keeps a second run out of a folder while a first writes into it:
// created only where nothing is (O_CREAT | O_EXCL on Linux, CREATE_NEW on Windows), and
// let go on every exit. A process that was killed cannot remove its file: on Linux the
// holder keeps an advisory lock on it that the system drops with the process, so a file
// no one holds is taken over; on Windows the file is opened to be deleted when its
// handle closes, which the system does for a killed process too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace tort::platform {

class FolderLock {
  public:
    // Takes the lock at path; nullopt when a living process holds it (holder, when
    // given, receives what its file says of it: "process N").
    static std::optional<FolderLock> Take(const std::string& path, std::string* holder = nullptr);

    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    ~FolderLock();

  private:
    void Release();
    FolderLock(std::string path, std::intptr_t handle) : path_(std::move(path)), handle_(handle) {}
    std::string path_;
    std::intptr_t handle_ = -1;  // a file descriptor, or a Windows HANDLE
};

}  // namespace tort::platform
