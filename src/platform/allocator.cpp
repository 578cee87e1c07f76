#include "platform/allocator.h"

#include <malloc.h>

namespace tessaloom::platform {

namespace {

// glibc's own starting value; fixing it also stops the adjustment after large frees.
constexpr int large_buffer_bytes = 128 * 1024;

}  // namespace

void return_large_buffers_to_the_system() { ::mallopt(M_MMAP_THRESHOLD, large_buffer_bytes); }

}  // namespace tessaloom::platform
