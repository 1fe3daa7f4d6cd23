/*
 * Estimates how many bytes the process can still take, as the smallest of several independent
 * bounds. On Linux these are the kernel's system-wide figure, the room in the process's memory
 * cgroups and the room under its own resource limits; on Windows a single system call answers. The
 * parsing helpers get file contents through a reader function passed down from AvailableMemory, so
 * they open nothing themselves. A bound that cannot be found is nullopt and drops out of the
 * minimum, while 0 means that a bound is used up. No state is kept between calls, so each result
 * is a snapshot.
 */
#include "platform/memory.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace tort::platform {

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Splits on runs of whitespace, so the padded columns of /proc files give no empty words.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Strict: after trailing newlines and spaces are dropped, the whole text must be a non-negative
// number that fits. "4096\n" gives 4096; "max", "12x", "-1" and an overflowing number give
// nullopt.
std::optional<std::int64_t> WholeNumber(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || v < 0)
        return std::nullopt;
    return v;
}

// mountinfo writes a space in a mount point as \040, and so on.
std::string Unescaped(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The bound still admits an escape that ends the field. For \040 the sum is 0 * 64 + 4 * 8
        // + 0 = 32, a space. A backslash without three octal digits after it is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view digits(field.data() + i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(),
                            [](char c) { return c >= '0' && c <= '7'; })) {
                out += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 +
                                         (digits[2] - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::optional<std::int64_t> MemAvailable(const ReadTextFile& read) {
    const auto text = read("/proc/meminfo");
    if (!text) return std::nullopt;
    for (const std::string& line : Lines(*text)) {
        const auto w = Words(line);
        if (w.size() >= 2 && w[0] == "MemAvailable:") {
            const auto kb = WholeNumber(w[1]);
            // Checked before multiplying, since signed overflow is undefined. 2048 kB becomes
            // 2097152 bytes.
            if (!kb || *kb > std::numeric_limits<std::int64_t>::max() / 1024) return std::nullopt;
            return *kb * 1024;
        }
    }
    return std::nullopt;
}

// Where a hierarchy is mounted: the group it shows at its mount point, and the point.
struct Mount {
    std::string root, point;
};

// Both can be set on a system that mounts the two versions side by side; a member stays empty when
// no such mount is listed.
struct Hierarchies {
    std::optional<Mount> v2, v1memory;
};

// Compares whole names between commas, so "cpu,memory" has "memory" but "cpuset" does not count as
// "cpu".
bool HasOption(const std::string& options, const std::string& name) {
    std::istringstream in(options);
    for (std::string o; std::getline(in, o, ',');)
        if (o == name) return true;
    return false;
}

Hierarchies MountsOf(const ReadTextFile& read) {
    Hierarchies h;
    const auto text = read("/proc/self/mountinfo");
    if (!text) {
        h.v2 = Mount{"/", "/sys/fs/cgroup"};
        h.v1memory = Mount{"/", "/sys/fs/cgroup/memory"};
        return h;
    }
    for (const std::string& line : Lines(*text)) {
        // id parent major:minor root point options [optional fields] - type source super
        const auto w = Words(line);
        const auto dash = std::find(w.begin(), w.end(), "-");
        // Without a dash the distance is 0, and with nothing after it 1; both are skipped, so the
        // type can be read from dash + 1. Five words are needed for w[3] and w[4].
        if (w.size() < 5 || std::distance(dash, w.end()) < 2) continue;
        const std::string& type = *(dash + 1);
        // Unescaped only after the line is split, or a space in a mount point would break it into
        // two words.
        const Mount m{Unescaped(w[3]), Unescaped(w[4])};
        if (type == "cgroup2" && !h.v2) h.v2 = m;
        // Each v1 mount has its own controllers, named in the super options at dash + 3, hence the
        // distance of at least 4. The first match is kept.
        if (type == "cgroup" && std::distance(dash, w.end()) >= 4 &&
            HasOption(*(dash + 3), "memory") && !h.v1memory)
            h.v1memory = m;
    }
    return h;
}

// The folder of a group of a mounted hierarchy.
std::string GroupFolder(const Mount& m, const std::string& group) {
    std::string relative = group;
    // With root "/a", point "/sys/fs/cgroup" and group "/a/b", the root is cut off and the folder
    // is "/sys/fs/cgroup/b".
    if (m.root != "/") {
        if (group.compare(0, m.root.size(), m.root) == 0)
            relative = group.substr(m.root.size());
        else
            relative.clear();  // a group outside what is mounted: only the mount point is seen
    }
    // The group "/" becomes empty here, so the folder equals the mount point, the length at which
    // RoomOfGroups stops climbing.
    while (!relative.empty() && relative.back() == '/')
        relative.pop_back();
    return m.point + relative;
}

// The least room the group and those above it up to the mount point leave: each
// group's limit file less its usage file, where the limit is a number.
std::optional<std::int64_t> RoomOfGroups(const ReadTextFile& read, const Mount& m,
                                         const std::string& group, const char* limitFile,
                                         const char* usageFile) {
    std::optional<std::int64_t> room;
    std::string folder = GroupFolder(m, group);
    for (;;) {
        const auto limitText = read(folder + "/" + limitFile);
        const auto usageText = read(folder + "/" + usageFile);
        // A limit that is not a number counts as none; v1 writes "no limit" as a number
        // near 2^63.
        const std::int64_t limit = limitText ? WholeNumber(*limitText).value_or(-1) : -1;
        const std::int64_t usage = usageText ? WholeNumber(*usageText).value_or(-1) : -1;
        // A group whose limit or usage is missing or not a number sets no bound, but the climb
        // goes on, because a parent's limit applies to its children too.
        if (limit >= 0 && usage >= 0 && limit < (std::int64_t{1} << 60)) {
            // Usage can stand above a limit that was lowered later; that leaves 0, not a negative
            // room.
            const std::int64_t left = std::max<std::int64_t>(0, limit - usage);
            room = room ? std::min(*room, left) : left;
        }
        // From "/sys/fs/cgroup/a/b" the loop visits "/sys/fs/cgroup/a", then "/sys/fs/cgroup", and
        // ends. Each pass shortens the folder.
        if (folder.size() <= m.point.size()) break;
        const auto slash = folder.find_last_of('/');
        if (slash == std::string::npos || slash < m.point.size()) break;
        folder.resize(std::max(slash, m.point.size()));
    }
    return room;
}

std::optional<std::int64_t> CgroupRoom(const ReadTextFile& read) {
    const auto text = read("/proc/self/cgroup");
    if (!text) return std::nullopt;
    const Hierarchies mounts = MountsOf(read);
    std::optional<std::int64_t> room;
    // Keeps the smallest room so far; an unknown one leaves it unchanged.
    const auto lower = [&room](std::optional<std::int64_t> r) {
        if (r) room = room ? std::min(*room, *r) : *r;
    };
    for (const std::string& line : Lines(*text)) {
        // id:controllers:group
        const auto first = line.find(':');
        const auto second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string id = line.substr(0, first);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        // Everything after the second colon, so a group name may itself contain colons.
        const std::string group = line.substr(second + 1);
        // "0::/a/b" is the v2 form, with id 0 and no controllers; "5:memory:/a" is a v1 line.
        if (id == "0" && controllers.empty() && mounts.v2)
            lower(RoomOfGroups(read, *mounts.v2, group, "memory.max", "memory.current"));
        else if (HasOption(controllers, "memory") && mounts.v1memory)
            lower(RoomOfGroups(read, *mounts.v1memory, group, "memory.limit_in_bytes",
                               "memory.usage_in_bytes"));
    }
    return room;
}

}  // namespace

std::optional<std::int64_t> AvailableMemoryFrom(const ReadTextFile& read) {
    const auto available = MemAvailable(read);
    const auto room = CgroupRoom(read);
    if (available && room) return std::min(*available, *room);
    return available ? available : room;
}

// With an address-space limit of 8 GiB and VmSize 2097152 kB (2 GiB), 6 GiB are left; with a data
// limit of 4 GiB and VmData 1048576 kB, 3 GiB. The result is 3 GiB.
std::optional<std::int64_t> RoomUnderLimits(std::optional<std::int64_t> addressSpaceLimit,
                                            std::optional<std::int64_t> dataLimit,
                                            const std::string& status) {
    std::optional<std::int64_t> room;
    const auto used = [&](const char* field) -> std::int64_t {
        for (const std::string& line : Lines(status)) {
            const auto w = Words(line);
            if (w.size() >= 2 && w[0] == field) {
                const auto kb = WholeNumber(w[1]);
                if (kb && *kb <= std::numeric_limits<std::int64_t>::max() / 1024) return *kb * 1024;
            }
        }
        // With no usable figure the usage counts as 0, so the whole limit is taken as room.
        return 0;
    };
    for (const auto& [limit, field] :
         {std::pair{addressSpaceLimit, "VmSize:"}, std::pair{dataLimit, "VmData:"}}) {
        if (!limit) continue;
        const std::int64_t left = std::max<std::int64_t>(*limit - used(field), 0);
        room = room ? std::min(*room, left) : left;
    }
    return room;
}

std::optional<std::int64_t> AvailableMemory() {
#ifdef _WIN32
    MEMORYSTATUSEX status{};
    // The call fails unless the structure's size is filled in first.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
    return static_cast<std::int64_t>(std::min<DWORDLONG>(
        status.ullAvailPhys, static_cast<DWORDLONG>(std::numeric_limits<std::int64_t>::max())));
#else
    const ReadTextFile read = [](const std::string& path) -> std::optional<std::string> {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        // Read to the end instead of by size, since files under /proc report a size of 0.
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (in.bad()) return std::nullopt;
        return text;
    };
    std::optional<std::int64_t> available = AvailableMemoryFrom(read);
    const auto limit = [](int resource) -> std::optional<std::int64_t> {
        rlimit r{};
        // rlim_t is unsigned, so a value beyond the signed range is treated as no limit instead of
        // turning negative in the cast.
        if (::getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY ||
            r.rlim_cur > static_cast<rlim_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(r.rlim_cur);
    };
    const std::optional<std::int64_t> room = RoomUnderLimits(
        limit(RLIMIT_AS), limit(RLIMIT_DATA), read("/proc/self/status").value_or(""));
    if (room) available = available ? std::min(*available, *room) : *room;
    return available;
#endif
}

}  // namespace tort::platform
