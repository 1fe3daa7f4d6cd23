// How much memory the process may still take, so that a run can be planned before
// anything is loaded.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tort::platform {

// The bytes of memory available to this process now. Linux: MemAvailable of
// /proc/meminfo, lowered to the room its memory cgroups leave (v2: memory.max less
// memory.current; v1: memory.limit_in_bytes less memory.usage_in_bytes; the tightest of
// the process's group and the groups above it) and to the room its own limits leave
// (RoomUnderLimits). Windows: the physical memory available.
// nullopt when the system does not say.
std::optional<std::int64_t> AvailableMemory();

// The room the process's own limits leave it: the address-space limit (RLIMIT_AS) less
// its address space (VmSize of /proc/self/status), the data limit (RLIMIT_DATA) less its
// data (VmData); nullopt for a limit not set (RLIM_INFINITY). The tighter of the two.
std::optional<std::int64_t> RoomUnderLimits(std::optional<std::int64_t> addressSpaceLimit,
                                            std::optional<std::int64_t> dataLimit,
                                            const std::string& status);

// The text of a file, or nullopt when it cannot be read.
using ReadTextFile = std::function<std::optional<std::string>(const std::string& path)>;

// The Linux answer from the files the reader gives: /proc/meminfo, /proc/self/cgroup,
// /proc/self/mountinfo (where the cgroup hierarchies are mounted; without it, the usual
// /sys/fs/cgroup and /sys/fs/cgroup/memory) and the groups' memory files. Either bound
// alone when the other is unknown.
std::optional<std::int64_t> AvailableMemoryFrom(const ReadTextFile& read);

}  // namespace tort::platform
