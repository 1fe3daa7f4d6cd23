// How much memory the process may still take, so that a run can be planned before
// anything is loaded, and the user's own limit given as text.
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
// the process's group and the groups above it). Windows: the physical memory available.
// nullopt when the system does not say.
std::optional<std::int64_t> AvailableMemory();

// The text of a file, or nullopt when it cannot be read.
using ReadTextFile = std::function<std::optional<std::string>(const std::string& path)>;

// The Linux answer from the files the reader gives: /proc/meminfo, /proc/self/cgroup,
// /proc/self/mountinfo (where the cgroup hierarchies are mounted; without it, the usual
// /sys/fs/cgroup and /sys/fs/cgroup/memory) and the groups' memory files. Either bound
// alone when the other is unknown.
std::optional<std::int64_t> AvailableMemoryFrom(const ReadTextFile& read);

// A size of memory as a user writes it: a number of bytes ("2048"), or a number with a
// unit K, M, G or T (either case; base 1024), which may have a decimal fraction written
// with a point ("1.5T"; a fraction of a byte dropped). nullopt for anything else: signs,
// spaces, other units, a fraction without a unit, zero, a size beyond 2^63 - 1 bytes.
std::optional<std::int64_t> ParseMemorySize(std::string_view text);

}  // namespace tort::platform
