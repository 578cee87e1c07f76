#pragma once
// Asking the system to back a large buffer with large pages.
#include <cstddef>

namespace tessaloom::platform {

// A hint for a freshly allocated buffer of many megabytes, given before it is first written:
// back it with large (2 MB) pages where the system allows it. Touching 20 MB of fresh memory
// page by page costs thousands of page faults, several times the work of filling it. Nothing
// happens where the system has no such hint; the buffer works the same either way.
void prefer_large_pages(void* data, std::size_t bytes);

}  // namespace tessaloom::platform
