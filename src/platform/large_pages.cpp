#include "platform/large_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace tessaloom::platform {

void prefer_large_pages(void* data, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    const long page_size = sysconf(_SC_PAGESIZE);
    if (data == nullptr || page_size <= 0) return;
    const auto page = static_cast<std::uintptr_t>(page_size);
    // Only the whole pages inside the buffer: the hint applies to pages, and the memory around
    // the buffer may belong to other allocations.
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + bytes) / page * page;
    if (end <= first) return;
    // A refusal (large pages switched off) leaves ordinary pages: nothing to report.
    (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace tessaloom::platform
