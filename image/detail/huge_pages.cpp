#include "image/detail/huge_pages.hpp"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tort {

void AdviseHugePages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kWorthIt = std::size_t{8} << 20;  // below this, faults are cheap anyway
    if (data == nullptr || bytes < kWorthIt) return;
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) return;
    const auto pageSize = static_cast<std::uintptr_t>(page);
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + pageSize - 1) / pageSize * pageSize;
    const std::uintptr_t last = (begin + bytes) / pageSize * pageSize;
    if (last <= first) return;
    // Only a hint: a refusal leaves ordinary pages, which work just as well.
    (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace tort
