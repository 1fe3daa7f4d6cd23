/*
 * Checks how the memory still open to the process is worked out from the system's text files,
 * without depending on the machine for most of it. A table of made-up files stands in for /proc
 * and /sys/fs/cgroup and is handed to AvailableMemoryFrom as its reader, so each case fixes both
 * the input and the exact byte count expected. RoomUnderLimits is tested apart, on a status text
 * passed in directly. The last test alone calls AvailableMemory on the running system.
 */
#include "platform/memory.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tort::platform {
namespace {

// The system's files as a table; a file not in it cannot be read.
ReadTextFile Files(std::map<std::string, std::string> files) {
    // The closure owns the table, so the reader stays usable after the parameter is gone. The
    // return type is spelled out because the two returns, nullopt and a string, could not be
    // deduced to one type.
    return [files = std::move(files)](const std::string& path) -> std::optional<std::string> {
        const auto at = files.find(path);
        if (at == files.end()) return std::nullopt;
        return at->second;
    };
}

// MemFree is far below MemAvailable, so taking the wrong line would miss the expected figure.
const std::string kMeminfo =
    "MemTotal:       32000000 kB\nMemFree:         1000 kB\n"
    "MemAvailable:   20000000 kB\nBuffers:  1 kB\n";
// The optional field shared:4 stands before the lone dash, so the file system type has no fixed
// column; the v1 lines below have no such field.
const std::string kV2Mount =
    "30 23 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";
// Three mounts, of which just the second carries the memory controller; cpu and the cgroup2 mount
// are there to be passed over.
const std::string kV1Mounts =
    "25 24 0:22 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "26 24 0:23 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "27 24 0:24 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

TEST(AvailableMemory, TheLeastOfTheSystemsAndTheGroupsRoom) {
    // MemAvailable of kMeminfo in bytes; the two must change together. The LL keeps the product,
    // 20480000000, from overflowing a 32-bit int.
    constexpr std::int64_t kAvailable = 20000000LL * 1024;
    // A group's room is its limit less its usage: 4294967296 - 1073741824 gives 3 << 30. With no
    // limit on the job itself, the parent's 2000 - 500 = 1500 decides. The huge v1 limit leaves
    // more room than the system has, so kAvailable wins.
    const struct {
        const char* name;
        std::map<std::string, std::string> files;
        // No value means nothing could be learned, which differs from 0, a group already over its
        // limit.
        std::optional<std::int64_t> bytes;
    } cases[] = {
        {"nothing known", {}, std::nullopt},
        {"meminfo alone", {{"/proc/meminfo", kMeminfo}}, kAvailable},
        {"v2 without a limit",
         {{"/proc/meminfo", kMeminfo},
          {"/proc/self/cgroup", "0::/job\n"},
          {"/proc/self/mountinfo", kV2Mount},
          {"/sys/fs/cgroup/job/memory.max", "max\n"},
          {"/sys/fs/cgroup/job/memory.current", "1000\n"}},
         kAvailable},
        {"v2 limit below",
         {{"/proc/meminfo", kMeminfo},
          {"/proc/self/cgroup", "0::/job\n"},
          {"/proc/self/mountinfo", kV2Mount},
          {"/sys/fs/cgroup/job/memory.max", "4294967296\n"},
          {"/sys/fs/cgroup/job/memory.current", "1073741824\n"}},
         3LL << 30},
        {"v2 limit of a parent group",
         {{"/proc/meminfo", kMeminfo},
          {"/proc/self/cgroup", "0::/user/job\n"},
          {"/proc/self/mountinfo", kV2Mount},
          {"/sys/fs/cgroup/user/job/memory.max", "max\n"},
          {"/sys/fs/cgroup/user/job/memory.current", "100\n"},
          {"/sys/fs/cgroup/user/memory.max", "2000\n"},
          {"/sys/fs/cgroup/user/memory.current", "500\n"}},
         1500},
        {"v2 usage over the limit",
         {{"/proc/meminfo", kMeminfo},
          {"/proc/self/cgroup", "0::/job\n"},
          {"/proc/self/mountinfo", kV2Mount},
          {"/sys/fs/cgroup/job/memory.max", "1000\n"},
          {"/sys/fs/cgroup/job/memory.current", "5000\n"}},
         0},
        {"v2 in a container: the group is the mount's root",
         {{"/proc/meminfo", kMeminfo},
          {"/proc/self/cgroup", "0::/\n"},
          {"/proc/self/mountinfo",
           "30 23 0:26 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
          {"/sys/fs/cgroup/memory.max", "8192\n"},
          {"/sys/fs/cgroup/memory.current", "4096\n"}},
         4096},
        {"v1 unlimited",
         {{"/proc/meminfo", kMeminfo},
          {"/proc/self/cgroup", "4:memory:/job\n0::/\n"},
          {"/proc/self/mountinfo", kV1Mounts},
          {"/sys/fs/cgroup/memory/job/memory.limit_in_bytes", "9223372036854771712\n"},
          {"/sys/fs/cgroup/memory/job/memory.usage_in_bytes", "4521984\n"}},
         kAvailable},
        {"v1 limit below",
         {{"/proc/meminfo", kMeminfo},
          {"/proc/self/cgroup", "5:cpu:/\n4:memory:/job\n0::/\n"},
          {"/proc/self/mountinfo", kV1Mounts},
          {"/sys/fs/cgroup/memory/job/memory.limit_in_bytes", "1073741824\n"},
          {"/sys/fs/cgroup/memory/job/memory.usage_in_bytes", "73741824\n"}},
         1000000000},
        {"v1 without mountinfo: the usual mount point",
         {{"/proc/self/cgroup", "4:memory:/job\n"},
          {"/sys/fs/cgroup/memory/job/memory.limit_in_bytes", "1000\n"},
          {"/sys/fs/cgroup/memory/job/memory.usage_in_bytes", "10\n"}},
         990},
        {"a mount point with a space",
         {{"/proc/meminfo", kMeminfo},
          {"/proc/self/cgroup", "0::/job\n"},
          {"/proc/self/mountinfo", "30 23 0:26 / /sys/fs/my\\040cgroup rw - cgroup2 cgroup2 rw\n"},
          {"/sys/fs/my cgroup/job/memory.max", "1000\n"},
          {"/sys/fs/my cgroup/job/memory.current", "10\n"}},
         990},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AvailableMemoryFrom(Files(c.files)), c.bytes) << c.name;
}

// The room under the process's own limits: each limit less what the process holds of it.
TEST(AvailableMemory, TheRoomUnderTheProcesssLimits) {
    const std::string status = "Name:\tx\nVmSize:\t  1000 kB\nVmData:\t   200 kB\n";
    EXPECT_EQ(RoomUnderLimits(std::nullopt, std::nullopt, status), std::nullopt);
    // The first limit is set against VmSize: 5000 - 1000 = 4000 kB.
    EXPECT_EQ(RoomUnderLimits(5000 * 1024, std::nullopt, status), 4000 * 1024);
    // The second is set against VmData: 1200 - 200 = 1000 kB.
    EXPECT_EQ(RoomUnderLimits(std::nullopt, 1200 * 1024, status), 1000 * 1024);
    // With both given, the smaller room counts.
    EXPECT_EQ(RoomUnderLimits(5000 * 1024, 1200 * 1024, status), 1000 * 1024);
    // A limit already passed leaves nothing; an unreadable status counts nothing held.
    EXPECT_EQ(RoomUnderLimits(500 * 1024, std::nullopt, status), 0);
    EXPECT_EQ(RoomUnderLimits(500 * 1024, std::nullopt, ""), 500 * 1024);
}

TEST(AvailableMemory, TheSystemTellsSome) {
    const auto bytes = AvailableMemory();
    // Stops the test here when there is no value, before it is dereferenced below.
    ASSERT_TRUE(bytes);
    EXPECT_GT(*bytes, 0);
}

}  // namespace
}  // namespace tort::platform
